#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"

using namespace velk;
using namespace std::chrono_literals;

// Work from other threads runs on the thread that runs the loop, by due time
// then posting order, and a stop from posted work ends the loop with later
// work left unrun.
TEST(RunLoopMainQueueTest, RunsPostedWorkOnItsThreadInDueOrderUntilStopped) {
    RunLoopMainQueue queue;
    std::vector<int> ran;
    std::vector<bool> onMain;
    const auto note = [&](int n) {
        ran.push_back(n);
        onMain.push_back(queue.isCurrent());
    };
    std::thread other([&] {
        queue.postAfter(30ms, [&] {
            note(3);
            queue.stop();
            queue.post([&] { note(99); });
        });
        queue.post([&] { note(1); });
        queue.postAfter(10ms, [&] { note(2); });
    });
    other.join();
    queue.run();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
}
