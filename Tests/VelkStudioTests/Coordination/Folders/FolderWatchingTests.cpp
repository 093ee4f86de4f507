#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include "../FlowTestHost.hpp"
#include "VelkCore/Features/Library/Watching/FolderWatcher.hpp"
#include "VelkStudio/Coordination/Folders/FolderWatching.hpp"

namespace velk {
namespace {

using Scan = IndexingSchedule::Scan;
constexpr double quickLatency = 0.05;

class FolderWatchingTest : public testing::Test {
protected:
    FolderWatchingTest() {
        for (const char* name : {"A", "B"}) {
            std::filesystem::create_directories(host.dir / name);
            host.roots_.push_back(RootRecord{static_cast<std::int64_t>(host.roots_.size() + 1),
                                             std::filesystem::canonical(host.dir / name).string()});
        }
    }

    // Watchers as the flow makes them, with a short latency (`watcherLatency`),
    // refusing every watch while `refuse` is set, and reading events only
    // while the gate is open.
    FolderWatching::MakeWatcher maker() {
        return [this](std::vector<std::string> paths, double latency) {
            made.push_back(paths);
            latencies.push_back(latency);
            auto calls = FolderWatcher::WatchCalls::system();
            auto system = calls.addWatch;
            calls.addWatch = [this, system](int fd, const char* path, std::uint32_t mask) {
                if (refuse) {
                    errno = ENOSPC;
                    return -1;
                }
                return system(fd, path, mask);
            };
            calls.read = [this, read = calls.read](int fd, void* buffer, std::size_t size) {
                std::unique_lock guard(gateLock);
                gateMoved.wait(guard, [&] { return !gateHeld; });
                guard.unlock();
                const ssize_t length = read(fd, buffer, size);
                guard.lock();
                ++reads;
                gateMoved.notify_all();
                return length;
            };
            return std::make_unique<FolderWatcher>(std::move(paths), watcherLatency, calls);
        };
    }

    // Runs the main queue until `done` holds (or twenty seconds pass).
    template <class Done>
    bool waitFor(Done done) {
        return waitUntil([&] {
            host.queue_.runPending();
            return done();
        });
    }
    // Polls `done` without running the main queue, for twenty seconds at most.
    template <class Done>
    static bool waitUntil(Done done) {
        const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < give) std::this_thread::yield();
        return done();
    }

    // Writes `file` while the watcher may not read, then lets it read every
    // event of the file at once and waits until it has.
    bool writeReadWhole(const std::filesystem::path& file) {
        std::unique_lock guard(gateLock);
        gateHeld = true;
        const int before = reads;
        guard.unlock();
        test::writeFile(file, "RIFF");
        guard.lock();
        gateHeld = false;
        gateMoved.notify_all();
        return gateMoved.wait_for(guard, std::chrono::seconds(20), [&] { return reads > before; });
    }

    test::FlowTestHost host{false};
    double watcherLatency = quickLatency;
    std::mutex gateLock;
    std::condition_variable gateMoved;
    bool gateHeld = false;
    int reads = 0;
    std::atomic<bool> refuse{false};
    std::vector<std::vector<std::string>> made;
    std::vector<double> latencies;
    FolderWatching watching{host, maker()};
};

TEST_F(FolderWatchingTest, NoRootsNoWatcherAndNoText) {
    host.roots_.clear();
    watching.restart();
    EXPECT_TRUE(made.empty());
    EXPECT_FALSE(watching.isWatching());
    EXPECT_TRUE(host.statusChanges.empty());
}

TEST_F(FolderWatchingTest, ANewFileInARootGivesOnePassOverEveryRoot) {
    watching.restart();
    ASSERT_TRUE(watching.isWatching());
    EXPECT_EQ(made, (std::vector<std::vector<std::string>>{{host.roots_[0].path, host.roots_[1].path}}));
    EXPECT_EQ(latencies, std::vector<double>{2.0});
    // Written under a name nobody watches, then moved in: one event.
    const std::filesystem::path root = host.roots_[0].path;
    test::writeFile(root / ".new.part", "RIFF");
    std::filesystem::rename(root / ".new.part", root / "new.wav");
    ASSERT_TRUE(waitFor([&] { return !host.scans.empty(); }));
    host.settle(300);
    EXPECT_EQ(host.scans, std::vector<Scan>{Scan::all()});
}

TEST_F(FolderWatchingTest, ABurstWhileTheMainQueueIsBusyGivesOneMorePassAtMost) {
    // Without latency each read that brings a file gives a batch at once.
    watcherLatency = 0;
    watching.restart();
    const std::filesystem::path root = host.roots_[1].path;
    ASSERT_TRUE(writeReadWhole(root / "0.wav"));
    // The first batch is posted; the main queue does not run meanwhile.
    ASSERT_TRUE(waitUntil([&] { return host.queue_.pendingCount() == 1; }));
    for (int i = 1; i <= 5; ++i) ASSERT_TRUE(writeReadWhole(root / (std::to_string(i) + ".wav")));
    // A name nobody watches: once it is read, the last batch has been given.
    ASSERT_TRUE(writeReadWhole(root / ".end.part"));
    EXPECT_EQ(host.queue_.pendingCount(), 1u);
    ASSERT_TRUE(waitFor([&] { return host.scans.size() == 2; }));
    host.queue_.runPending();
    EXPECT_EQ(host.scans, (std::vector<Scan>{Scan::all(), Scan::all()}));
}

TEST_F(FolderWatchingTest, AWatcherThatCannotStartRetriesAtEveryActivationUntilItRuns) {
    refuse = true;
    watching.restart();
    EXPECT_FALSE(watching.isWatching());
    EXPECT_EQ(host.statusMessage, "Watching folders for changes is off. Use Rescan to check for new files.");
    ASSERT_TRUE(host.services_.watcherRetryObserver);

    // Each activation tries once: the observer is installed once however
    // often starting fails, and the same text is not told again.
    for (int activation = 1; activation <= 2; ++activation) {
        host.platform_.didBecomeActive.emit();
        host.queue_.runPending();
        EXPECT_EQ(made.size(), static_cast<std::size_t>(1 + activation));
    }
    EXPECT_EQ(host.statusChanges.size(), 1u);

    refuse = false;
    host.platform_.didBecomeActive.emit();
    host.queue_.runPending();
    EXPECT_TRUE(watching.isWatching());
    EXPECT_EQ(made.size(), 4u);
    host.platform_.didBecomeActive.emit();
    host.queue_.runPending();
    EXPECT_EQ(made.size(), 4u);  // watching runs: activations do nothing

    // With no roots an activation does nothing either.
    host.roots_.clear();
    watching.restart();
    host.platform_.didBecomeActive.emit();
    host.queue_.runPending();
    EXPECT_EQ(made.size(), 4u);
}

TEST_F(FolderWatchingTest, BatchesOfAStoppedWatcherAreDropped) {
    watching.restart();
    test::writeFile(std::filesystem::path(host.roots_[0].path) / "x.wav", "RIFF");
    ASSERT_TRUE(waitUntil([&] { return host.queue_.pendingCount() == 1; }));
    watching.restart();  // the posted batch belongs to the old watcher
    host.queue_.runPending();
    EXPECT_TRUE(host.scans.empty());
    EXPECT_EQ(made.size(), 2u);
}

}  // namespace
}  // namespace velk
