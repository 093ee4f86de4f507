#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <latch>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Files/FileWriteSerializer.hpp"

using namespace velk;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {
// Waits until `ready` holds, polling; the tests only need ordering, not time.
template <class F>
void waitUntil(F ready) {
    while (!ready()) std::this_thread::sleep_for(1ms);
}

struct Order {
    std::mutex lock;
    std::vector<int> order;
    void add(int who) {
        std::lock_guard guard(lock);
        order.push_back(who);
    }
};
}  // namespace

TEST(FileWriteSerializer, WritersOfOneFileTakeTurnsInArrivalOrder) {
    test::TempDir dir;
    const fs::path file = dir / "kick.wav";
    test::writeFile(file, "x");
    fs::create_symlink(file, dir / "link.wav");
    FileWriteSerializer serializer;
    Order log;
    std::atomic<bool> holding{false};

    // The first writer holds the turn until all three others have queued.
    std::latch release(1);
    std::thread first([&] {
        serializer.withLock(file, [&] {
            holding = true;
            release.wait();
            log.add(0);
        });
    });
    waitUntil([&] { return holding.load(); });

    // Three more writers, through three spellings, queue one after another.
    const std::vector<fs::path> spellings = {dir / "link.wav", file, dir / "." / "kick.wav"};
    std::vector<std::thread> writers;
    for (int who = 1; who <= 3; ++who) {
        writers.emplace_back([&, who] {
            serializer.withLock(spellings[static_cast<std::size_t>(who - 1)], [&] { log.add(who); });
        });
        // The next writer starts only after this one is queued.
        waitUntil([&] { return serializer.waiting(file) == static_cast<std::size_t>(who); });
    }
    release.count_down();
    first.join();
    for (auto& t : writers) t.join();
    EXPECT_EQ(log.order, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_TRUE(serializer.isIdle());
}

TEST(FileWriteSerializer, DifferentFilesDoNotWaitAndThrowingGivesTheTurnUp) {
    test::TempDir dir;
    FileWriteSerializer serializer;
    std::latch bothInside(2);
    // Each holds its own file's turn until the other is inside too: they can
    // only both get there if neither waits for the other.
    std::thread a([&] { serializer.withLock(dir / "a.wav", [&] { bothInside.arrive_and_wait(); }); });
    std::thread b([&] { serializer.withLock(dir / "b.wav", [&] { bothInside.arrive_and_wait(); }); });
    a.join();
    b.join();

    EXPECT_THROW(serializer.withLock(dir / "a.wav", [] { throw std::runtime_error("write failed"); }),
                 std::runtime_error);
    EXPECT_EQ(serializer.withLock(dir / "a.wav/", [] { return 7; }), 7);
    EXPECT_TRUE(serializer.isIdle());
}

TEST(FileWriteSerializer, WaitingCallbacksShareTheQueueWithBlockedThreads) {
    test::TempDir dir;
    FileWriteSerializer serializer;
    Order log;
    FileWriteSerializer::Turn held;
    serializer.whenTurn(dir / "a.wav", [&](FileWriteSerializer::Turn turn) {
        log.add(0);
        held = std::move(turn);  // kept past the callback, as a queued job would
    });
    std::thread blocked([&] { serializer.withLock(dir / "a.wav", [&] { log.add(2); }); });
    waitUntil([&] { return serializer.waiting(dir / "a.wav") == 1; });
    FileWriteSerializer::Turn second;
    serializer.whenTurn(dir / "a.wav", [&](FileWriteSerializer::Turn turn) {
        log.add(3);
        second = std::move(turn);
    });
    EXPECT_EQ(log.order, std::vector<int>{0});
    held.release();  // hands the turn to the blocked thread, which hands it on
    blocked.join();
    EXPECT_EQ(log.order, (std::vector<int>{0, 2, 3}));
    EXPECT_FALSE(serializer.isIdle());
    second.release();
    EXPECT_TRUE(serializer.isIdle());
    EXPECT_EQ(&FileWriteSerializer::shared(), &FileWriteSerializer::sharedSerializer());
}
