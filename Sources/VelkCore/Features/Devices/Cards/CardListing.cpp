/*
 * Reads card folders through Linux directory calls and offers helpers that walk a card by name.
 * SystemCardLister reads the folder on each call, while CachedCardLister stands in front of
 * another lister and keeps its results; the CardFiles lookups accept either one. Entry details are
 * asked relative to the open folder, and descriptors are closed by their owner on every return
 * path.
 */
#include "VelkCore/Features/Devices/Cards/CardListing.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

// One folder read; card folders are small, and a larger one takes more reads.
constexpr std::size_t cardListingBuffer = 32768;

// Owns one descriptor. Copying is deleted because two owners would close the same number twice,
// and the second close could hit a file opened since. A negative value is accepted, so the result
// of open() can be wrapped before it is tested.
class CardDescriptor {
public:
    explicit CardDescriptor(int fd) : fd_(fd) {}
    ~CardDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    CardDescriptor(const CardDescriptor&) = delete;
    CardDescriptor& operator=(const CardDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

CardEntryKind cardKindOfMode(unsigned int mode) {
    if (S_ISDIR(mode)) return CardEntryKind::folder;
    if (S_ISREG(mode)) return CardEntryKind::regularFile;
    return CardEntryKind::other;
}

// DT_UNKNOWN means the file system did not report a type; it becomes `unreadable`, which makes
// list() ask statx.
CardEntryKind cardKindOfType(unsigned char type) {
    switch (type) {
        case DT_DIR: return CardEntryKind::folder;
        case DT_REG: return CardEntryKind::regularFile;
        case DT_UNKNOWN: return CardEntryKind::unreadable;
        default: return CardEntryKind::other;
    }
}

// Looks the name up from the open folder, not from a path. When statx fails the entry stays as it
// was: an unknown kind remains unreadable and a file has no size.
void describeCardEntry(int fd, CardEntry& entry, bool withSizes) {
    struct statx info;
    const unsigned int mask = STATX_TYPE | (withSizes ? STATX_SIZE : 0U);
    if (::statx(fd, entry.name.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, mask, &info) != 0) return;
    // statx may fill fewer fields than were asked, so stx_mask is tested before each one is used.
    // The kind is set first because the size test below depends on it.
    if (info.stx_mask & STATX_TYPE) entry.kind = cardKindOfMode(info.stx_mode);
    if (withSizes && entry.kind == CardEntryKind::regularFile && (info.stx_mask & STATX_SIZE))
        entry.size = static_cast<std::int64_t>(info.stx_size);
}

}  // namespace

CardListing SystemCardLister::list(const std::filesystem::path& folder, bool withSizes) {
    // Counts attempts, so folders that fail to open are included.
    listings_.fetch_add(1, std::memory_order_relaxed);
    CardListing listing;
    listing.withSizes = withSizes;
    const CardDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) return listing;
    struct stat self;
    if (::fstat(fd.get(), &self) == 0) {
        listing.device = static_cast<std::uint64_t>(self.st_dev);
        listing.inode = static_cast<std::uint64_t>(self.st_ino);
    }

    constexpr std::size_t headerSize = offsetof(struct dirent64, d_name);
    // Allocated as 64-bit words to give the records the alignment they need; 32768 bytes make 4096
    // words.
    const auto buffer = std::make_unique_for_overwrite<std::uint64_t[]>(cardListingBuffer / sizeof(std::uint64_t));
    const auto* bytes = reinterpret_cast<const char*>(buffer.get());
    for (;;) {
        const ssize_t length = ::getdents64(fd.get(), buffer.get(), cardListingBuffer);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) break;  // the end, or a failure that ends the folder with what was read
        const auto end = static_cast<std::size_t>(length);
        std::size_t at = 0;
        while (at + headerSize < end) {
            std::uint16_t recordLength;
            std::memcpy(&recordLength, bytes + at + offsetof(struct dirent64, d_reclen), sizeof recordLength);
            // A record must be longer than its header and end within the bytes read. Otherwise the
            // rest of this batch is dropped, and the outer loop asks for the next one.
            if (recordLength <= headerSize || recordLength > end - at) break;
            const auto type = static_cast<unsigned char>(bytes[at + offsetof(struct dirent64, d_type)]);
            const char* name = bytes + at + headerSize;
            const std::size_t nameLength = ::strnlen(name, recordLength - headerSize);
            // Advances before the skip below, so a skipped entry cannot be read again forever.
            at += recordLength;
            // A length equal to the room available means no terminating zero was found. The dot
            // test also drops "." and "..".
            if (nameLength == 0 || nameLength == recordLength - headerSize || name[0] == '.') continue;
            CardEntry entry{std::string(name, nameLength), cardKindOfType(type), std::nullopt};
            if (entry.kind == CardEntryKind::unreadable || (withSizes && entry.kind == CardEntryKind::regularFile))
                describeCardEntry(fd.get(), entry, withSizes);
            listing.entries.push_back(std::move(entry));
        }
    }
    return listing;
}

CardListing CachedCardLister::list(const std::filesystem::path& folder, bool withSizes) {
    const auto found = listed_.find(folder.native());
    // A listing with sizes answers both kinds of request, one without sizes only its own kind.
    // Empty listings of folders that failed are kept as well.
    if (found != listed_.end() && (found->second.withSizes || !withSizes)) return found->second;
    CardListing listing = inner_.list(folder, withSizes);
    listed_.insert_or_assign(folder.native(), listing);
    return listing;
}

namespace CardFiles {

std::optional<std::string> readHead(const std::filesystem::path& file, std::size_t maxBytes, std::int64_t* wholeSize) {
    const CardDescriptor fd(::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return std::nullopt;
    struct stat info;
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    // Set before the read, so it may hold a size even when the function then returns nothing.
    if (wholeSize) *wholeSize = static_cast<std::int64_t>(info.st_size);
    std::string bytes(maxBytes, '\0');
    std::size_t got = 0;
    // read() may deliver less than was asked, so this goes on until maxBytes or the end of the
    // file; a 10-byte file gives 10 bytes.
    while (got < maxBytes) {
        const ssize_t n = ::read(fd.get(), bytes.data() + got, maxBytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}

std::vector<std::string> components(std::string_view text) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // For "a//b" the starts are 0, 2 and 3: "a", an empty piece that is dropped, then "b". The
    // last step puts start past the size, which ends the loop.
    while (start <= text.size()) {
        std::size_t slash = text.find('/', start);
        if (slash == std::string_view::npos) slash = text.size();
        if (slash > start) parts.emplace_back(text.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

std::optional<std::filesystem::path> findIgnoringCase(CardLister& lister, const std::filesystem::path& folder,
                                                      std::string_view relativePath) {
    std::filesystem::path current = folder;
    for (const std::string& wanted : components(relativePath)) {
        bool found = false;
        for (const CardEntry& entry : lister.list(current, false).entries) {
            // The first match in listing order wins, even if a later entry has the exact case.
            // Listings leave out dot names, so a ".." piece finds nothing and the walk cannot
            // climb out of the folder.
            if (entry.name == wanted || UnicodeText::equalIgnoringCase(entry.name, wanted)) {
                current /= entry.name;
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    return current;
}

std::optional<CardEntryKind> kindOf(CardLister& lister, const std::filesystem::path& folder, std::string_view name) {
    for (const CardEntry& entry : lister.list(folder, false).entries) {
        if (entry.name == name) return entry.kind;
    }
    return std::nullopt;
}

}  // namespace CardFiles

}  // namespace velk
