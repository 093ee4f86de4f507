#include "VelkCore/Support/Files/Locks/LibraryLock.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

namespace velk {

namespace {

long lockHolder(int fd) {
    char text[32] = {};
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    if (got <= 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(text, &end, 10);
    return pid > 0 ? pid : 0;
}

}  // namespace

std::optional<LibraryLock> LibraryLock::acquire(const std::filesystem::path& dataFolder, long* holder) {
    if (holder) *holder = 0;
    const std::filesystem::path file = dataFolder / fileName;
    // Never through a link: the lock file is the program's own.
    const int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // A data folder where no lock can be made (read-only media): the
        // rule cannot be kept, and refusing would lock the user out.
        return LibraryLock(-1);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            if (holder) *holder = lockHolder(fd);
            ::close(fd);
            return std::nullopt;
        }
        ::close(fd);
        return LibraryLock(-1);  // a file system without locks: as above
    }
    // Held: this process's id replaces whatever a process that is gone left.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) {
        [[maybe_unused]] const ssize_t wrote = ::pwrite(fd, pid.data(), pid.size(), 0);
    }
    return LibraryLock(fd);
}

std::string LibraryLock::openElsewhere(long holder) {
    std::string sentence = "This library is already open in Tessmere";
    if (holder > 0) sentence += " (process " + std::to_string(holder) + ")";
    return sentence + ". Switch to that window, or quit it before opening the library here.";
}

LibraryLock::LibraryLock(LibraryLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

LibraryLock& LibraryLock::operator=(LibraryLock&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

LibraryLock::~LibraryLock() {
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace velk
