#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "FlowTestHost.hpp"
#include "VelkCore/Features/Library/Watching/FolderWatcher.hpp"
#include "VelkStudio/Coordination/Core/FolderWatching.hpp"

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

    // Watchers as the flow makes them, with a short latency, and refusing
    // every watch while `refuse` is set.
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
            return std::make_unique<FolderWatcher>(std::move(paths), quickLatency, calls);
        };
    }

    // Runs the main queue until `done` holds (or five seconds pass).
    template <class Done>
    bool waitFor(Done done) {
        for (int i = 0; i < 5000 && !done(); ++i) {
            host.queue_.runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    test::FlowTestHost host{false};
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
    watching.restart();
    const std::filesystem::path root = host.roots_[1].path;
    test::writeFile(root / "0.wav", "RIFF");
    // The first batch is posted; the main queue does not run meanwhile.
    for (int i = 0; i < 300 && host.queue_.pendingCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int i = 1; i <= 5; ++i) {
        test::writeFile(root / (std::to_string(i) + ".wav"), "RIFF");
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    EXPECT_EQ(host.queue_.pendingCount(), 1u);
    host.settle(400);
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
        host.activated.emit();
        host.queue_.runPending();
        EXPECT_EQ(made.size(), static_cast<std::size_t>(1 + activation));
    }
    EXPECT_EQ(host.statusChanges.size(), 1u);

    refuse = false;
    host.activated.emit();
    host.queue_.runPending();
    EXPECT_TRUE(watching.isWatching());
    EXPECT_EQ(made.size(), 4u);
    host.activated.emit();
    host.queue_.runPending();
    EXPECT_EQ(made.size(), 4u);  // watching runs: activations do nothing

    // With no roots an activation does nothing either.
    host.roots_.clear();
    watching.restart();
    host.activated.emit();
    host.queue_.runPending();
    EXPECT_EQ(made.size(), 4u);
}

TEST_F(FolderWatchingTest, BatchesOfAStoppedWatcherAreDropped) {
    watching.restart();
    test::writeFile(std::filesystem::path(host.roots_[0].path) / "x.wav", "RIFF");
    for (int i = 0; i < 2000 && host.queue_.pendingCount() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    watching.restart();  // the posted batch belongs to the old watcher
    host.queue_.runPending();
    EXPECT_TRUE(host.scans.empty());
    EXPECT_EQ(made.size(), 2u);
}

}  // namespace
}  // namespace velk
