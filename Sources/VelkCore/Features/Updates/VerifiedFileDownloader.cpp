/*
 * Downloads one file to disk, from its start or from a resume offset, and accepts it once its size
 * and, if one is given, its SHA-256 digest match. download() opens and positions the file, then
 * the transport drives a Receiver, which writes the body and tells TrailingHash how far the file
 * has grown. TrailingHash reads the same file through its own descriptor on a second thread, and
 * checkFile() waits for its digest at the end. Receiver callbacks keep a DownloadFailure and
 * return false; download() throws it afterwards.
 */
#include "VelkCore/Features/Updates/VerifiedFileDownloader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkCore/Support/Text/WebAddress.hpp"

namespace velk {

namespace {

constexpr auto progressInterval = std::chrono::milliseconds(100);

std::string caseName(DownloadFailure::Case c, int status) {
    using Case = DownloadFailure::Case;
    switch (c) {
        case Case::serverRefused: return "The server refused the download (status " + NumberText::integer(status) + ").";
        case Case::notOffered: return "The download address is not allowed.";
        case Case::offline: return "The server could not be reached.";
        case Case::sizeMismatch: return "The download was not the expected size.";
        case Case::checksumMismatch: return "The download did not match its checksum.";
        case Case::cannotWrite: return "The downloaded file could not be written.";
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// The largest single read, and also how many new bytes must wait before the hashing thread goes on
// during a transfer.
constexpr std::size_t hashChunkBytes = 1 << 20;

// Hashes the file on a thread of its own while the transfer writes it,
// reading from the file a little behind the writer, so the digest is ready
// soon after the last byte arrives instead of a whole second pass later. It
// hashes what the file holds, exactly as a pass after the transfer would.
class TrailingHash {
public:
    // `available`: the bytes already in the file (a resumed download's).
    TrailingHash(const std::filesystem::path& file, std::int64_t available, const CancelToken* cancel)
        : cancel_(cancel), available_(available) {
        do {
            fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR);
        // A failed open does not throw here. No thread starts, written() and restart() then only
        // change counters, and finish() reports the failure at once.
        if (fd_ < 0) {
            outcome_ = Outcome::failed;
            return;
        }
        // The destructor does not run when a constructor throws, so the descriptor has to be
        // closed here.
        try {
            thread_ = std::thread([this] { run(); });
        } catch (...) {
            ::close(fd_);
            throw;
        }
    }
    ~TrailingHash() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        // Joined before the descriptor is closed, since the thread may still be in a read; the
        // wait is at most about one chunk of work.
        if (thread_.joinable()) thread_.join();
        if (fd_ >= 0) ::close(fd_);
    }
    TrailingHash(const TrailingHash&) = delete;
    TrailingHash& operator=(const TrailingHash&) = delete;

    // Bytes [0, end) are in the file. The hashing thread is woken once a
    // whole chunk waits: a transfer arrives in pieces of a few kilobytes, and
    // a wake-up for each would cost more than the hashing.
    void written(std::int64_t end) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            available_ = end;
            // From woken_ 0, a piece ending at 1,000,000 wakes nobody, one ending at 1,050,000
            // does, and the next wake-up comes at 2,098,576 or later.
            wake = available_ - woken_ >= static_cast<std::int64_t>(hashChunkBytes);
            if (wake) woken_ = available_;
        }
        if (wake) changed_.notify_all();
    }
    // The file is about to be emptied and written again from byte 0.
    void restart() {
        {
            std::lock_guard lock(mutex_);
            // The new generation tells the hashing thread to drop its digest state and start at
            // byte 0, even if the file has grown past the old position by the time it looks.
            ++generation_;
            available_ = 0;
            woken_ = 0;
        }
        changed_.notify_all();
    }
    // The digest of the file's first `size` bytes; throws CancellationError,
    // or checksumMismatch when the file could not be read.
    std::string finish(std::int64_t size) {
        std::unique_lock lock(mutex_);
        available_ = size;
        // Lifts the whole-chunk condition, so the last, shorter piece is hashed too. The wait
        // releases the mutex, which the hashing thread needs to store its outcome.
        ending_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return outcome_ != Outcome::running; });
        if (outcome_ == Outcome::cancelled) throw CancellationError();
        if (outcome_ == Outcome::failed) throw DownloadFailure(DownloadFailure::Case::checksumMismatch);
        return digest_;
    }

private:
    enum class Outcome { running, done, failed, cancelled };

    void end(Outcome outcome, std::string digest = {}) {
        {
            std::lock_guard lock(mutex_);
            outcome_ = outcome;
            digest_ = std::move(digest);
        }
        changed_.notify_all();
    }

    // The thread's loop: wait for enough bytes, read one chunk without holding the mutex, hash it,
    // repeat. Hashing starts at byte 0 even for a resumed download, because the digest covers the
    // whole file. For 2.5 MiB it takes two full chunks while the transfer runs and the last half
    // MiB once finish() is called.
    void run() {
        std::vector<std::uint8_t> buffer(hashChunkBytes);
        auto hash = std::make_unique<Sha256>();
        std::int64_t hashed = 0;
        std::uint64_t generation = 0;
        while (true) {
            std::int64_t target = 0;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] {
                    return stopping_ || generation_ != generation || ending_ ||
                           available_ - hashed >= static_cast<std::int64_t>(hashChunkBytes);
                });
                // Tested before the other reasons to wake, so destruction never waits for the rest
                // of the file to be hashed.
                if (stopping_) return;
                if (generation_ != generation) {
                    generation = generation_;
                    hash = std::make_unique<Sha256>();
                    hashed = 0;
                    continue;
                }
                target = available_;
            }
            // Only possible after finish(), as the wait otherwise ends with at least a chunk to
            // read. An empty file gets the digest of no bytes.
            if (hashed >= target) {
                end(Outcome::done, hash->finishHex());
                return;
            }
            if (cancel_ && cancel_->isCancelled()) {
                end(Outcome::cancelled);
                return;
            }
            const auto count = static_cast<std::size_t>(std::min<std::int64_t>(target - hashed, hashChunkBytes));
            ssize_t got;
            do {
                got = ::pread(fd_, buffer.data(), count, hashed);
            } while (got < 0 && errno == EINTR);
            {
                // Bytes read across a restart belong to the emptied file.
                std::lock_guard lock(mutex_);
                // A restart just after this test does no harm: the chunk goes into the old digest
                // state, which the next round throws away.
                if (generation_ != generation) continue;
            }
            // End of file counts as a failure, because the bytes up to `target` were reported as
            // present.
            if (got <= 0) {
                end(Outcome::failed);
                return;
            }
            hash->update(buffer.data(), static_cast<std::size_t>(got));
            startWriteback(hashed, got);
            hashed += got;
        }
    }

    // Hands hashed bytes to the disk now, while the transfer goes on, so
    // the file is on disk soon after its last byte instead of a whole
    // write-out later (the disk keeps up with the line; the page cache would
    // otherwise hold it all until the end). Only a hint: a failure shows in
    // the final sync.
    void startWriteback(std::int64_t from, std::int64_t count) const {
        ::sync_file_range(fd_, from, count, SYNC_FILE_RANGE_WRITE);
    }

    int fd_ = -1;
    const CancelToken* cancel_;
    // Guards the counters, flags, outcome and digest below; fd_ and cancel_ do not change once the
    // thread runs.
    std::mutex mutex_;
    // Shared by the hashing thread, waiting for bytes, and finish(), waiting for the outcome,
    // hence notify_all everywhere.
    std::condition_variable changed_;
    std::int64_t available_;
    std::int64_t woken_ = 0;  // `available_` when the hashing thread was last woken
    std::uint64_t generation_ = 0;
    bool ending_ = false;
    bool stopping_ = false;
    Outcome outcome_ = Outcome::running;
    std::string digest_;
    std::thread thread_;
};

// Receives one transfer into the open file.
class Receiver final : public HTTPResponseHandler {
public:
    Receiver(int fd, std::int64_t total, std::int64_t offset, std::string original,
             const VerifiedFileDownloader& downloader, const VerifiedFileDownloader::Progress& progress,
             TrailingHash* hash)
        : fd_(fd),
          total_(total),
          written_(offset),
          original_(std::move(original)),
          downloader_(downloader),
          progress_(progress),
          hash_(hash) {}

    const std::optional<DownloadFailure>& failure() const { return failure_; }

    bool redirect(const std::string& location, int status) override {
        // A redirectAllowed callback replaces the built-in rule entirely; it does not add to it.
        const bool allowed = downloader_.redirectAllowed ? downloader_.redirectAllowed(original_, location)
                                                         : VerifiedFileDownloader::allowsRedirect(original_, location);
        if (allowed) return true;
        failure_ = DownloadFailure::serverRefused(status);
        return false;
    }

    bool response(int status, std::int64_t contentLength) override {
        // The server continues from the requested offset, so the bytes already held and their
        // hashing stay valid.
        if (status == 206) return true;
        if (status != 0 && status != 200) {
            failure_ = DownloadFailure::serverRefused(status);
            return false;
        }
        // Must come before the file is emptied. Otherwise the hashing thread could read at its old
        // position, get nothing, and end as failed while its generation still looked current.
        if (hash_) hash_->restart();
        // The server sends the whole file despite a resume, so the old bytes go and writing
        // returns to 0. With nothing written yet, the file is already empty and positioned.
        if (written_ >= 1 && (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0))
            failure_ = DownloadFailure(DownloadFailure::Case::cannotWrite);
        written_ = 0;
        // Refuses a body announced as too long before any of it is written. A smaller value passes
        // here and is settled by the size check at the end.
        if (contentLength > total_) failure_ = DownloadFailure(DownloadFailure::Case::sizeMismatch);
        return !failure_;
    }

    bool data(std::span<const std::uint8_t> bytes) override {
        std::size_t done = 0;
        while (done < bytes.size()) {
            // write() may take only part of the bytes, so the loop goes on from what was accepted.
            const ssize_t wrote = ::write(fd_, bytes.data() + done, bytes.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                failure_ = DownloadFailure(DownloadFailure::Case::cannotWrite);
                return false;
            }
            done += static_cast<std::size_t>(wrote);
        }
        written_ += static_cast<std::int64_t>(bytes.size());
        // With total_ 100 and 90 bytes held, a piece of 20 gives 110 and stops the transfer.
        if (written_ > total_) {
            failure_ = DownloadFailure(DownloadFailure::Case::sizeMismatch);
            return false;
        }
        // Told only after the write, so the hashing thread never looks for bytes that are not
        // there yet.
        if (hash_) hash_->written(written_);
        const auto now = std::chrono::steady_clock::now();
        // Reports the first piece, then at most one piece per interval, and always the one that
        // completes the file.
        if (!lastReport_ || now - *lastReport_ > progressInterval || written_ == total_) {
            lastReport_ = now;
            if (progress_) progress_(written_);
        }
        return true;
    }

private:
    int fd_;
    std::int64_t total_;
    std::int64_t written_;
    std::string original_;
    const VerifiedFileDownloader& downloader_;
    const VerifiedFileDownloader::Progress& progress_;
    TrailingHash* hash_;
    // Why a callback returned false; download() prefers it to the transport's own error.
    std::optional<DownloadFailure> failure_;
    std::optional<std::chrono::steady_clock::time_point> lastReport_;
};

struct FileCloser {
    int fd;
    ~FileCloser() { ::close(fd); }
};

void syncData(int fd) {
    int synced;
    do {
        synced = ::fdatasync(fd);
    } while (synced != 0 && errno == EINTR);
    // Only an interrupted call is repeated; any other error means the data may not be on disk.
    if (synced != 0) throw DownloadFailure(DownloadFailure::Case::cannotWrite);
}

void checkFile(int fd, std::int64_t size, const std::optional<std::string>& sha256, TrailingHash* hash, bool syncs) {
    struct stat facts{};
    const std::int64_t actual = ::fstat(fd, &facts) == 0 ? facts.st_size : -1;
    // The size comes first, so a short file is reported as such and not as a checksum failure. A
    // failed fstat gives -1, which matches no real size.
    if (actual != size) throw DownloadFailure(DownloadFailure::Case::sizeMismatch);
    // finish() blocks until the hashing thread has caught up. `hash` must not be null when
    // `sha256` is set; download() creates both together.
    if (sha256 && hash->finish(size) != UnicodeText::lowercased(*sha256))
        throw DownloadFailure(DownloadFailure::Case::checksumMismatch);
    // What is handed on is placed or unpacked next: it must survive a power
    // cut that the placement after it survives.
    if (syncs) {
        syncData(fd);
    } else {
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    }
}

}  // namespace

DownloadFailure::DownloadFailure(Case c, int status) : Error(caseName(c, status)), case_(c), status_(status) {}
DownloadFailure::DownloadFailure(Case c) : DownloadFailure(c, 0) {}
DownloadFailure DownloadFailure::serverRefused(int status) { return DownloadFailure(Case::serverRefused, status); }

// Waits until the data of each listed file is on disk, stopping with cannotWrite at the first that
// fails. It suits files downloaded with `syncs` off, for which checkFile() only starts the
// write-out. A read-only descriptor is enough for the sync.
void VerifiedFileDownloader::syncToDisk(const std::vector<std::filesystem::path>& files) {
    for (const auto& file : files) {
        int fd;
        do {
            fd = ::open(filesystemPath(file).c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) throw DownloadFailure(DownloadFailure::Case::cannotWrite);
        const FileCloser closer{fd};
        syncData(fd);
    }
}

bool VerifiedFileDownloader::isAllowed(std::string_view url, bool allowLocal) {
    return WebAddress::isAllowed(url, allowLocal);
}

bool VerifiedFileDownloader::allowsRedirect(std::string_view original, std::string_view location) {
    const auto from = WebAddress::parse(original);
    const auto to = WebAddress::parse(location);
    // The scheme of the original does not matter, only that the target is https on the same host.
    return from && to && to->scheme == "https" && to->host() == from->host();
}

void VerifiedFileDownloader::download(const std::string& url, const std::filesystem::path& destination,
                                      std::int64_t resumingFrom, const Progress& progress,
                                      const CancelToken* cancel) const {
    if (!isAllowed(url, allowLocal)) throw DownloadFailure(DownloadFailure::Case::notOffered);
    const std::filesystem::path file = filesystemPath(destination);
    int fd;
    do {
        fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) throw DownloadFailure(DownloadFailure::Case::cannotWrite);
    const FileCloser closer{fd};
    // Cuts off anything after the resume point. A shorter file would be filled up with zero bytes,
    // so `resumingFrom` must not exceed what the file really holds.
    if (::ftruncate(fd, resumingFrom) != 0 || ::lseek(fd, resumingFrom, SEEK_SET) != resumingFrom)
        throw DownloadFailure(DownloadFailure::Case::cannotWrite);

    std::optional<TrailingHash> hash;
    // Created after the file exists, since it opens it by path. On every way out, its destructor
    // stops and joins the thread.
    if (sha256) hash.emplace(file, resumingFrom, cancel);
    TrailingHash* hashing = hash ? &*hash : nullptr;

    // A file already complete skips the request and is only checked. Resuming at 120 with size 100
    // also skips it, and then fails as sizeMismatch.
    if (resumingFrom < size) {
        HTTPRequest request;
        request.url = url;
        request.idleTimeout = idleTimeout;
        if (userAgent) request.headers.emplace_back("User-Agent", *userAgent);
        if (resumingFrom > 0) request.headers.emplace_back("Range", "bytes=" + NumberText::integer(resumingFrom) + "-");
        Receiver receiver(fd, size, resumingFrom, url, *this, progress, hashing);
        HTTPTransport& http = transport ? *transport : HTTPTransport::live();
        try {
            http.perform(request, receiver, cancel);
        } catch (const TransportFailure&) {
            // A callback that stopped the transfer knows the real reason, so its failure goes
            // before the transport's. The same holds for the cancellation below and for a normal
            // return.
            if (receiver.failure()) throw *receiver.failure();
            throw DownloadFailure(DownloadFailure::Case::offline);
        } catch (const CancellationError&) {
            if (receiver.failure()) throw *receiver.failure();
            throw;
        }
        if (receiver.failure()) throw *receiver.failure();
    }
    checkCancelled(cancel);
    checkFile(fd, size, sha256, hashing, syncs);
}

}  // namespace velk
