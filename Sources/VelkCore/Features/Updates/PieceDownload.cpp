#include "VelkCore/Features/Updates/PieceDownload.hpp"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "VelkCore/Features/Updates/TrailingHash.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk::PieceDownload {

namespace {

constexpr const char* inOrderAttribute = "user.tessmere.bytes-in-order";
constexpr auto progressInterval = std::chrono::milliseconds(100);

bool keepInOrder(int fd, std::int64_t bytes) {
    const std::string text = NumberText::integer(bytes);
    return ::fsetxattr(fd, inOrderAttribute, text.data(), text.size(), 0) == 0;
}

// What the pieces share: which is next, how far the file holds bytes in
// order, and how the download ended.
struct Pieces {
    std::int64_t from;
    std::int64_t size;
    std::int64_t pieceBytes;
    int fd;
    TrailingHash* hash;

    std::mutex lock;
    std::condition_variable changed;
    std::int64_t next;
    std::int64_t head;     // start of the first unfinished piece
    std::int64_t inOrder;  // bytes from 0 that are in the file
    std::map<std::int64_t, std::int64_t> reached;  // piece start -> end of its bytes so far
    std::atomic<std::int64_t> received{0};
    // One write into the file at a time: writers of one file queue for its
    // inode lock, and the kernel's waiters spin on it while the holder runs,
    // a third of the receiving threads' time with three of them on two
    // cores. Ours sleep instead.
    std::mutex writing;
    std::optional<DownloadFailure> failure;
    bool offline = false;
    bool rangesRefused = false;
    int running = 0;
    CancelToken stop;

    Pieces(int fd, std::int64_t from, std::int64_t size, std::int64_t pieceBytes, TrailingHash* hash)
        : from(from), size(size), pieceBytes(pieceBytes), fd(fd), hash(hash), next(from), head(from), inOrder(from) {}

    std::int64_t pieceEnd(std::int64_t start) const { return std::min(size, start + pieceBytes); }

    std::optional<std::int64_t> take() {
        std::lock_guard guard(lock);
        if (stop.isCancelled() || offline || next >= size) return std::nullopt;
        const std::int64_t start = next;
        next = pieceEnd(start);
        return start;
    }

    // A piece's bytes reach `end`; the bytes in order grow when it is the
    // first unfinished one.
    void progressed(std::int64_t start, std::int64_t end) {
        std::lock_guard guard(lock);
        reached[start] = end;
        const std::int64_t headBefore = head;
        for (auto it = reached.find(head); it != reached.end(); it = reached.find(head)) {
            inOrder = it->second;
            if (it->second < pieceEnd(head)) break;
            head = it->second;
            reached.erase(it);
        }
        if (hash) hash->written(inOrder, from + received.load(std::memory_order_relaxed));
        // Kept with the file at each finished piece: a killed process
        // resumes from here.
        if (head != headBefore) keepInOrder(fd, inOrder);
    }

    void failed(std::optional<DownloadFailure> f, bool brokeOff, bool refused) {
        {
            std::lock_guard guard(lock);
            if (f && !failure) failure = std::move(f);
            offline = offline || brokeOff;
            rangesRefused = rangesRefused || refused;
            // A broken connection hands out no more pieces, but the pieces
            // under way finish: the bytes in order then grow past the break's
            // piece, so a resume goes on from the furthest byte it can,
            // whichever connection was first to get going.
            if (brokeOff && !f && !refused) return;
        }
        stop.cancel();
    }
};

// One piece's response: exactly its bytes, at their place in the file.
class PieceReceiver final : public HTTPResponseHandler {
public:
    PieceReceiver(Pieces& pieces, std::int64_t start, std::string original, const VerifiedFileDownloader& downloader,
                  const CancelToken* cancel)
        : pieces_(pieces),
          start_(start),
          length_(pieces.pieceEnd(start) - start),
          original_(std::move(original)),
          downloader_(downloader),
          cancel_(cancel) {}

    std::int64_t got() const { return got_; }
    // The bytes since the last report, at the end of the piece's request
    // (a broken first piece's bytes still count for the resume).
    void reportRest() {
        if (got_ > told_) pieces_.progressed(start_, start_ + got_);
        told_ = got_;
    }
    const std::optional<DownloadFailure>& failure() const { return failure_; }
    bool rangesRefused() const { return rangesRefused_; }

    bool redirect(const std::string& location, int status) override {
        if (downloader_.redirectIsAllowed(original_, location)) return true;
        failure_ = DownloadFailure::serverRefused(status);
        return false;
    }

    bool response(int status, std::int64_t contentLength) override {
        if (status == 200 || status == 0) {
            rangesRefused_ = true;
        } else if (status == 416) {
            // A range inside the pinned size: the file is shorter.
            failure_ = DownloadFailure(DownloadFailure::Case::sizeMismatch);
        } else if (status != 206) {
            failure_ = DownloadFailure::serverRefused(status);
        } else if (contentLength > length_) {
            failure_ = DownloadFailure(DownloadFailure::Case::sizeMismatch);
        }
        return !failure_ && !rangesRefused_;
    }

    bool data(std::span<const std::uint8_t> bytes) override {
        if (cancel_ && cancel_->isCancelled()) return false;
        if (got_ + static_cast<std::int64_t>(bytes.size()) > length_) {
            failure_ = DownloadFailure(DownloadFailure::Case::sizeMismatch);
            return false;
        }
        std::size_t done = 0;
        const std::lock_guard oneWriter(pieces_.writing);
        while (done < bytes.size()) {
            const ssize_t wrote = ::pwrite(pieces_.fd, bytes.data() + done, bytes.size() - done, start_ + got_);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                failure_ = DownloadFailure(DownloadFailure::Case::cannotWrite);
                return false;
            }
            done += static_cast<std::size_t>(wrote);
            got_ += wrote;
        }
        pieces_.received.fetch_add(static_cast<std::int64_t>(bytes.size()), std::memory_order_relaxed);
        if (got_ - told_ >= TrailingHash::chunkBytes || got_ == length_) {
            // The write-out of a piece ahead of the bytes in order starts
            // now, not when the hash reaches it.
            ::sync_file_range(pieces_.fd, start_ + told_, got_ - told_, SYNC_FILE_RANGE_WRITE);
            told_ = got_;
            pieces_.progressed(start_, start_ + got_);
        }
        return true;
    }

private:
    Pieces& pieces_;
    std::int64_t start_;
    std::int64_t length_;
    std::string original_;
    const VerifiedFileDownloader& downloader_;
    const CancelToken* cancel_;
    std::int64_t got_ = 0;
    std::int64_t told_ = 0;
    std::optional<DownloadFailure> failure_;
    bool rangesRefused_ = false;
};

void fetchPieces(Pieces& pieces, HTTPTransport& transport, const std::string& url,
                 const VerifiedFileDownloader& downloader, const CancelToken* cancel) {
    while (const auto start = pieces.take()) {
        const std::int64_t end = pieces.pieceEnd(*start);
        HTTPRequest request;
        request.url = url;
        request.idleTimeout = downloader.idleTimeout;
        if (downloader.userAgent) request.headers.emplace_back("User-Agent", *downloader.userAgent);
        // The last piece asks for the rest, so a file over its size shows.
        std::string range = "bytes=" + NumberText::integer(*start) + "-";
        if (end < pieces.size) range += NumberText::integer(end - 1);
        request.headers.emplace_back("Range", range);
        PieceReceiver receiver(pieces, *start, url, downloader, cancel);
        bool brokeOff = false;
        try {
            transport.perform(request, receiver, &pieces.stop);
        } catch (const TransportFailure&) {
            brokeOff = true;
        } catch (const CancellationError&) {
            receiver.reportRest();
            return;  // stopped by a sibling's failure or the user's cancel
        }
        receiver.reportRest();
        if (receiver.failure() || receiver.rangesRefused() || brokeOff) {
            pieces.failed(receiver.failure(), brokeOff, receiver.rangesRefused());
            return;
        }
        if (cancel && cancel->isCancelled()) {
            pieces.stop.cancel();
            return;
        }
        if (receiver.got() != end - *start) {
            pieces.failed(DownloadFailure(DownloadFailure::Case::sizeMismatch), false, false);
            return;
        }
    }
}

void cutTo(int fd, std::int64_t bytes) {
    if (::ftruncate(fd, bytes) != 0) throw DownloadFailure(DownloadFailure::Case::cannotWrite);
    forgetInOrder(fd);
}

}  // namespace

std::optional<std::int64_t> fetch(int fd, const std::string& url, std::int64_t from,
                                  const VerifiedFileDownloader& downloader, HTTPTransport& transport,
                                  TrailingHash* hash, const VerifiedFileDownloader::Progress& progress,
                                  const CancelToken* cancel) {
    // A file system without extended attributes could not resume a killed
    // download: one stream there.
    if (!keepInOrder(fd, from)) return from;
    const std::int64_t rest = downloader.size - from;
    const std::int64_t most = downloader.pieceBytes;
    const int workers = static_cast<int>(std::min<std::int64_t>(downloader.connections, (rest + most - 1) / most));
    // Pieces of one size, as many for each connection, so the connections
    // end together instead of one fetching the last piece alone.
    const std::int64_t rounds = (rest + workers * most - 1) / (workers * most);
    const std::int64_t pieceBytes = (rest + rounds * workers - 1) / (rounds * workers);
    Pieces pieces(fd, from, downloader.size, pieceBytes, hash);
    // A kept connection for each thread, made here and used by it alone.
    // New ones all: the caller's, reused, once held the first piece back
    // for the whole download.
    std::vector<std::unique_ptr<HTTPTransport>> connections;
    for (int i = 0; i < workers; ++i) connections.push_back(transport.keepingConnections());
    std::vector<std::thread> threads;
    pieces.running = workers;
    auto work = [&](HTTPTransport& connection) {
        try {
            fetchPieces(pieces, connection, url, downloader, cancel);
        } catch (const std::exception&) {
            pieces.failed(DownloadFailure(DownloadFailure::Case::cannotWrite), false, false);
        }
        {
            std::lock_guard guard(pieces.lock);
            --pieces.running;
        }
        pieces.changed.notify_all();
    };
    try {
        for (int i = 0; i < workers; ++i) threads.emplace_back(work, std::ref(*connections[static_cast<std::size_t>(i)]));
    } catch (...) {
        pieces.stop.cancel();
        for (auto& t : threads) t.join();
        cutTo(fd, pieces.inOrder);
        throw;
    }
    // Progress and the user's cancel are answered on the caller's thread, as
    // with one stream.
    std::int64_t reported = -1;
    {
        std::unique_lock guard(pieces.lock);
        while (pieces.running > 0) {
            pieces.changed.wait_for(guard, progressInterval, [&] { return pieces.running == 0; });
            if (cancel && cancel->isCancelled()) pieces.stop.cancel();
            const std::int64_t bytes = from + pieces.received.load(std::memory_order_relaxed);
            if (progress && bytes != reported && pieces.running > 0) {
                reported = bytes;
                guard.unlock();
                progress(bytes);
                guard.lock();
            }
        }
    }
    for (auto& t : threads) t.join();
    if (pieces.inOrder == downloader.size && !pieces.failure) {
        forgetInOrder(fd);
        if (progress) progress(downloader.size);
        return std::nullopt;
    }
    cutTo(fd, pieces.inOrder);
    if (pieces.failure) throw *pieces.failure;
    if (cancel && cancel->isCancelled()) throw CancellationError();
    if (pieces.offline) throw DownloadFailure(DownloadFailure::Case::offline);
    return pieces.inOrder;
}

std::optional<std::int64_t> keptInOrder(const std::filesystem::path& file) {
    char text[24];
    const ssize_t length = ::getxattr(filesystemPath(file).c_str(), inOrderAttribute, text, sizeof text);
    if (length <= 0) return std::nullopt;
    std::int64_t bytes = 0;
    const auto [end, error] = std::from_chars(text, text + length, bytes);
    // Unreadable: nothing of the file is trusted.
    if (error != std::errc() || end != text + length || bytes < 0) return 0;
    return bytes;
}

void forgetInOrder(int fd) { ::fremovexattr(fd, inOrderAttribute); }

}  // namespace velk::PieceDownload
