/*
 * Supplies the cue writer's errors, the whole-file copy and the backup built on it. makeBackup
 * holds the source open, claims the first free name, copies as many bytes as the file had at the
 * start, then syncs and closes the copy before it returns the path. A PosixError after the name is
 * claimed removes the copy and reaches the caller.
 */
#include "VelkCore/Features/Music/Cues/WavCueWriter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {

CueWriteError CueWriteError::unsupported(const std::string& reason) {
    return CueWriteError(Kind::unsupported, reason, "Cannot write cues: " + reason);
}

CueWriteError CueWriteError::malformed() {
    return CueWriteError(Kind::malformed, {}, "The WAV file is malformed or truncated");
}

CueWriteError CueWriteError::verificationFailed() {
    return CueWriteError(Kind::verificationFailed, {}, "Verification failed; the original file was not changed");
}

void copyFileBytes(int fromFD, int toFD, std::int64_t length) {
    loff_t in = 0;
    loff_t out = 0;
    bool plain = false;
    while (in < length && !plain) {
        const ssize_t n = ::copy_file_range(fromFD, &in, toFD, &out, std::size_t(length - in), 0);
        if (n > 0) continue;
        if (n == 0) throw PosixError("copy_file_range", EIO);
        if (errno == EINTR) continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            plain = true;
        } else {
            throw PosixError("copy_file_range", errno);
        }
    }
    // Stays empty unless the kernel copy was refused; the loop below then starts at the offsets
    // already reached, not at 0.
    std::vector<char> buffer(plain ? 1 << 20 : 0);
    while (in < length) {
        const ssize_t n = ::pread(fromFD, buffer.data(), std::size_t(std::min<std::int64_t>(length - in, 1 << 20)), in);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw PosixError("read", errno);
        if (n == 0) throw PosixError("read", EIO);
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::pwrite(toFD, buffer.data() + done, std::size_t(n - done), out + done);
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) throw PosixError("write", errno);
            done += w;
        }
        in += n;
        out += n;
    }
}

std::filesystem::path WavCueWriter::makeBackup(const std::filesystem::path& of) {
    const int from = ::open(of.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) throw PosixError("open", errno);
    // Size and mode come from the open descriptor, so they belong to the file being copied even if
    // the path is replaced. The copy's mode drops the execute bits: 0755 becomes 0644, before the
    // umask.
    struct stat status {};
    if (::fstat(from, &status) != 0) {
        // Saved first, as close may change errno.
        const int code = errno;
        ::close(from);
        throw PosixError("stat", code);
    }
    for (int number = 1;; ++number) {
        std::filesystem::path backup = of;
        backup += number == 1 ? std::string(".bak") : ".bak" + std::to_string(number);
        // O_EXCL: a backup that exists, or appears meanwhile, is never overwritten.
        const int to = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, status.st_mode & 0666);
        // A taken name alone moves on to the next number: with .bak and .bak2 present the copy
        // becomes .bak3. Another error could recur for each name, so it ends the search.
        if (to < 0 && errno == EEXIST) continue;
        if (to < 0) {
            const int code = errno;
            ::close(from);
            throw PosixError("open", code);
        }
        try {
            copyFileBytes(from, to, status.st_size);
            // EINVAL, from a file that does not support syncing, is let pass.
            if (::fsync(to) != 0 && errno != EINVAL) throw PosixError("fsync", errno);
        } catch (const PosixError&) {
            ::close(to);
            ::unlink(backup.c_str());
            ::close(from);
            throw;
        }
        // Closing can still report a failed write, so the copy counts as made only after it.
        if (::close(to) != 0) {
            const int code = errno;
            ::unlink(backup.c_str());
            ::close(from);
            throw PosixError("close", code);
        }
        ::close(from);
        return backup;
    }
}

}  // namespace velk
