#include "VelkCore/Support/Network/SlicedDownload.hpp"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Network/TrailingHash.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk::SlicedDownload {

namespace {

constexpr const char* inOrderAttribute = "user.tessmere.bytes-in-order";
constexpr auto progressInterval = std::chrono::milliseconds(100);
// A slice's request is sent again, on a connection of its own, when its
// answer is this many times later than the download's quickest answer and
// at least `leastPatience` late: the hub's servers now and then keep one
// range request waiting for seconds while the same request sent again is
// answered at once. The first answer takes the slice; the other request
// is stopped.
constexpr int patienceFactor = 4;
constexpr auto leastPatience = std::chrono::milliseconds(250);
// The last round of slices holds this share of the bytes at most, and each
// of its slices this share of the largest slice at most (below).
constexpr std::int64_t lastRoundShare = 8;
constexpr std::int64_t lastSliceShare = 4;

using Clock = std::chrono::steady_clock;

bool keepInOrder(int fd, std::int64_t bytes) {
    const std::string text = NumberText::integer(bytes);
    return ::fsetxattr(fd, inOrderAttribute, text.data(), text.size(), 0) == 0;
}

// Where each slice of bytes [from, size) ends, none over `most` bytes.
// Slices of one size, as many for each connection, so the connections end
// together instead of one fetching the last slice alone; each costs a
// request, and so a wait for its first byte. When there is more than one
// round of them, a last round of smaller ones follows: the digest follows
// the bytes in order only, so what the last round's later slices hold is
// still to be read when the last byte arrives.
std::vector<std::int64_t> sliceEnds(std::int64_t from, std::int64_t size, int workers, std::int64_t most) {
    std::vector<std::int64_t> ends;
    // `bytes` from `start` in `count` slices of one size (to a byte).
    auto split = [&](std::int64_t start, std::int64_t bytes, std::int64_t count) {
        for (std::int64_t i = 1; i <= count; ++i) {
            const std::int64_t end = start + bytes * i / count;
            if (ends.empty() ? end > from : end > ends.back()) ends.push_back(end);
        }
    };
    const std::int64_t rest = size - from;
    const std::int64_t tailSlice =
        rest > workers * most ? std::min(most / lastSliceShare, rest / (workers * lastRoundShare)) : 0;
    const std::int64_t bulk = rest - tailSlice * workers;
    split(from, bulk, workers * ((bulk + workers * most - 1) / (workers * most)));
    if (tailSlice > 0) split(from + bulk, tailSlice * workers, workers);
    return ends;
}

// One request for a slice; a late one may have a second beside it.
struct Attempt {
    std::int64_t start;
    Clock::time_point began = Clock::now();
    // Stops this request alone (the other one answered first) or, with the
    // others, the whole download.
    CancelToken cancel;
    bool answered = false;

    explicit Attempt(std::int64_t start) : start(start) {}
};

// What the slices share: which is next, how far the file holds bytes in
// order, the requests under way, and how the download ended.
struct Slices {
    std::int64_t from;
    std::int64_t size;
    std::vector<std::int64_t> ends;  // where each slice ends, in order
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
    // cores. Ours sleep instead, and write a chunk at a time: a wait for
    // each piece the connection hands over (8 KiB) put the receiving
    // threads to sleep more than half of the download.
    std::mutex writing;
    std::optional<DownloadFailure> failure;
    bool offline = false;
    // Why a connection broke off when the server was reached but its answer
    // was faulty (the first such), not because it could not be reached.
    std::optional<AnswerFault> answerFault;
    bool rangesRefused = false;
    int running = 0;  // threads not yet ended
    int working = 0;  // threads taking slices
    int connections = 0;
    CancelToken stop;
    std::list<Attempt> asking;          // requests not yet ended
    std::set<std::int64_t> answered;    // slices one request writes
    std::set<std::int64_t> askedAgain;  // slices sent a second request
    std::optional<Clock::duration> quickest;

    Slices(int fd, std::int64_t from, std::int64_t size, std::vector<std::int64_t> ends, TrailingHash* hash)
        : from(from), size(size), ends(std::move(ends)), fd(fd), hash(hash), next(from), head(from), inOrder(from) {}

    std::int64_t sliceEnd(std::int64_t start) const {
        const auto end = std::upper_bound(ends.begin(), ends.end(), start);
        return end == ends.end() ? size : *end;
    }

    // The next slice's request, or the second request of `again`;
    // nothing when no slice is left or the download stops.
    Attempt* take(std::optional<std::int64_t> again = std::nullopt) {
        std::lock_guard guard(lock);
        if (stop.isCancelled() || offline) return nullptr;
        // Answered meanwhile: the thread goes on with the next slice.
        if (again && !answered.contains(*again)) return &asking.emplace_back(*again);
        if (next >= size) return nullptr;
        const std::int64_t start = next;
        next = sliceEnd(start);
        return &asking.emplace_back(start);
    }

    // The first answer for a slice takes it and stops the other request.
    bool answer(Attempt& attempt) {
        std::lock_guard guard(lock);
        if (!answered.insert(attempt.start).second) return false;
        attempt.answered = true;
        const auto took = Clock::now() - attempt.began;
        if (!quickest || took < *quickest) quickest = took;
        for (auto& other : asking)
            if (&other != &attempt && other.start == attempt.start) other.cancel.cancel();
        return true;
    }

    // The request ended; true when another request answered for its slice.
    bool ended(Attempt& attempt) {
        std::lock_guard guard(lock);
        const bool lost = !attempt.answered && answered.contains(attempt.start);
        asking.remove_if([&](const Attempt& a) { return &a == &attempt; });
        return lost;
    }

    // A thread whose request lost ends when the others are enough.
    bool surplus() {
        std::lock_guard guard(lock);
        if (working <= connections) return false;
        --working;
        return true;
    }
    void stopsWorking() {
        std::lock_guard guard(lock);
        --working;
    }

    // A slice whose one request waits far longer for its answer than the
    // quickest did; it counts as asked again.
    std::optional<std::int64_t> late() {
        std::lock_guard guard(lock);
        if (stop.isCancelled() || offline || !quickest || running >= 2 * connections) return std::nullopt;
        const auto patience = std::max<Clock::duration>(leastPatience, patienceFactor * *quickest);
        const auto now = Clock::now();
        for (const auto& a : asking) {
            if (a.answered || answered.contains(a.start) || askedAgain.contains(a.start)) continue;
            if (now - a.began < patience) continue;
            askedAgain.insert(a.start);
            ++running;
            ++working;
            return a.start;
        }
        return std::nullopt;
    }

    void halt() {
        std::lock_guard guard(lock);
        stop.cancel();
        for (auto& a : asking) a.cancel.cancel();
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

    void failed(std::optional<DownloadFailure> f, bool brokeOff, bool refused,
                std::optional<AnswerFault> badAnswer = std::nullopt) {
        {
            std::lock_guard guard(lock);
            if (f && !failure) failure = std::move(f);
            offline = offline || brokeOff;
            if (badAnswer && !answerFault) answerFault = badAnswer;
            rangesRefused = rangesRefused || refused;
            // A broken connection hands out no more slices, but the slices
            // under way finish: the bytes in order then grow past the break's
            // slice, so a resume goes on from the furthest byte it can,
            // whichever connection was first to get going.
            if (brokeOff && !f && !refused) return;
        }
        halt();
    }
};

// One slice's response: exactly its bytes, at their place in the file.
class SliceReceiver final : public HTTPResponseHandler {
public:
    SliceReceiver(Slices& slices, Attempt& attempt, std::string original, const SliceTerms& terms,
                  const CancelToken* cancel)
        : slices_(slices),
          attempt_(attempt),
          start_(attempt.start),
          length_(slices.sliceEnd(attempt.start) - attempt.start),
          original_(std::move(original)),
          terms_(terms),
          cancel_(cancel) {}

    std::int64_t got() const { return got_; }
    // The bytes held back, at the end of the slice's request (a broken
    // first slice's bytes still count for the resume).
    void reportRest() { flush(); }
    const std::optional<DownloadFailure>& failure() const { return failure_; }
    bool rangesRefused() const { return rangesRefused_; }

    bool redirect(const std::string& location, int status) override {
        if (++redirects_ <= terms_.mostRedirects && terms_.redirectAllowed && terms_.redirectAllowed(original_, location))
            return true;
        failure_ = DownloadFailure::redirectRefused(status);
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
        // Only the first answer for the slice writes it.
        return !failure_ && !rangesRefused_ && slices_.answer(attempt_);
    }

    bool data(std::span<const std::uint8_t> bytes) override {
        if (cancel_ && cancel_->isCancelled()) return false;
        if (got_ + static_cast<std::int64_t>(bytes.size()) > length_) {
            failure_ = DownloadFailure(DownloadFailure::Case::sizeMismatch);
            return false;
        }
        if (pending_.capacity() == 0) pending_.reserve(2 * TrailingHash::chunkBytes);
        pending_.insert(pending_.end(), bytes.begin(), bytes.end());
        got_ += static_cast<std::int64_t>(bytes.size());
        if (got_ - told_ >= TrailingHash::chunkBytes || got_ == length_) return flush();
        return true;
    }

private:
    // Writes the bytes held back at their place, starts their write-out
    // (a slice ahead of the bytes in order goes to the disk now, not when
    // the hash reaches it) and reports them.
    bool flush() {
        if (pending_.empty()) return true;
        std::size_t done = 0;
        {
            const std::lock_guard oneWriter(slices_.writing);
            while (done < pending_.size()) {
                const ssize_t wrote =
                    ::pwrite(slices_.fd, pending_.data() + done, pending_.size() - done, start_ + told_ + done);
                if (wrote < 0 && errno == EINTR) continue;
                if (wrote <= 0) {
                    failure_ = DownloadFailure(DownloadFailure::Case::cannotWrite);
                    pending_.clear();
                    got_ = told_;
                    return false;
                }
                done += static_cast<std::size_t>(wrote);
            }
        }
        ::sync_file_range(slices_.fd, start_ + told_, static_cast<std::int64_t>(done), SYNC_FILE_RANGE_WRITE);
        told_ += static_cast<std::int64_t>(done);
        pending_.clear();
        slices_.received.fetch_add(static_cast<std::int64_t>(done), std::memory_order_relaxed);
        slices_.progressed(start_, start_ + told_);
        return true;
    }

    Slices& slices_;
    Attempt& attempt_;
    std::int64_t start_;
    std::int64_t length_;
    std::string original_;
    const SliceTerms& terms_;
    const CancelToken* cancel_;
    std::int64_t got_ = 0;   // bytes received
    std::int64_t told_ = 0;  // of them written and reported
    std::vector<std::uint8_t> pending_;
    std::optional<DownloadFailure> failure_;
    bool rangesRefused_ = false;
    int redirects_ = 0;
};

// Takes slices until none is left, starting with the second request of
// `again` when given.
void fetchSlices(Slices& slices, HTTPTransport& transport, const std::string& url,
                 const SliceTerms& terms, const CancelToken* cancel,
                 std::optional<std::int64_t> again) {
    for (;;) {
        Attempt* attempt = slices.take(again);
        again.reset();
        if (!attempt) break;
        const std::int64_t start = attempt->start;
        const std::int64_t end = slices.sliceEnd(start);
        HTTPRequest request;
        request.url = url;
        request.idleTimeout = terms.idleTimeout;
        if (terms.userAgent) request.headers.emplace_back("User-Agent", *terms.userAgent);
        // The last slice asks for the rest, so a file over its size shows.
        std::string range = "bytes=" + NumberText::integer(start) + "-";
        if (end < slices.size) range += NumberText::integer(end - 1);
        request.headers.emplace_back("Range", range);
        SliceReceiver receiver(slices, *attempt, url, terms, cancel);
        bool brokeOff = false, stopped = false;
        std::optional<AnswerFault> badAnswer;
        try {
            transport.perform(request, receiver, &attempt->cancel);
        } catch (const TransportFailure& failure) {
            if (failure.kind() == TransportFailure::Kind::certificate) {
                slices.failed(DownloadFailure(DownloadFailure::Case::untrustedCertificate), false, false);
                break;
            }
            // Resumed like a broken connection, but said as what it was.
            brokeOff = true;
            if (failure.kind() == TransportFailure::Kind::badAnswer) badAnswer = failure.fault();
        } catch (const CancellationError&) {
            stopped = true;
        }
        receiver.reportRest();
        const std::int64_t got = receiver.got(), length = end - start;
        if (slices.ended(*attempt)) {
            // The other request answered first; how this one ended is moot.
            if (slices.surplus()) return;
            continue;
        }
        if (stopped) break;  // stopped by a sibling's failure or the user's cancel
        if (receiver.failure() || receiver.rangesRefused() || brokeOff) {
            slices.failed(receiver.failure(), brokeOff, receiver.rangesRefused(), badAnswer);
            break;
        }
        if (cancel && cancel->isCancelled()) {
            slices.halt();
            break;
        }
        if (got != length) {
            slices.failed(DownloadFailure(DownloadFailure::Case::sizeMismatch), false, false);
            break;
        }
    }
    slices.stopsWorking();
}

void cutTo(int fd, std::int64_t bytes) {
    if (::ftruncate(fd, bytes) != 0) throw DownloadFailure(DownloadFailure::Case::cannotWrite);
    forgetInOrder(fd);
}

}  // namespace

std::optional<std::int64_t> fetch(int fd, const std::string& url, std::int64_t from,
                                  const SliceTerms& terms, HTTPTransport& transport, TrailingHash* hash,
                                  const DownloadProgressCall& progress,
                                  const CancelToken* cancel) {
    // A file system without extended attributes could not resume a killed
    // download: one stream there.
    if (!keepInOrder(fd, from)) return from;
    const std::int64_t rest = terms.size - from;
    const std::int64_t most = terms.sliceBytes;
    const int workers = static_cast<int>(std::min<std::int64_t>(terms.connections, (rest + most - 1) / most));
    Slices slices(fd, from, terms.size, sliceEnds(from, terms.size, workers, most), hash);
    // A kept connection for each thread, made here and used by it alone.
    // New ones all: the caller's, reused, once held the first slice back
    // for the whole download.
    // Threads added for late slices' second requests bring a connection of
    // their own too.
    std::vector<std::unique_ptr<HTTPTransport>> connections;
    for (int i = 0; i < workers; ++i) connections.push_back(transport.keepingConnections());
    std::vector<std::thread> threads;
    slices.running = workers;
    slices.working = workers;
    slices.connections = workers;
    auto work = [&](HTTPTransport& connection, std::optional<std::int64_t> again) {
        try {
            fetchSlices(slices, connection, url, terms, cancel, again);
        } catch (const std::exception&) {
            slices.failed(DownloadFailure(DownloadFailure::Case::cannotWrite), false, false);
        }
        {
            std::lock_guard guard(slices.lock);
            --slices.running;
        }
        slices.changed.notify_all();
    };
    // Progress, the user's cancel and late slices are answered on the
    // caller's thread, as with one stream.
    std::int64_t reported = -1;
    try {
        for (int i = 0; i < workers; ++i)
            threads.emplace_back(work, std::ref(*connections[static_cast<std::size_t>(i)]), std::nullopt);
        std::unique_lock guard(slices.lock);
        while (slices.running > 0) {
            slices.changed.wait_for(guard, progressInterval, [&] { return slices.running == 0; });
            if (slices.running == 0) break;
            guard.unlock();
            if (cancel && cancel->isCancelled()) slices.halt();
            if (const auto again = slices.late()) {
                connections.push_back(transport.keepingConnections());
                threads.emplace_back(work, std::ref(*connections.back()), again);
            }
            const std::int64_t bytes = from + slices.received.load(std::memory_order_relaxed);
            if (progress && bytes != reported) {
                reported = bytes;
                progress(bytes);
            }
            guard.lock();
        }
    } catch (...) {
        slices.halt();
        for (auto& t : threads) t.join();
        cutTo(fd, slices.inOrder);
        throw;
    }
    for (auto& t : threads) t.join();
    if (slices.inOrder == terms.size && !slices.failure) {
        forgetInOrder(fd);
        if (progress) progress(terms.size);
        return std::nullopt;
    }
    cutTo(fd, slices.inOrder);
    if (slices.failure) throw *slices.failure;
    if (cancel && cancel->isCancelled()) throw CancellationError();
    if (slices.offline)
        throw slices.answerFault ? DownloadFailure::badAnswer(*slices.answerFault)
                                 : DownloadFailure(DownloadFailure::Case::offline);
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
