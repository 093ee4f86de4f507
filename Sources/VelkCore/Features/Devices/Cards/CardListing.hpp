#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace velk {

// What a card listing knows of one entry. Links are never followed: a
// symbolic link is neither a folder nor a regular file, so no walk leaves the
// card through one.
enum class CardEntryKind { folder, regularFile, other, unreadable };

struct CardEntry {
    std::string name;
    CardEntryKind kind = CardEntryKind::unreadable;
    std::optional<std::int64_t> size;  // regular files, when sizes were asked and could be read

    bool isFolder() const { return kind == CardEntryKind::folder; }
    // Not known to be a folder: files, links and entries of unreadable kind.
    bool isNotFolder() const { return kind != CardEntryKind::folder; }
    bool operator==(const CardEntry&) const = default;
};

// One folder's visible entries in listing order (hidden names, with a leading
// ".", are left out). A folder that cannot be listed gives an empty listing.
struct CardListing {
    std::vector<CardEntry> entries;
    std::optional<std::uint64_t> device;  // the file system the folder itself lies on
    std::optional<std::uint64_t> inode;   // the folder's own number on it
    bool withSizes = false;

    bool operator==(const CardListing&) const = default;
};

// How a card's folders are read; tests put in one that fails where they say.
class CardLister {
public:
    virtual ~CardLister() = default;
    virtual CardListing list(const std::filesystem::path& folder, bool withSizes) = 0;
};

// getdents64 for the names and kinds, statx only where the folder read gave no
// kind or a size is asked. Safe from any thread.
class SystemCardLister final : public CardLister {
public:
    CardListing list(const std::filesystem::path& folder, bool withSizes) override;
    // Folders listed so far.
    std::int64_t listings() const { return listings_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> listings_{0};
};

// Lists each folder once for one pass over a card (a read, a matching of many
// profiles against one card); asking sizes of a folder listed without them
// lists it again. One thread at a time.
class CachedCardLister final : public CardLister {
public:
    explicit CachedCardLister(CardLister& inner) : inner_(inner) {}
    CardListing list(const std::filesystem::path& folder, bool withSizes) override;

private:
    CardLister& inner_;
    std::unordered_map<std::string, CardListing> listed_;
};

namespace CardFiles {

// The first `maxBytes` bytes of a regular file, opened without following a
// link and without blocking (a device node or pipe is refused, never read);
// `wholeSize` receives the file's size. Nothing when it cannot be read.
std::optional<std::string> readHead(const std::filesystem::path& file, std::size_t maxBytes,
                                    std::int64_t* wholeSize = nullptr);

// The entry at `relativePath` below `folder`, each name taking the first
// visible entry equal to it ignoring case, as written on the card; the folder
// itself for an empty path.
std::optional<std::filesystem::path> findIgnoringCase(CardLister& lister, const std::filesystem::path& folder,
                                                      std::string_view relativePath);

// The kind of one entry of a folder, through its listing.
std::optional<CardEntryKind> kindOf(CardLister& lister, const std::filesystem::path& folder, std::string_view name);

// `text` split at "/" with empty pieces dropped.
std::vector<std::string> components(std::string_view text);

}  // namespace CardFiles

}  // namespace velk
