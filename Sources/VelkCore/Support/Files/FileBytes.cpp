#include "VelkCore/Support/Files/FileBytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk::FileBytes {

namespace fs = std::filesystem;

std::optional<std::string> read(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            ::close(fd);
            return std::nullopt;
        }
    }
    ::close(fd);
    return bytes;
}

namespace {

void writeNewWithMode(const fs::path& file, std::string_view bytes, mode_t mode) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) throw PosixError("open", errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int code = errno;
            ::close(fd);
            throw PosixError("write", code);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0 && errno != EINTR) throw PosixError("close", errno);
}

}  // namespace

void writeNew(const fs::path& file, std::string_view bytes) { writeNewWithMode(file, bytes, 0666); }

void writeAtomically(const fs::path& file, std::string_view bytes) {
    AtomicFileReplace::replace(file, [&](const fs::path& temporary) { writeNew(temporary, bytes); });
}

void writeAtomicallyOwnerOnly(const fs::path& file, std::string_view bytes) {
    fs::path written;
    AtomicFileReplace::replace(
        file,
        [&](const fs::path& temporary) {
            writeNewWithMode(temporary, bytes, 0600);
            written = temporary;
        },
        // The replacement took the old file's mode; narrow it again before it goes in.
        [&]() -> std::optional<fs::path> {
            if (::chmod(written.c_str(), 0600) != 0) throw PosixError("chmod", errno);
            return std::nullopt;
        });
}

bool setAside(const fs::path& file) {
    fs::path real = AtomicFileReplace::resolvedTarget(file);
    fs::path bak = real;
    bak += ".bak";
    return ::rename(real.c_str(), bak.c_str()) == 0;
}

}  // namespace velk::FileBytes
