/*
 * Opens a file descriptor, reads from it with `pread` and closes it on destruction. Since `pread`
 * takes its offset as an argument and leaves the descriptor's file position alone, reads need no
 * seek and can come in any order. A failed open leaves `fd_` negative, and the size and read calls
 * then return nothing or 0 instead of throwing.
 */
#include "VelkCore/Support/Audio/ReadOnlyFile.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velk {

namespace {
// Non-blocking so that a named pipe given as a path cannot hang the reader;
// regular files ignore the flag.
constexpr int kOpenFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
}  // namespace

ReadOnlyFile::ReadOnlyFile(const std::filesystem::path& path) {
    do {
        fd_ = ::open(path.c_str(), kOpenFlags);
    } while (fd_ < 0 && errno == EINTR);
}

ReadOnlyFile::ReadOnlyFile(int dirFD, const std::string& name, const std::filesystem::path& fullPath) {
    do {
        fd_ = dirFD >= 0 ? ::openat(dirFD, name.c_str(), kOpenFlags) : ::open(fullPath.c_str(), kOpenFlags);
    } while (fd_ < 0 && errno == EINTR);
}

ReadOnlyFile::~ReadOnlyFile() {
    if (fd_ >= 0) ::close(fd_);
}

std::optional<std::int64_t> ReadOnlyFile::size() const {
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

std::size_t ReadOnlyFile::readAt(void* into, std::size_t count, std::int64_t offset) const {
    if (fd_ < 0 || offset < 0) return 0;
    auto* out = static_cast<char*>(into);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd_, out + done, count - done, static_cast<off_t>(offset) + static_cast<off_t>(done));
        // Tested before the `n <= 0` exit, since an interrupted call also returns -1 and would
        // otherwise pass for the end of the file.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // With `count` 4096 at offset 100, a first read of 1000 bytes makes the next one ask for
        // 3096 bytes at offset 1100.
        done += static_cast<std::size_t>(n);
    }
    return done;
}

std::size_t ReadOnlyFile::readOnce(void* into, std::size_t count, std::int64_t offset) const {
    if (fd_ < 0 || offset < 0) return 0;
    ssize_t n;
    do {
        n = ::pread(fd_, into, count, static_cast<off_t>(offset));
    } while (n < 0 && errno == EINTR);
    return n > 0 ? static_cast<std::size_t>(n) : 0;
}

}  // namespace velk
