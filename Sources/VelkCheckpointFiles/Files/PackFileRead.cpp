/*
 * Reads one small file whole into a string, or throws a PackFileError. The path is opened once,
 * and the checks and the reads all go through that descriptor, so they concern the same file even
 * if the path is replaced meanwhile.
 */
#include "VelkCheckpointFiles/Files/PackFileRead.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

// Part of the checkpoint files' readers, which stand alone: this file uses
// only the C library.
namespace velk::PackFileRead {

std::string read(const std::filesystem::path& file, std::uint64_t maxBytes, bool followLinks) {
    const std::string name = file.filename().string();
    auto fail = [&](const std::string& why) { return PackFileError(name + " " + why); };
    int fd = -1;
    do {
        fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW));
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        if (errno == ENOENT) throw fail("is missing");
        if (errno == ELOOP) throw fail("is a link, not a regular file");
        throw fail("could not be opened: " + std::string(std::strerror(errno)));
    }
    // Closes the descriptor on every way out, including the throws below and a failed allocation.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw fail("could not be read: " + std::string(std::strerror(errno)));
    if (!S_ISREG(info.st_mode)) throw fail("is not a regular file");
    // Comes before the resize, so `maxBytes` also bounds the memory asked for.
    if (static_cast<std::uint64_t>(info.st_size) > maxBytes)
        throw fail("is larger than " + std::to_string(maxBytes) + " bytes");
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    // Read to the bound and one byte past it, so a file that grows while it
    // is read is still refused.
    char extra = 0;
    // A read may return less than asked, so the loop goes on until one returns 0. For a file of 10
    // bytes, the read after the tenth goes into `extra`: 0 ends the loop, 1 means the file grew.
    for (;;) {
        char* into = done < bytes.size() ? bytes.data() + done : &extra;
        const std::size_t room = done < bytes.size() ? bytes.size() - done : 1;
        const ssize_t n = ::read(fd, into, room);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw fail("could not be read: " + std::string(std::strerror(errno)));
        }
        if (n == 0) break;
        if (done >= bytes.size()) throw fail("changed while it was read");
        done += static_cast<std::size_t>(n);
    }
    // The file shrank: without this check the rest of the string would be the zero bytes that
    // resize put there.
    if (done != bytes.size()) throw fail("changed while it was read");
    return bytes;
}

}  // namespace velk::PackFileRead
