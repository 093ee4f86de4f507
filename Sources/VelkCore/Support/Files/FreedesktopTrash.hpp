#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "VelkCore/Support/Error.hpp"

namespace velk {

class CardFileManager;

// An item that could not be moved to the Trash; it is where it was. The
// description is a whole sentence naming the item; `reason()` is only why,
// for callers that name the item in their own sentence.
class TrashError : public Error {
public:
    explicit TrashError(const std::string& sentence) : Error(sentence), reason_(sentence) {}
    TrashError(const std::string& sentence, std::string reason) : Error(sentence), reason_(std::move(reason)) {}
    const std::string& reason() const noexcept { return reason_; }

private:
    std::string reason_;
};

// Where an item went in the Trash.
struct TrashedItem {
    std::filesystem::path trashedAs;  // ".../files/<name>"
    std::string name;
    std::filesystem::path info;  // ".../info/<name>.trashinfo"

    bool operator==(const TrashedItem&) const = default;
};

// The desktop's Trash as freedesktop.org's Trash standard describes
// it. Items are only ever moved within their own file system, never copied
// and never deleted instead: without a usable Trash the move is an error.
namespace FreedesktopTrash {

// Moves `item` into the Trash under `nameAs` (or the next free "Kick 2.wav",
// "Kick 3.wav"…), recording `originalPath` as the place to put it back.
// With `volume` (a drive's mount folder, which must hold the item) the Trash
// is the drive's own; without, the home Trash for items on the home file
// system and else the Trash at the top of the item's file system.
TrashedItem trash(const std::filesystem::path& item, const std::string& nameAs,
                  const std::filesystem::path& originalPath, const std::optional<std::filesystem::path>& volume,
                  CardFileManager& files);

// The contents of a .trashinfo file; `path` is written percent-encoded.
std::string infoText(const std::string& path, const std::string& deletionDate);

// "Kick.wav", "Kick 2.wav", "Kick 3.wav"… for attempt 1, 2, 3…
std::string candidateName(const std::string& name, int attempt);

}  // namespace FreedesktopTrash

}  // namespace velk
