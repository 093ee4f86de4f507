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
std::int64_t folderSize(int fd) {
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
        if (type == DT_REG || type == DT_UNKNOWN) {
            const unsigned mask = type == DT_REG ? STATX_SIZE : STATX_TYPE | STATX_SIZE;
            if (::statx(::dirfd(folder), name, statFlags, mask, &facts) != 0) continue;
            if (S_ISREG(facts.stx_mode)) {
                total += static_cast<std::int64_t>(facts.stx_size);
                continue;
            }
            if (!S_ISDIR(facts.stx_mode)) continue;
            type = DT_DIR;
        }
        if (type != DT_DIR) continue;
        int child;
        do {
            child = ::openat(::dirfd(folder), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        } while (child < 0 && errno == EINTR);
        if (child >= 0) total += folderSize(child);
    }
    ::closedir(folder);
    return total;
}

}  // namespace

std::int64_t of(const std::filesystem::path& item) {
    struct statx facts{};
    if (::statx(AT_FDCWD, item.c_str(), statFlags, STATX_TYPE | STATX_SIZE, &facts) != 0) return 0;
    if (S_ISREG(facts.stx_mode)) return static_cast<std::int64_t>(facts.stx_size);
    if (!S_ISDIR(facts.stx_mode)) return 0;
    int fd;
    do {
        fd = ::open(item.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd < 0 ? 0 : folderSize(fd);
}

}  // namespace velk::FileTreeSize
