// A large file over several connections at once: slices taken in order, each
// a range request, the digest still taken in one pass, and an interrupted
// download resuming from the bytes it finished in order.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "DownloadTestSupport.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Network/VerifiedFileDownloader.hpp"

namespace velk {
namespace {

using FailureCase = DownloadFailure::Case;
constexpr std::int64_t slice = 16'000;

std::string contentOf(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 37 % 251);
    return bytes;
}

// Serves one file's ranges itself, so a test can break, refuse or hold the
// slice that holds a given byte.
class SliceServer {
public:
    template <class F>
    void set(F f) {
        std::lock_guard guard(lock_);
        f();
    }
    template <class F>
    auto get(F f) {
        std::lock_guard guard(lock_);
        return f();
    }

    explicit SliceServer(std::string content)
        : content_(std::move(content)), server_([this](httplib::Server& s) { routes(s); }) {}
    ~SliceServer() { release(); }

    std::string url() const { return server_.url("/file"); }
    void refuseAt(std::int64_t offset, int status) { set([&] { refuseAt_ = {offset, status}; }); }
    void breakAt(std::int64_t offset) { set([&] { breakAt_ = offset; }); }
    void holdAt(std::int64_t offset) { set([&] { holdAt_ = offset; }); }
    // The slice that holds `offset` waits there until release(), then goes on.
    void pauseAt(std::int64_t offset) { set([&] { pauseAt_ = offset; }); }
    // The slice that holds `offset` is answered only when asked for twice:
    // the `answered` request (1 or 2) gets the answer once the second
    // arrives, the other none until release().
    void lateAt(std::int64_t offset, int answered) { set([&] { lateAt_ = {offset, answered}; }); }
    void ignoreRanges() { set([&] { ignoreRanges_ = true; }); }
    void serve(std::string content) { set([&] { content_ = std::move(content); }); }
    void release() {
        set([&] { released_ = true; });
        changed_.notify_all();
    }

    std::vector<std::string> ranges() { return get([&] { return ranges_; }); }
    std::size_t connections() { return get([&] { return ports_.size(); }); }
    bool holding() { return get([&] { return holding_; }); }
    // A request of the late slice waits for release().
    bool holdingLate() { return get([&] { return holdingLate_; }); }
    bool broken() { return get([&] { return broken_; }); }
    // Slices answered in full.
    int served() { return get([&] { return served_; }); }

private:
    void routes(httplib::Server& server) {
        server.Get("/file", [this](const httplib::Request& req, httplib::Response& res) {
            std::unique_lock guard(lock_);
            const std::string range = req.get_header_value("Range");
            ranges_.push_back(range);
            ports_.insert(req.remote_port);
            const auto size = static_cast<std::int64_t>(content_.size());
            std::int64_t from = 0, to = size - 1;
            if (!range.empty() && !ignoreRanges_) {
                const auto dash = range.find('-');
                from = static_cast<std::int64_t>(std::stoll(range.substr(6, dash - 6)));
                if (dash + 1 < range.size()) to = std::min<std::int64_t>(size - 1, std::stoll(range.substr(dash + 1)));
            }
            // The server answers what it holds; a range past it is refused.
            if (from >= size) {
                res.status = 416;
                return;
            }
            auto holds = [&](std::optional<std::int64_t> at) { return at && *at >= from && *at <= to; };
            if (lateAt_ && holds(lateAt_->first)) {
                const int nth = ++askedLate_;
                changed_.notify_all();
                if (nth != lateAt_->second) {
                    holdingLate_ = true;
                    changed_.wait(guard, [&] { return released_; });
                } else {
                    changed_.wait(guard, [&] { return askedLate_ >= 2 || released_; });
                }
            }
            if (refuseAt_ && holds(refuseAt_->first)) {
                res.status = refuseAt_->second;
                return;
            }
            std::int64_t stopAt = to + 1;
            bool breaks = false, holds_ = false, pauses = false;
            if (holds(breakAt_)) {
                stopAt = *breakAt_;
                breaks = true;
                breakAt_.reset();
            } else if (holds(holdAt_)) {
                stopAt = *holdAt_;
                holds_ = true;
            } else if (holds(pauseAt_)) {
                stopAt = *pauseAt_;
                pauses = true;
            }
            const_cast<httplib::Request&>(req).ranges.clear();
            if (!range.empty() && !ignoreRanges_) {
                res.status = 206;
                res.set_header("Content-Range", "bytes " + std::to_string(from) + "-" + std::to_string(to) + "/" +
                                                    std::to_string(size));
            }
            const std::string bytes = content_.substr(static_cast<std::size_t>(from),
                                                      static_cast<std::size_t>(to + 1 - from));
            guard.unlock();
            res.set_content_provider(
                bytes.size(), "application/octet-stream",
                [this, bytes, from, stopAt, breaks, holds_, pauses](std::size_t offset, std::size_t length,
                                                                     httplib::DataSink& sink) {
                    const auto until = static_cast<std::size_t>(stopAt - from);
                    if (offset < until) return sink.write(bytes.data() + offset, std::min(length, until - offset));
                    if (breaks) {
                        std::lock_guard done(lock_);
                        broken_ = true;
                        return false;
                    }
                    if (pauses && offset == until) {
                        std::unique_lock wait(lock_);
                        changed_.wait(wait, [&] { return released_; });
                    }
                    if (holds_) {
                        std::unique_lock wait(lock_);
                        holding_ = true;
                        changed_.wait(wait, [&] { return released_; });
                        return false;
                    }
                    return sink.write(bytes.data() + offset, length);
                },
                [this, bytes, from, stopAt](bool success) {
                    if (success && stopAt - from == static_cast<std::int64_t>(bytes.size())) {
                        std::lock_guard done(lock_);
                        ++served_;
                    }
                });
        });
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::string content_;
    std::optional<std::pair<std::int64_t, int>> refuseAt_;
    std::optional<std::int64_t> breakAt_;
    std::optional<std::int64_t> holdAt_;
    std::optional<std::int64_t> pauseAt_;
    std::optional<std::pair<std::int64_t, int>> lateAt_;
    int askedLate_ = 0;
    bool holdingLate_ = false;
    bool ignoreRanges_ = false;
    bool released_ = false;
    bool holding_ = false;
    bool broken_ = false;
    int served_ = 0;
    std::vector<std::string> ranges_;
    std::set<int> ports_;
    test::LoopbackServer server_;
};

class SlicedDownloadTest : public ::testing::Test {
protected:
    const std::string content = contentOf(200'000);
    const std::int64_t size = static_cast<std::int64_t>(content.size());
    SliceServer server{content};
    test::TempDir dir{"slices"};
    std::filesystem::path destination = dir / "weights.part";
    std::vector<std::int64_t> reports;
    std::set<std::thread::id> reportingThreads;

    VerifiedFileDownloader downloader() const {
        VerifiedFileDownloader d{size, test::sha256Hex(content), nullptr, true, std::nullopt, {},
                                 VerifiedFileDownloader::defaultIdleTimeout};
        d.connections = 3;
        d.sliceBytes = slice;
        return d;
    }
    void download(const VerifiedFileDownloader& d, std::int64_t from, const CancelToken* cancel = nullptr) {
        d.download(
            server.url(), destination, from,
            [this](std::int64_t bytes) {
                reports.push_back(bytes);
                reportingThreads.insert(std::this_thread::get_id());
            },
            cancel);
    }
    std::optional<DownloadFailure> failure(const VerifiedFileDownloader& d, std::int64_t from = 0) {
        try {
            download(d, from);
        } catch (const DownloadFailure& f) {
            return f;
        }
        return std::nullopt;
    }
    // What the file holds after a failure is a start of the content, and a
    // resume goes on from its end.
    void expectResumable() {
        const std::string held = test::readFile(destination);
        EXPECT_EQ(held, content.substr(0, held.size()));
        EXPECT_EQ(VerifiedFileDownloader::resumeOffset(destination), static_cast<std::int64_t>(held.size()));
    }
};

TEST_F(SlicedDownloadTest, FetchesTheSlicesInOrderOverSeveralConnections) {
    for (const std::int64_t from : {std::int64_t{0}, std::int64_t{50'000}}) {
        SCOPED_TRACE(from);
        test::writeFile(destination, content.substr(0, static_cast<std::size_t>(from)) + "stale tail");
        reports.clear();
        const std::size_t before = server.ranges().size();
        const std::size_t connectionsBefore = server.connections();

        download(downloader(), from);

        // Three at once (the test server closes a connection after a few
        // requests, so some are opened again).
        EXPECT_GE(server.connections() - connectionsBefore, 3u);
        EXPECT_EQ(test::readFile(destination), content);
        EXPECT_EQ(VerifiedFileDownloader::resumeOffset(destination), size);
        // The slices tile the rest of the file, none larger than asked, the
        // last one open so a longer file shows.
        const auto all = server.ranges();
        std::map<std::int64_t, std::string> asked;
        for (auto it = all.begin() + static_cast<std::ptrdiff_t>(before); it != all.end(); ++it)
            asked[std::stoll(it->substr(6))] = it->substr(it->find('-') + 1);
        ASSERT_GE(asked.size(), static_cast<std::size_t>((size - from) / slice));
        std::int64_t next = from;
        for (const auto& [start, last] : asked) {
            EXPECT_EQ(start, next);
            if (last.empty()) {
                next = size;
                break;
            }
            EXPECT_LE(std::stoll(last) + 1 - start, slice);
            next = std::stoll(last) + 1;
        }
        EXPECT_EQ(next, size);
        EXPECT_TRUE(asked.rbegin()->second.empty());
        // The last round, a slice for each connection, is smaller: the
        // digest reads what its later slices hold after the last byte.
        ASSERT_GT(asked.size(), 3u);
        const std::int64_t lastRound = size - std::prev(asked.end(), 3)->first;
        EXPECT_LE(lastRound, (size - from) / 8);
        ASSERT_FALSE(reports.empty());
        EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));
        EXPECT_GE(reports.front(), from);
        EXPECT_EQ(reports.back(), size);
    }
    // Progress is reported on the caller's thread, as with one stream.
    EXPECT_EQ(reportingThreads, std::set{std::this_thread::get_id()});
}

// A slice whose answer is late while the others come at once is asked for
// again on another connection; whichever request is answered first writes
// it, and the download does not wait for the other.
TEST_F(SlicedDownloadTest, ALateSliceIsAskedForAgain) {
    for (const int answered : {1, 2}) {
        SCOPED_TRACE(answered);
        SliceServer late(content);
        late.lateAt(100'000, answered);
        auto d = downloader();
        // Not reached when the slice is asked for again.
        d.idleTimeout = std::chrono::seconds(20);
        std::filesystem::remove(destination);

        d.download(late.url(), destination, 0, {});

        EXPECT_EQ(test::readFile(destination), content);
        EXPECT_TRUE(late.holdingLate());
        // The late slice twice; any slice at most twice (on a loaded
        // machine another may be late too).
        std::map<std::string, int> asked;
        for (const auto& range : late.ranges()) ++asked[range];
        int lateAsked = 0;
        for (const auto& [range, times] : asked) {
            EXPECT_LE(times, 2) << range;
            const auto dash = range.find('-');
            const std::int64_t first = std::stoll(range.substr(6, dash - 6));
            const std::int64_t last = dash + 1 < range.size() ? std::stoll(range.substr(dash + 1)) : size - 1;
            if (first <= 100'000 && 100'000 <= last) lateAsked = times;
        }
        EXPECT_EQ(lateAsked, 2);
    }
}

TEST_F(SlicedDownloadTest, AServerThatIgnoresRangesSendsItAllOverOneStream) {
    server.ignoreRanges();
    download(downloader(), 0);
    EXPECT_EQ(test::readFile(destination), content);
}

// Each failure of a slice stops them all (a broken connection lets the
// slices under way finish), ends with the downloader's own failure and leaves
// the bytes finished in order for a resume.
TEST_F(SlicedDownloadTest, AFailedSliceStopsThemAllAndLeavesTheBytesInOrder) {
    struct Row {
        std::string name;
        std::function<void(SliceServer&)> serve;
        DownloadFailure expected;
    };
    std::string wrongByte = content;
    wrongByte[100'000] ^= 1;
    const std::vector<Row> rows = {
        {"a slice refused", [](SliceServer& s) { s.refuseAt(90'000, 500); }, DownloadFailure::serverRefused(500)},
        {"a slice forbidden", [](SliceServer& s) { s.refuseAt(10, 403); }, DownloadFailure::serverRefused(403)},
        // Closed after the headers announced the slice's length: an answer
        // cut short, as on one stream, not a missing connection.
        {"a connection broken", [](SliceServer& s) { s.breakAt(120'000); }, DownloadFailure::badAnswer(AnswerFault::cutShort)},
        {"a file over its size", [this](SliceServer& s) { s.serve(content + "!"); },
         DownloadFailure(FailureCase::sizeMismatch)},
        {"a short file", [this](SliceServer& s) { s.serve(content.substr(0, content.size() - 1)); },
         DownloadFailure(FailureCase::sizeMismatch)},
        {"a file shorter than a slice", [this](SliceServer& s) { s.serve(content.substr(0, 100'000)); },
         DownloadFailure(FailureCase::sizeMismatch)},
        {"a wrong byte", [&](SliceServer& s) { s.serve(wrongByte); }, DownloadFailure(FailureCase::checksumMismatch)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        SliceServer failing(content);
        row.serve(failing);
        std::filesystem::remove(destination);
        std::optional<DownloadFailure> got;
        try {
            downloader().download(failing.url(), destination, 0, {});
        } catch (const DownloadFailure& f) {
            got = f;
        }
        EXPECT_EQ(got, row.expected);
        if (row.expected.errorCase() != FailureCase::checksumMismatch) {
            expectResumable();
        }
    }
}

TEST_F(SlicedDownloadTest, ABrokenSliceResumesFromTheBytesInOrder) {
    server.breakAt(120'000);
    EXPECT_EQ(failure(downloader()), DownloadFailure::badAnswer(AnswerFault::cutShort));
    expectResumable();
    const std::int64_t from = VerifiedFileDownloader::resumeOffset(destination);
    EXPECT_LE(from, 120'000);
    download(downloader(), from);
    EXPECT_EQ(test::readFile(destination), content);
}

// The first slice has not begun when a later one breaks: it still arrives,
// and the resume starts at the break, not at the file's start.
TEST_F(SlicedDownloadTest, ASliceUnderWayWhenAnotherBreaksStillArrives) {
    server.pauseAt(0);
    server.breakAt(40'000);
    std::thread releaser([&] {
        EXPECT_TRUE(test::eventually([&] { return server.broken(); }));
        server.release();
    });
    EXPECT_EQ(failure(downloader()), DownloadFailure::badAnswer(AnswerFault::cutShort));
    releaser.join();
    expectResumable();
    EXPECT_EQ(VerifiedFileDownloader::resumeOffset(destination), 40'000);
}

TEST_F(SlicedDownloadTest, CancellingStopsEverySlice) {
    server.holdAt(20'000);
    CancelToken cancel;
    std::thread canceller([&] {
        EXPECT_TRUE(test::eventually([&] { return server.holding(); }));
        cancel.cancel();
    });
    EXPECT_THROW(download(downloader(), 0, &cancel), CancellationError);
    canceller.join();
    server.release();
    expectResumable();
    EXPECT_LE(VerifiedFileDownloader::resumeOffset(destination), 20'000);
}

// A process killed while later slices are in the file past a gap: the next
// download resumes from the bytes in order, not from the file's end.
TEST_F(SlicedDownloadTest, AKilledDownloadResumesFromTheBytesInOrder) {
    server.holdAt(20'000);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            downloader().download(server.url(), destination, 0, {});
        } catch (...) {
        }
        ::_exit(0);
    }
    // The first slice is held back while the others finish past it.
    EXPECT_TRUE(test::eventually([&] { return server.holding() && server.served() >= 5; }));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    server.release();

    ASSERT_GT(std::filesystem::file_size(destination), 20'000u);
    const std::int64_t from = VerifiedFileDownloader::resumeOffset(destination);
    EXPECT_LE(from, 20'000);
    EXPECT_EQ(test::readFile(destination).substr(0, static_cast<std::size_t>(from)),
              content.substr(0, static_cast<std::size_t>(from)));
    SliceServer again(content);
    downloader().download(again.url(), destination, from, {});
    EXPECT_EQ(test::readFile(destination), content);
}

}  // namespace
}  // namespace velk
