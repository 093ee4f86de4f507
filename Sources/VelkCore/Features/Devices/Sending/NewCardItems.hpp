#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace velk {

class CardFileManager;

// The folders and files one send makes on a card where nothing was, each
// created exclusively and recorded only once this call made it (or a failed
// call of its own left something at a name that was free), so that undoing
// the send removes nothing the user had. A name already taken refuses the
// send as `exists` and is left alone. Failures are DeviceSendError.
class NewCardItems {
public:
    explicit NewCardItems(CardFileManager& files) : files_(files) {}

    const std::vector<std::filesystem::path>& made() const { return made_; }

    // The missing folders down to `folder`, one at a time; the last one must
    // not exist yet when `mustBeNew`.
    void makeFolders(const std::filesystem::path& folder, bool mustBeNew);
    // A copy of `staged` at `destination`, flushed and read back against it.
    void copy(const std::filesystem::path& staged, const std::filesystem::path& destination);
    // The copy alone, for a writer that reads everything back after one
    // flush of the card.
    void copyUnread(const std::filesystem::path& staged, const std::filesystem::path& destination);
    void write(const std::filesystem::path& file, std::string_view bytes);
    // Flushes the card holding `volume`; a failure is `failed`.
    void flush(const std::filesystem::path& volume);
    // Everything made, newest first, then the card flushed; failures are
    // logged and passed over.
    void removeAll(const std::filesystem::path& volume);

private:
    void makeFolder(const std::filesystem::path& folder);
    void requireFree(const std::filesystem::path& item);

    CardFileManager& files_;
    std::vector<std::filesystem::path> made_;
};

}  // namespace velk
