#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// A card operation the system refused, with its error number and the item it
// concerned. The sentence is the item's name, a colon, a blank and the
// system's description ("Kick.wav: No space left on device").
class CardFileError : public Error {
public:
    CardFileError(std::string_view operation, std::filesystem::path item, int code);

    const std::string& operation() const noexcept { return operation_; }
    const std::filesystem::path& item() const noexcept { return item_; }
    int code() const noexcept { return code_; }
    // Something already had the name: never "already fine".
    bool isExists() const noexcept;

private:
    std::string operation_;
    std::filesystem::path item_;
    int code_;
};

// Every change a send or a card edit makes to a sampler's card goes through
// one of these, so that every writer follows the same rules and tests can
// make any single step fail, half happen or corrupt what it writes:
// - items are only ever created exclusively, never through a link, and an
//   existing name is an error (`isExists`);
// - moves never replace what is at the destination;
// - what is written is flushed with its folder before the call returns;
// - removal never follows links and is meant only for items the caller made.
// Paths are absolute. Failures throw CardFileError.
class CardFileManager {
public:
    enum class Kind { missing, file, folder, link, other };

    virtual ~CardFileManager() = default;

    // What is at the path itself (a link is not followed).
    virtual Kind kind(const std::filesystem::path& item) = 0;
    // The folder's entry names in listing order, without "." and "..";
    // nothing when it cannot be listed.
    virtual std::optional<std::vector<std::string>> contents(const std::filesystem::path& folder) = 0;
    // Bytes available to this user: nothing when the volume cannot say.
    virtual std::optional<std::int64_t> availableCapacity(const std::filesystem::path& volume) = 0;

    // Copies a regular file (not a link) to a name that must be free.
    virtual void copyFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // A new file holding exactly these bytes, at a name that must be free.
    virtual void writeNewFile(const std::filesystem::path& file, std::string_view bytes) = 0;
    // One folder in an existing parent, at a name that must be free;
    // `permissions` before the umask.
    virtual void makeFolder(const std::filesystem::path& folder, unsigned permissions) = 0;
    virtual void moveItem(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    // Removes a file, a link or a whole folder, never following links.
    virtual void removeItem(const std::filesystem::path& item) = 0;
    // Removes a folder only while it is empty (undoing a send leaves a
    // folder it made once something else was put in it); a folder that is
    // not empty is an error and stays. By default a look and then
    // removeItem; the live manager has the system refuse it.
    virtual void removeEmptyFolder(const std::filesystem::path& folder);
    // Whether the two files hold the same bytes, read back from the device
    // as far as the system allows rather than from memory.
    virtual bool contentsEqual(const std::filesystem::path& a, const std::filesystem::path& b) = 0;
    // Flushes everything written to the file system that holds the item.
    virtual void syncVolume(const std::filesystem::path& item) = 0;

    // Makes the missing folders down to `folder`, one component at a time,
    // appending each one made to `made` as it is made (so a failure part way
    // still says what this call made). An existing non-folder on the way is
    // an `isExists` error.
    void makeFolders(const std::filesystem::path& folder, std::vector<std::filesystem::path>& made,
                     unsigned permissions = 0777);
};

}  // namespace velk
