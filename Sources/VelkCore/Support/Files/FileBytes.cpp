/*
 * Reads and writes whole files through POSIX descriptors. Both public reads share one bounded loop
 * and differ in whether a link is followed and how many bytes are allowed. The replacing writes
 * hand AtomicFileReplace a callback that fills a temporary file through the exclusive-create
 * writer. Reads report a problem in their result, while a failed write throws with the errno
 * value.
 */
#include "VelkCore/Support/Files/FileBytes.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>

#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk::FileBytes {

namespace fs = std::filesystem;

namespace {

// The one whole-file read: opened with `flags` added, a regular file only, at
// most `maxBytes` even when the file grows while it is read.
PlainRead readOpened(const fs::path& file, int flags, std::int64_t maxBytes) {
    PlainRead out;
    // O_NONBLOCK keeps the open of a FIFO from waiting for a writer; the fstat check below then
    // refuses it.
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | flags);
    if (fd < 0) {
        // With O_NOFOLLOW, ELOOP is how open reports that the last component is a link.
        out.problem = errno == ELOOP ? PlainReadProblem::link
                      : errno == ENOENT ? PlainReadProblem::missing
                                        : PlainReadProblem::unreadable;
        return out;
    }
    // Failures after the open leave through here, so the descriptor is closed on those paths too.
    auto fail = [&](PlainReadProblem problem, std::int64_t size = 0) {
        ::close(fd);
        out.problem = problem;
        out.size = size;
        return out;
    };
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return fail(PlainReadProblem::notAFile);
    if (st.st_size > maxBytes) return fail(PlainReadProblem::tooLarge, st.st_size);
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(st.st_size));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, static_cast<std::size_t>(n));
            // The size from fstat may be out of date by now, so the limit is checked again after
            // each append. At most one buffer beyond `maxBytes` is held, and the size reported is
            // the count read so far.
            if (static_cast<std::int64_t>(bytes.size()) > maxBytes)
                return fail(PlainReadProblem::tooLarge, static_cast<std::int64_t>(bytes.size()));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            return fail(PlainReadProblem::unreadable);
        }
    }
    ::close(fd);
    out.bytes = std::move(bytes);
    return out;
}

}  // namespace

std::optional<std::string> read(const fs::path& file) {
    return readOpened(file, 0, std::numeric_limits<std::int64_t>::max()).bytes;
}

PlainRead readPlain(const fs::path& file, std::int64_t maxBytes) { return readOpened(file, O_NOFOLLOW, maxBytes); }

namespace {

void writeNewWithMode(const fs::path& file, std::string_view bytes, mode_t mode) {
    // O_EXCL makes the open fail when the name already exists, so an existing file is never
    // truncated or written into.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) throw PosixError("open", errno);
    std::size_t done = 0;
    while (done < bytes.size()) {
        // A write may take fewer bytes than asked; the loop goes on from `done`.
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved first, because close may overwrite errno.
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
            // Kept for the second callback, which is given no path.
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
    // The backup name is built from the resolved path, so both names of the rename lie in the same
    // folder.
    fs::path bak = real;
    bak += ".bak";
    return ::rename(real.c_str(), bak.c_str()) == 0;
}

}  // namespace velk::FileBytes
