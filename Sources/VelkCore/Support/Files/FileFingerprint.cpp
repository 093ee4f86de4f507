// Content fingerprints, whole-file hashes and joined-file snapshots.

#include "VelkCore/Support/Files/FileFingerprint.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Files/FileName.hpp"

namespace velk {

namespace {

// Heap buffer size for whole-file reads; fingerprints use a 4,096-byte block instead.
constexpr std::size_t chunkSize = 1 << 20;

// Owns one descriptor and closes it on every way out of a scope, exceptions included. A negative
// value means a failed open and is not closed. Copying is deleted because two owners would close
// the same number twice.
class FD {
public:
    explicit FD(int fd) noexcept : fd_(fd) {}
    ~FD() {
        if (fd_ >= 0) ::close(fd_);
    }
    FD(const FD&) = delete;
    FD& operator=(const FD&) = delete;
    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

private:
    int fd_;
};

// Opening never waits on a FIFO that happens to carry an audio name.
constexpr int readFlags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;

// A negative `dirFD` means `path` is opened as given; otherwise a relative `path` starts at that
// folder. On failure errno is still that of the last open, which callers may read.
int openRetrying(int dirFD, const char* path, int flags) {
    int fd;
    do {
        fd = dirFD >= 0 ? ::openat(dirFD, path, flags) : ::open(path, flags);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads exactly `count` bytes at `offset`; false on an error or an early end
// of file. A short read is retried for the rest.
bool preadFully(int fd, std::uint8_t* buffer, std::size_t count, off_t offset) {
    std::size_t done = 0;
    while (done < count) {
        // Positioned reads leave the file offset alone. After a short read both the target and the
        // offset move on by `done`.
        ssize_t got = ::pread(fd, buffer + done, count - done, offset + static_cast<off_t>(done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // The file ended before the size its status gave, so it was probably cut short meanwhile;
        // the caller must not hash a partly filled block.
        if (got == 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Writes the low byte first whatever the machine's own byte order, so fingerprints agree between
// machines: 5000 is 0x1388 and gives 88 13 followed by six zero bytes. With the size in the hash,
// files that share both end blocks but differ in length get different input.
void feedSize(Sha256& hash, std::int64_t size) {
    std::array<std::uint8_t, 8> little{};
    auto value = static_cast<std::uint64_t>(size);
    for (auto& byte : little) {
        byte = static_cast<std::uint8_t>(value & 0xFF);
        value >>= 8;
    }
    hash.update(little.data(), little.size());
}

std::optional<std::string> computeFD(int fd) {
    struct stat info {};
    // Only regular files have content: a FIFO or device reports size 0 and
    // would otherwise share the empty file's identity.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) return std::nullopt;
    const std::int64_t size = info.st_size;
    Sha256 hash;
    feedSize(hash, size);
    std::array<std::uint8_t, FileFingerprint::blockSize> buffer{};
    constexpr auto block = static_cast<std::int64_t>(FileFingerprint::blockSize);
    // An empty file skips both blocks, and its fingerprint is the hash of its size alone.
    if (size > 0) {
        const auto head = static_cast<std::size_t>(std::min(size, block));
        // Unlike a partial read, an unreadable file has no content identity:
        // two of one size would otherwise share a fingerprint.
        if (!preadFully(fd, buffer.data(), head, 0)) return std::nullopt;
        hash.update(buffer.data(), head);
    }
    // The two blocks may overlap. For 5,000 bytes the head is 0 to 4095 and the tail 904 to 4999,
    // so bytes 904 to 4095 are hashed twice. The in-memory versions do the same, and changing it
    // here would make their values disagree.
    if (size > block) {
        if (!preadFully(fd, buffer.data(), buffer.size(), static_cast<off_t>(size - block))) return std::nullopt;
        hash.update(buffer.data(), buffer.size());
    }
    return hash.finishHex();
}

std::optional<std::string> computeAt(int dirFD, const std::string& path) {
    FD fd(openRetrying(dirFD, path.c_str(), readFlags));
    if (!fd) return std::nullopt;
    return computeFD(fd.get());
}

// Reads to the end of the file in 1 MiB chunks, handing each to `body`
// (which returns false to stop). Returns 0, or the errno of a failed read.
template <class F>
int readChunks(int fd, F&& body) {
    // On the heap, since 1 MiB is a lot for a worker thread's stack.
    std::vector<std::uint8_t> buffer(chunkSize);
    for (;;) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // A stop asked for by `body` also returns 0, like the end of the file, so a caller that
        // can stop must remember it itself.
        if (got == 0 || !body(buffer.data(), static_cast<std::size_t>(got))) return 0;
    }
}

// Wrapped in an optional so that it compares directly with what identity() returns.
std::optional<JoinedFileFingerprint::Identity> identityOf(const struct stat& info) {
    JoinedFileFingerprint::Identity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = info.st_size;
    identity.modifiedSeconds = info.st_mtim.tv_sec;
    identity.modifiedNanoseconds = info.st_mtim.tv_nsec;
    return identity;
}

}  // namespace

std::string hexString(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // High half first: 0xA3 becomes "a3".
        out += digits[byte >> 4];
        out += digits[byte & 0x0F];
    }
    return out;
}

namespace FileFingerprint {

std::optional<std::string> compute(std::string_view path) {
    return computeAt(-1, std::string(path));
}

std::optional<std::string> computeURL(const std::filesystem::path& url) { return compute(filesystemPath(url)); }

std::string compute(std::span<const std::uint8_t> bytes) {
    // min keeps first() within range for short input. The tail is taken at more than blockSize
    // bytes, the same limit as computeFD, so 4,096 bytes have a head and no tail.
    const auto head = bytes.first(std::min(bytes.size(), blockSize));
    const auto tail = bytes.size() > blockSize ? bytes.last(blockSize) : std::span<const std::uint8_t>();
    return compute(static_cast<std::int64_t>(bytes.size()), head, tail);
}

std::string compute(std::int64_t size, std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail) {
    Sha256 hash;
    // The order of size, head and tail must match computeFD, or a value computed from memory would
    // no longer equal the one from disk.
    feedSize(hash, size);
    hash.update(head.data(), head.size());
    hash.update(tail.data(), tail.size());
    return hash.finishHex();
}

std::size_t batchWorkers(std::size_t count) {
    if (count < parallelThreshold) return 1;
    const auto processors = static_cast<std::size_t>(BoundedConcurrency::activeProcessorCount());
    // With 40 paths, 8 processors give 8 workers and 1 processor gives 2; with 100 processors the
    // count caps it at 40.
    return std::min(std::max<std::size_t>(2, processors), count);
}

std::vector<std::optional<std::string>> computeBatch(const std::string& rootPath,
                                                     const std::vector<std::string>& relPaths,
                                                     const std::function<bool()>& isCanceled) {
    std::vector<std::optional<std::string>> values(relPaths.size());
    if (relPaths.empty()) return values;

    // One open folder serves the whole batch, so the system need not walk the root path again for
    // each file.
    FD folder(openRetrying(-1, rootPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    std::string prefix;
    // Used when the folder could not be opened; a slash is added unless the root already ends in
    // one.
    if (!folder) prefix = (!rootPath.empty() && rootPath.back() == '/') ? rootPath : rootPath + "/";
    auto computeAtIndex = [&](std::size_t i) {
        // A canceled batch still runs through its indices but opens no more files. Their entries
        // stay empty, just like those of unreadable files.
        if (isCanceled && isCanceled()) return;
        values[i] = folder ? computeAt(folder.get(), relPaths[i]) : computeAt(-1, prefix + relPaths[i]);
    };

    const std::size_t workers = batchWorkers(relPaths.size());
    if (workers == 1) {
        for (std::size_t i = 0; i < relPaths.size(); ++i) computeAtIndex(i);
        return values;
    }
    // Each worker owns one contiguous range of indices and writes only those
    // entries, so the result needs no lock.
    const std::size_t span = (relPaths.size() + workers - 1) / workers;
    BoundedConcurrency::detail::forEachBounded(workers, workers, [&](std::size_t worker) {
        const std::size_t begin = worker * span;
        // The span is rounded up, so the last workers may have little or nothing to do. With 33
        // paths and 8 workers it is 5: worker 6 takes 30 to 32, and worker 7 would begin at 35,
        // past its end of 33, so its loop does not run.
        const std::size_t end = std::min(begin + span, relPaths.size());
        for (std::size_t i = begin; i < end; ++i) computeAtIndex(i);
    });
    return values;
}

}  // namespace FileFingerprint

namespace FileHash {

std::string sha256(const std::filesystem::path& url, const CancelToken* cancel) {
    FD fd(openRetrying(-1, url.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) {
        // errno is copied before the message is built, since the string work may change it.
        const int code = errno;
        throw FileReadError(code, "Could not open " + url.filename().string() + ": " + std::strerror(code));
    }
    Sha256 hash;
    const int code = readChunks(fd.get(), [&](const std::uint8_t* bytes, std::size_t count) {
        // Cancellation leaves by exception through readChunks; `fd` is closed as the stack
        // unwinds.
        checkCancelled(cancel);
        hash.update(bytes, count);
        return true;
    });
    if (code != 0) throw FileReadError(code, "Could not read " + url.filename().string() + ": " + std::strerror(code));
    return hash.finishHex();
}

}  // namespace FileHash

namespace JoinedFileFingerprint {

std::optional<Identity> identity(const std::filesystem::path& url) {
    struct stat info {};
    if (::stat(url.c_str(), &info) != 0) return std::nullopt;
    return identityOf(info);
}

std::optional<Snapshot> snapshot(const std::filesystem::path& url, const std::function<bool()>& isCanceled,
                                 const std::function<void()>& onChunk) {
    auto canceled = [&] { return isCanceled && isCanceled(); };
    // The file is identified by path and by descriptor, both before and after the read, and all
    // four answers must agree. This first one becomes the identity in the result.
    const auto before = identity(url);
    if (!before) return std::nullopt;
    FD fd(openRetrying(-1, url.c_str(), readFlags));
    if (!fd) return std::nullopt;
    struct stat info {};
    // The path may have been given another file between the stat and the open; this proves that
    // the open file is the one identified.
    if (::fstat(fd.get(), &info) != 0 || identityOf(info) != before) return std::nullopt;

    Sha256 hash;
    bool stopped = false;
    const int code = readChunks(fd.get(), [&](const std::uint8_t* bytes, std::size_t count) {
        // Sets the flag and returns false in one step. Without the flag, a stopped read would look
        // like a finished one and give the digest of part of the file.
        if (canceled()) return !(stopped = true);
        hash.update(bytes, count);
        if (onChunk) onChunk();
        return true;
    });
    // Asked once more because the last chunk, or an empty file, leaves no later callback to notice
    // a cancellation.
    if (code != 0 || stopped || canceled()) return std::nullopt;
    // Catches a file that was written to while it was read, as its size or modification time then
    // differs.
    if (::fstat(fd.get(), &info) != 0 || identityOf(info) != before) return std::nullopt;
    // Catches a path that now leads to another file, which the open descriptor cannot show.
    if (identity(url) != before) return std::nullopt;
    return Snapshot{hash.finishHex(), *before};
}

}  // namespace JoinedFileFingerprint

}  // namespace velk
