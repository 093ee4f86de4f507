/*
 * Runs delayed jobs against real time, where a promise tells the test that the last due job has
 * run, and against a virtual clock that the test moves by hand.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "VelkCore/Support/Concurrency/DelayedQueue.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;

TEST(DelayedQueue, RunsByDueTimeSkipsCancelledAndDropsWhatWaitsAtTheEnd) {
    std::mutex lock;
    std::vector<std::string> ran;
    auto note = [&](std::string name) {
        // The name is copied because the parameter is gone once note returns; the lock and the
        // list are referred to, so they are declared before the queue.
        return [&, name] {
            std::lock_guard guard(lock);
            ran.push_back(name);
        };
    };
    std::promise<void> lastDone;
    {
        DelayedQueue queue("test.delayed");
        queue.asyncAfter(40ms, [&, n = note("later")] {
            n();
            lastDone.set_value();
        });
        queue.asyncAfter(1ms, note("sooner"));
        queue.asyncAfter(5ms, note("cancelled"))->cancel();
        queue.asyncAfter(std::chrono::hours(1), note("never"));
        lastDone.get_future().wait();
        // Work given with sync runs after what was handed over, not after
        // what still waits.
        EXPECT_EQ(queue.sync([] { return 7; }), 7);
    }
    EXPECT_EQ(ran, (std::vector<std::string>{"sooner", "later"}));
}

TEST(DelayedQueue, AVirtualClockDecidesWhenJobsAreDue) {
    VirtualClock clock;
    DelayedQueue queue("test.virtual", clock);
    int runs = 0;
    queue.asyncAfter(2s, [&] { ++runs; });
    // One millisecond short of 2 s: waitForDue returns with the job still waiting, and the next
    // step makes it due.
    clock.advance(1999ms);
    queue.waitForDue();
    EXPECT_EQ(runs, 0);
    clock.advance(1ms);
    queue.waitForDue();
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace velk
