#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>

#include "TestSupport/ConditionWait.hpp"
#include "VelkCore/Support/Concurrency/LeavableRun.hpp"

namespace velk {
namespace {

using test::waitFor;

// A run that stops when asked is waited for; one inside a step that cannot
// be stopped is left at once, reaches its owner no more, and counts as
// running in the process until it ends on its own.
TEST(LeavableRun, AnOwnerWaitsForARunThatStopsAndLeavesOneInsideAnUnstoppableStep) {
    const std::size_t before = ProcessEnd::running();
    for (const bool insideAStep : {false, true}) {
        SCOPED_TRACE(insideAStep ? "inside a step" : "between steps");
        const auto run = LeavableRun::make();
        EXPECT_EQ(ProcessEnd::running(), before + 1) << "a made run is not counted";
        std::atomic<bool> began{false}, stop{false}, inStep{false}, release{false}, reached{false};
        std::thread thread([&, run] {
            const LeavableRun::Inside inside(run);
            began = true;
            if (insideAStep) {
                const UnstoppableStep step;
                inStep = true;
                (void)waitFor([&] { return release.load(); });
            } else {
                (void)waitFor([&] { return stop.load(); });
            }
            reached = run->unlessLeft([] {});
        });
        ASSERT_TRUE(waitFor([&] { return insideAStep ? inStep.load() : began.load(); }));
        stop = true;
        auto owner = std::async(std::launch::async, [&] { return run->waitOrLeave(); });
        ASSERT_TRUE(waitFor([&] { return owner.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }))
                << "the owner waited for the step";
        const bool ended = owner.get();
        EXPECT_EQ(ended, !insideAStep);
        if (insideAStep) {
            EXPECT_EQ(ProcessEnd::running(), before + 1) << "the left run is not counted";
        }
        release = true;
        thread.join();
        EXPECT_EQ(reached, !insideAStep) << "a left run reached its owner";
        EXPECT_EQ(ProcessEnd::running(), before);
    }
}

// A run that has not begun (waiting for a worker) is left at once, and
// counted until it is gone; a step on a thread of no run changes nothing.
TEST(LeavableRun, ARunThatNeverBeganIsLeftAtOnce) {
    const std::size_t before = ProcessEnd::running();
    {
        const UnstoppableStep outside;
        auto run = LeavableRun::make();
        EXPECT_FALSE(run->waitOrLeave());
        EXPECT_FALSE(run->unlessLeft([] { ADD_FAILURE() << "reached the owner"; }));
        EXPECT_EQ(ProcessEnd::running(), before + 1);
    }
    EXPECT_EQ(ProcessEnd::running(), before);
    ProcessEnd::finish(3);  // returns: nothing is left
}

// The window program's last call ends the process with its status and runs
// none of the exit's work (the libraries' static destructors).
TEST(LeavableRunDeathTest, TheEndNowRunsNoExitWork) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's build ends through exit";
#endif
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
            {
                std::atexit([] { std::_Exit(9); });
                ProcessEnd::endNow(7);
            },
            ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace velk
