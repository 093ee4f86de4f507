#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "OffscreenApp.hpp"
#include "VelkStudio/App/QtMainQueue.hpp"

using namespace velk;
using namespace std::chrono_literals;

namespace {

class QtMainQueueTest : public testing::Test {
protected:
    static void SetUpTestSuite() { velk::test::offscreenApplication(); }

    static bool runUntil(const std::function<bool()>& done) { return velk::test::runUntil(done); }
};

}  // namespace

TEST_F(QtMainQueueTest, WorkPostedFromAnotherThreadRunsOnTheGuiThread) {
    QtMainQueue queue;
    const auto gui = std::this_thread::get_id();
    EXPECT_TRUE(queue.isCurrent());

    std::vector<std::string> ran;
    std::thread::id ranOn;
    bool currentInside = false, currentOnWorker = true;
    TaskHandle::run([&](const TaskHandle&) {
        currentOnWorker = queue.isCurrent();
        queue.post([&] {
            ranOn = std::this_thread::get_id();
            currentInside = queue.isCurrent();
            ran.push_back("first");
        });
        queue.post([&] { ran.push_back("second"); });
    }).wait();

    ASSERT_TRUE(runUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(ranOn, gui);
    EXPECT_TRUE(currentInside);
    EXPECT_FALSE(currentOnWorker);
}

TEST_F(QtMainQueueTest, WorkTheGuiThreadChangedMayBeDestroyedByThePoster) {
    // Qt lets go of posted work on whichever thread is last: often the
    // poster's, once the GUI thread has already run it. Each work here moves
    // its own text out, as a job's outcome is moved into the model.
    constexpr int posts = 500;
    QtMainQueue queue;
    std::vector<std::string> ran;
    const TaskHandle poster = TaskHandle::run([&](const TaskHandle&) {
        for (int i = 0; i < posts; ++i)
            queue.post([&ran, text = std::to_string(i) + " of a text too long to be kept in place"]() mutable {
                ran.push_back(std::move(text));
            });
    });
    ASSERT_TRUE(runUntil([&] { return ran.size() == posts && poster.isFinished(); }));
    for (int i = 0; i < posts; ++i) ASSERT_EQ(ran[i], std::to_string(i) + " of a text too long to be kept in place");
}

TEST_F(QtMainQueueTest, DelayedWorkRunsInOrderOfDueTime) {
    QtMainQueue queue;
    std::vector<std::string> ran;
    TaskHandle::run([&](const TaskHandle&) { queue.postAfter(5ms, [&] { ran.push_back("early"); }); }).wait();
    // Posted once the worker has posted, so it is due later however late a
    // busy pool started the worker.
    queue.postAfter(400ms, [&] { ran.push_back("late"); });
    queue.post([&] { ran.push_back("now"); });

    ASSERT_TRUE(runUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "early", "late"}));
}

TEST_F(QtMainQueueTest, DelayedWorkFromAnotherThreadIsDueFromItsPostNotFromItsArrival) {
    // The worker's work arrives on the GUI thread only after the clock has
    // passed its due time and the GUI thread has started its own, shorter
    // delay: had the worker's delay been counted from its arrival, the GUI
    // thread's work would come first.
    std::atomic<std::chrono::steady_clock::time_point> clock{std::chrono::steady_clock::now()};
    QtMainQueue queue([&] { return clock.load(); });
    std::vector<std::string> ran;
    TaskHandle::run([&](const TaskHandle&) { queue.postAfter(300ms, [&] { ran.push_back("worker"); }); }).wait();
    clock = clock.load() + 300ms;
    queue.postAfter(200ms, [&] { ran.push_back("gui"); });

    ASSERT_TRUE(runUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"worker", "gui"}));
}

TEST_F(QtMainQueueTest, WorkPendingWhenTheQueueGoesNeverRuns) {
    bool ran = false;
    {
        QtMainQueue queue;
        queue.post([&] { ran = true; });
        queue.postAfter(1ms, [&] { ran = true; });
    }
    int polls = 0;
    runUntil([&] { return ran || ++polls > 30; });
    EXPECT_FALSE(ran);
}

TEST_F(QtMainQueueTest, ATimerRunsOnceAfterItsLastStartUnlessStopped) {
    QtMainQueue queue;
    std::vector<std::string> ran;
    const auto timer = queue.makeTimer([&] { ran.push_back("timer"); });
    timer->start(10ms);
    timer->start(200ms);
    queue.postAfter(40ms, [&] { ran.push_back("posted"); });
    ASSERT_TRUE(runUntil([&] { return ran.size() == 2; }));
    EXPECT_EQ(ran, (std::vector<std::string>{"posted", "timer"}));

    timer->start(5ms);
    timer->stop();
    queue.postAfter(60ms, [&] { ran.push_back("after"); });
    ASSERT_TRUE(runUntil([&] { return ran.size() == 3; }));
    EXPECT_EQ(ran.back(), "after");
}
