#include "VelkCore/Features/Updates/SlicedDownload.hpp"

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

namespace velk::SlicedDownload {

namespace {

constexpr const char* inOrderAttribute = "user.tessmere.bytes-in-order";
constexpr auto progressInterval = std::chrono::milliseconds(100);

bool keepInOrder(int fd, std::int64_t bytes) {
    const std::string text = NumberText::integer(bytes);
    return ::fsetxattr(fd, inOrderAttribute, text.data(), text.size(), 0) == 0;
}

// What the slices share: which is next, how far the file holds bytes in
// order, and how the download ended.
struct Slices {
    std::int64_t from;
    std::int64_t size;
    std::int64_t sliceBytes;
    int fd;
    TrailingHash* hash;

    std::mutex lock;
    std::condition_variable changed;
    std::int64_t next;
    std::int64_t head;     // start of the first unfinished slice
    std::int64_t inOrder;  // bytes from 0 that are in the file
    std::map<std::int64_t, std::int64_t> reached;  // slice start -> end of its bytes so far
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

    Slices(int fd, std::int64_t from, std::int64_t size, std::int64_t sliceBytes, TrailingHash* hash)
        : from(from), size(size), sliceBytes(sliceBytes), fd(fd), hash(hash), next(from), head(from), inOrder(from) {}

    std::int64_t sliceEnd(std::int64_t start) const { return std::min(size, start + sliceBytes); }

    std::optional<std::int64_t> take() {
        std::lock_guard guard(lock);
        if (stop.isCancelled() || offline || next >= size) return std::nullopt;
        const std::int64_t start = next;
        next = sliceEnd(start);
        return start;
    }

    // A slice's bytes reach `end`; the bytes in order grow when it is the
    // first unfinished one.
    void progressed(std::int64_t start, std::int64_t end) {
        std::lock_guard guard(lock);
        reached[start] = end;
        const std::int64_t headBefore = head;
        for (auto it = reached.find(head); it != reached.end(); it = reached.find(head)) {
            inOrder = it->second;
            if (it->second < sliceEnd(head)) break;
            head = it->second;
            reached.erase(it);
        }
        if (hash) hash->written(inOrder, from + received.load(std::memory_order_relaxed));
        // Kept with the file at each finished slice: a killed process
        // resumes from here.
        if (head != headBefore) keepInOrder(fd, inOrder);
    }

    void failed(std::optional<DownloadFailure> f, bool brokeOff, bool refused) {
        {
            std::lock_guard guard(lock);
            if (f && !failure) failure = std::move(f);
            offline = offline || brokeOff;
            rangesRefused = rangesRefused || refused;
            // A broken connection hands out no more slices, but the slices
            // under way finish: the bytes in order then grow past the break's
            // slice, so a resume goes on from the furthest byte it can,
            // whichever connection was first to get going.
            if (brokeOff && !f && !refused) return;
        }
        stop.cancel();
    }
};

// One slice's response: exactly its bytes, at their place in the file.
class SliceReceiver final : public HTTPResponseHandler {
public:
    SliceReceiver(Slices& slices, std::int64_t start, std::string original, const VerifiedFileDownloader& downloader,
                  const CancelToken* cancel)
        : slices_(slices),
          start_(start),
          length_(slices.sliceEnd(start) - start),
          original_(std::move(original)),
          downloader_(downloader),
          cancel_(cancel) {}

    std::int64_t got() const { return got_; }
    // The bytes since the last report, at the end of the slice's request
    // (a broken first slice's bytes still count for the resume).
    void reportRest() {
        if (got_ > told_) slices_.progressed(start_, start_ + got_);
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
        const std::lock_guard oneWriter(slices_.writing);
        while (done < bytes.size()) {
            const ssize_t wrote = ::pwrite(slices_.fd, bytes.data() + done, bytes.size() - done, start_ + got_);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) {
                failure_ = DownloadFailure(DownloadFailure::Case::cannotWrite);
                return false;
            }
            done += static_cast<std::size_t>(wrote);
            got_ += wrote;
        }
        slices_.received.fetch_add(static_cast<std::int64_t>(bytes.size()), std::memory_order_relaxed);
        if (got_ - told_ >= TrailingHash::chunkBytes || got_ == length_) {
            // The write-out of a slice ahead of the bytes in order starts
            // now, not when the hash reaches it.
            ::sync_file_range(slices_.fd, start_ + told_, got_ - told_, SYNC_FILE_RANGE_WRITE);
            told_ = got_;
            slices_.progressed(start_, start_ + got_);
        }
        return true;
    }

private:
    Slices& slices_;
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

void fetchSlices(Slices& slices, HTTPTransport& transport, const std::string& url,
                 const VerifiedFileDownloader& downloader, const CancelToken* cancel) {
    while (const auto start = slices.take()) {
        const std::int64_t end = slices.sliceEnd(*start);
        HTTPRequest request;
        request.url = url;
        request.idleTimeout = downloader.idleTimeout;
        if (downloader.userAgent) request.headers.emplace_back("User-Agent", *downloader.userAgent);
        // The last slice asks for the rest, so a file over its size shows.
        std::string range = "bytes=" + NumberText::integer(*start) + "-";
        if (end < slices.size) range += NumberText::integer(end - 1);
        request.headers.emplace_back("Range", range);
        SliceReceiver receiver(slices, *start, url, downloader, cancel);
        bool brokeOff = false;
        try {
            transport.perform(request, receiver, &slices.stop);
        } catch (const TransportFailure&) {
            brokeOff = true;
        } catch (const CancellationError&) {
            receiver.reportRest();
            return;  // stopped by a sibling's failure or the user's cancel
        }
        receiver.reportRest();
        if (receiver.failure() || receiver.rangesRefused() || brokeOff) {
            slices.failed(receiver.failure(), brokeOff, receiver.rangesRefused());
            return;
        }
        if (cancel && cancel->isCancelled()) {
            slices.stop.cancel();
            return;
        }
        if (receiver.got() != end - *start) {
            slices.failed(DownloadFailure(DownloadFailure::Case::sizeMismatch), false, false);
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
    const std::int64_t most = downloader.sliceBytes;
    const int workers = static_cast<int>(std::min<std::int64_t>(downloader.connections, (rest + most - 1) / most));
    // Slices of one size, as many for each connection, so the connections
    // end together instead of one fetching the last slice alone.
    const std::int64_t rounds = (rest + workers * most - 1) / (workers * most);
    const std::int64_t sliceBytes = (rest + rounds * workers - 1) / (rounds * workers);
    Slices slices(fd, from, downloader.size, sliceBytes, hash);
    // A kept connection for each thread, made here and used by it alone.
    // New ones all: the caller's, reused, once held the first slice back
    // for the whole download.
    std::vector<std::unique_ptr<HTTPTransport>> connections;
    for (int i = 0; i < workers; ++i) connections.push_back(transport.keepingConnections());
    std::vector<std::thread> threads;
    slices.running = workers;
    auto work = [&](HTTPTransport& connection) {
        try {
            fetchSlices(slices, connection, url, downloader, cancel);
        } catch (const std::exception&) {
            slices.failed(DownloadFailure(DownloadFailure::Case::cannotWrite), false, false);
        }
        {
            std::lock_guard guard(slices.lock);
            --slices.running;
        }
        slices.changed.notify_all();
    };
    try {
        for (int i = 0; i < workers; ++i) threads.emplace_back(work, std::ref(*connections[static_cast<std::size_t>(i)]));
    } catch (...) {
        slices.stop.cancel();
        for (auto& t : threads) t.join();
        cutTo(fd, slices.inOrder);
        throw;
    }
    // Progress and the user's cancel are answered on the caller's thread, as
    // with one stream.
    std::int64_t reported = -1;
    {
        std::unique_lock guard(slices.lock);
        while (slices.running > 0) {
            slices.changed.wait_for(guard, progressInterval, [&] { return slices.running == 0; });
            if (cancel && cancel->isCancelled()) slices.stop.cancel();
            const std::int64_t bytes = from + slices.received.load(std::memory_order_relaxed);
            if (progress && bytes != reported && slices.running > 0) {
                reported = bytes;
                guard.unlock();
                progress(bytes);
                guard.lock();
            }
        }
    }
    for (auto& t : threads) t.join();
    if (slices.inOrder == downloader.size && !slices.failure) {
        forgetInOrder(fd);
        if (progress) progress(downloader.size);
        return std::nullopt;
    }
    cutTo(fd, slices.inOrder);
    if (slices.failure) throw *slices.failure;
    if (cancel && cancel->isCancelled()) throw CancellationError();
    if (slices.offline) throw DownloadFailure(DownloadFailure::Case::offline);
    return slices.inOrder;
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

}  // namespace velk::SlicedDownload
