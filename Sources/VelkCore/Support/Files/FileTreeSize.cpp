/*
 * Adds up the sizes of the regular files at or below a path. The entry point examines the item
 * itself, and folders are then walked recursively through descriptors, each level opened relative
 * to its parent. Links count 0 and are not followed, and whatever cannot be examined or opened is
 * left out without an error, so the total may be too low. An optional set of files already counted
 * is passed through the whole walk.
 */
#include "VelkCore/Support/Files/FileTreeSize.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velk::FileTreeSize {

namespace {

constexpr unsigned statFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;

// Sums the folder open at `fd` and closes it. One descriptor per level is
// open at a time; a level that cannot be opened counts 0.
// A regular file's bytes; a file with several names counts at its first name
// only when `seen` keeps track.
std::int64_t fileBytes(const struct statx& facts, LinkedFiles* seen) {
    // Device and inode together identify a file, as inode numbers repeat between file systems. A
    // 10 MB file with two names adds 20 MB without `seen` and 10 MB with it. Reusing one set for
    // several calls carries this across them.
    if (seen && facts.stx_nlink > 1 &&
        !seen->insert({(std::uint64_t{facts.stx_dev_major} << 32) | facts.stx_dev_minor, facts.stx_ino}).second)
        return 0;
    return static_cast<std::int64_t>(facts.stx_size);
}

// Takes over `fd`: after fdopendir succeeds, closedir closes it, so the caller must not.
std::int64_t folderSize(int fd, LinkedFiles* seen) {
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
        ::close(fd);
        return 0;
    }
    std::int64_t total = 0;
    while (const dirent* entry = ::readdir(folder)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        unsigned char type = entry->d_type;
        struct statx facts{};
        // Some file systems do not report an entry's type, so an unknown one is settled by statx.
        // A known folder skips that call.
        if (type == DT_REG || type == DT_UNKNOWN) {
            // Link count and inode are requested only when fileBytes will look at them.
            const unsigned links = seen ? STATX_NLINK | STATX_INO : 0;
            const unsigned mask = (type == DT_REG ? STATX_SIZE : STATX_TYPE | STATX_SIZE) | links;
            if (::statx(::dirfd(folder), name, statFlags, mask, &facts) != 0) continue;
            if (type == DT_REG || S_ISREG(facts.stx_mode)) {
                total += fileBytes(facts, seen);
                continue;
            }
            if (!S_ISDIR(facts.stx_mode)) continue;
            type = DT_DIR;
        }
        if (type != DT_DIR) continue;
        int child;
        do {
            // O_NOFOLLOW also covers an entry that was replaced by a link after it was listed.
            child = ::openat(::dirfd(folder), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } while (child < 0 && errno == EINTR);
        if (child >= 0) total += folderSize(child, seen);
    }
    ::closedir(folder);
    return total;
}

}  // namespace

std::int64_t of(const std::filesystem::path& item) { return of(item, nullptr); }

std::int64_t of(const std::filesystem::path& item, LinkedFiles* seen) {
    struct statx facts{};
    const unsigned links = seen ? STATX_NLINK | STATX_INO : 0;
    // The item itself may be a link; it is not followed and gives 0.
    if (::statx(AT_FDCWD, item.c_str(), statFlags, STATX_TYPE | STATX_SIZE | links, &facts) != 0) return 0;
    if (S_ISREG(facts.stx_mode)) return fileBytes(facts, seen);
    if (!S_ISDIR(facts.stx_mode)) return 0;
    int fd;
    do {
        fd = ::open(item.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? 0 : folderSize(fd, seen);
}

}  // namespace velk::FileTreeSize
