/*
 * Checks the pieces that carry a change from core state to its watchers. A signal calls its
 * connected callbacks in order, an observed value emits one when it is written, and an observation
 * records which values a block read and calls back after the next change of one of them. Deferred
 * callbacks and background results are delivered through a main queue, here a manual one whose
 * clock moves when the test advances it, so delays need no real waiting. The request tests join
 * both sides: a job runs on another thread, the test waits for it, and its result reaches the
 * owner once the queue runs.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkCore/Support/State/Signal.hpp"

using namespace velk;
using namespace std::chrono_literals;

TEST(SignalTest, CallsInConnectionOrderAndStopsWhenTheConnectionIsDropped) {
    Signal<int> signal;
    std::vector<std::pair<char, int>> calls;
    // The returned connection has to be kept in a variable, because dropping it ends the callback,
    // as the reset of the second one shows below.
    auto first = signal.connect([&](int v) { calls.emplace_back('a', v); });
    std::optional<Signal<int>::Connection> second = signal.connect([&](int v) { calls.emplace_back('b', v); });
    signal.emit(1);
    second.reset();
    signal.emit(2);
    EXPECT_EQ(calls, (std::vector<std::pair<char, int>>{{'a', 1}, {'b', 1}, {'a', 2}}));
    EXPECT_EQ(signal.connectionCount(), 1u);
}

TEST(SignalTest, AConnectionDroppedInsideItsOwnEmissionIsNotCalledAgain) {
    Signal<> signal;
    int selfCalls = 0, laterCalls = 0;
    // Declared before connecting so that the callback can capture it by reference. The optional
    // lets the callback destroy the connection from inside its own call, and the emission must
    // then still go on to the later callback.
    std::optional<Signal<>::Connection> self;
    self = signal.connect([&] {
        ++selfCalls;
        self.reset();  // destroys the running callback's own connection
    });
    auto later = signal.connect([&] { ++laterCalls; });
    signal.emit();
    signal.emit();
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(laterCalls, 2);
}

TEST(SignalTest, AConnectionDroppedByAnEarlierCallbackIsSkippedInTheSameEmission) {
    Signal<> signal;
    int secondCalls = 0;
    std::optional<Signal<>::Connection> second;
    // The optional is still empty when this callback is made and is filled before the emission.
    // Connection order runs this callback first, so the second is still connected when the
    // emission starts and gone when its turn comes.
    auto first = signal.connect([&] { second.reset(); });
    second = signal.connect([&] { ++secondCalls; });
    signal.emit();
    EXPECT_EQ(secondCalls, 0);
}

TEST(SignalTest, AConnectionMayOutliveItsSignal) {
    Signal<>::Connection connection;
    {
        Signal<> signal;
        connection = signal.connect([] {});
        EXPECT_TRUE(connection.isConnected());
    }
    EXPECT_FALSE(connection.isConnected());
    // Disconnecting after the signal has been destroyed must do nothing, so an owner need not care
    // which of the two goes first.
    connection.disconnect();
}

TEST(ObservedTest, BothNotificationRules) {
    // The default rule compares: setting 3 over 3 returns false and tells nobody. With
    // Notify::always the same write returns true and notifies, so after the writes 3 and 4 the
    // counts are 1 and 2.
    Observed<int> compared(3);
    Observed<int, Notify::always> every(3);
    int comparedCount = 0, everyCount = 0;
    auto a = compared.changed().connect([&] { ++comparedCount; });
    auto b = every.changed().connect([&] { ++everyCount; });

    EXPECT_FALSE(compared.set(3));
    EXPECT_TRUE(every.set(3));
    EXPECT_TRUE(compared.set(4));
    EXPECT_TRUE(every.set(4));
    EXPECT_EQ(comparedCount, 1);
    EXPECT_EQ(everyCount, 2);

    // An in-place change notifies once, even when it changes nothing.
    compared.modify([](int& v) { v = v; });
    compared.modify([](int& v) { v += 1; });
    // One notification came from set(4) and one from each modify. The value went from 4 to 5 in
    // the second modify alone.
    EXPECT_EQ(comparedCount, 3);
    EXPECT_EQ(compared.untracked(), 5);
}

TEST(ObservedTest, ObserversSeeTheNewValueAlreadyStored) {
    Observed<std::string> text;
    std::string seen;
    // The callback reads the value back instead of receiving it. Were observers told before the
    // store, it would see the old empty text.
    auto c = text.changed().connect([&] { seen = text.untracked(); });
    text.set("new");
    EXPECT_EQ(seen, "new");
}

TEST(ObservationTest, CallsBackOncePerChangeOfWhatWasRead) {
    Observed<int> read(1), unread(1);
    int calls = 0;
    Observation observation;
    // A std::function, since the lambda must be able to name itself. An observation calls back for
    // one change and is then spent, so the callback tracks again. That assigns over the handle
    // whose callback is still running, which therefore has to survive its own replacement.
    std::function<void()> render = [&] {
        observation = Observation::track([&] { (void)read.get(); }, [&] {
            ++calls;
            render();  // track again, as a view does after redrawing
        });
    };
    render();

    // This value was not read in the tracked block, so writing it concerns nobody.
    unread.set(2);
    EXPECT_EQ(calls, 0);
    read.set(2);
    EXPECT_EQ(calls, 1);
    read.set(2);  // equal: not a change
    EXPECT_EQ(calls, 1);
    read.set(3);
    EXPECT_EQ(calls, 2);
}

TEST(ObservationTest, SeveralChangesBeforeTheCallbackRunCallItOnce) {
    ManualMainQueue queue;
    Observed<int> a(0), b(0);
    int calls = 0;
    // With a queue given, the first change ends the tracking and posts the callback. The two later
    // writes find no active tracking, and reading one value twice adds no second call.
    auto observation = Observation::track(
        [&] {
            (void)a.get();
            (void)b.get();
            (void)a.get();
        },
        [&] { ++calls; }, queue);
    EXPECT_TRUE(observation.isActive());
    a.set(1);
    b.set(1);
    a.set(2);
    EXPECT_EQ(calls, 0);  // posted, not yet run
    EXPECT_FALSE(observation.isActive());
    queue.runPending();
    EXPECT_EQ(calls, 1);
}

TEST(ObservationTest, NestedTrackingRecordsReadsForBoth) {
    Observed<int> inner(0);
    int outerCalls = 0, innerCalls = 0;
    // Kept outside the tracked block, because a handle destroyed at the end of that block would
    // take its callback with it.
    Observation nested;
    auto outer = Observation::track(
        [&] { nested = Observation::track([&] { (void)inner.get(); }, [&] { ++innerCalls; }); },
        [&] { ++outerCalls; });
    inner.set(1);
    EXPECT_EQ(innerCalls, 1);
    EXPECT_EQ(outerCalls, 1);
}

TEST(ObservationTest, UntrackedReadsReachOnlyTheTrackingStartedInside) {
    Observed<int> inner(0), outside(0);
    int outerCalls = 0, innerCalls = 0;
    Observation nested;
    auto outer = Observation::track(
        [&] {
            // The untracked scope hides the inner read from the outer tracking, while the tracking
            // started within it still records. Compare the nested case above, where one write
            // reaches both.
            Observation::untracked([&] { nested = Observation::track([&] { (void)inner.get(); }, [&] { ++innerCalls; }); });
            (void)outside.get();  // the outer tracking records again once it is back
        },
        [&] { ++outerCalls; });
    inner.set(1);
    EXPECT_EQ(innerCalls, 1);
    EXPECT_EQ(outerCalls, 0);
    outside.set(1);
    EXPECT_EQ(outerCalls, 1);
}

TEST(ObservationTest, ADroppedHandleNeverCallsBack) {
    ManualMainQueue queue;
    Observed<int> value(0);
    int calls = 0;
    {
        // The handle dies at the end of this scope, so the write that follows has nobody to call.
        auto observation = Observation::track([&] { (void)value.get(); }, [&] { ++calls; });
    }
    value.set(1);
    auto posted = Observation::track([&] { (void)value.get(); }, [&] { ++calls; }, queue);
    value.set(2);
    // The write before this has already posted the callback. Cancelling must also stop work that
    // waits in the queue, not just future changes.
    posted.cancel();
    queue.runPending();
    EXPECT_EQ(calls, 0);
}

TEST(ManualMainQueueTest, DelayedWorkRunsInOrderOfDueTimeOnTheVirtualClock) {
    ManualMainQueue queue;
    std::vector<std::string> ran;
    std::vector<MainQueue::Duration> at;
    // The name is captured by value because the parameter is gone when the queued work runs. The
    // vectors and the queue are captured by reference and outlive it.
    auto note = [&](std::string name) {
        return [&, name] {
            ran.push_back(name);
            at.push_back(queue.now());
        };
    };
    queue.postAfter(300ms, note("late"));
    queue.postAfter(100ms, note("early"));
    queue.postAfter(100ms, note("early-second"));
    queue.post(note("now"));
    EXPECT_TRUE(queue.isCurrent());

    // Just the undelayed work is due at time 0; the three delayed items stay queued.
    EXPECT_EQ(queue.runPending(), 1u);
    // The clock goes from 0 to 150ms, which passes both items due at 100ms. Their equal due times
    // leave posting order to decide.
    EXPECT_EQ(queue.advance(150ms), 2u);
    EXPECT_EQ(queue.now(), MainQueue::Duration(150ms));
    // Work posted while running, due inside the advanced span, also runs.
    queue.post([&] { queue.postAfter(50ms, note("posted-on-the-way")); });
    // The span runs from 150ms to 350ms. The posting closure runs first at 150ms, its new work at
    // 200ms and "late" at 300ms, which makes three. The recorded times show the clock standing at
    // each item's due time while it runs, not at the end of the span.
    EXPECT_EQ(queue.advance(200ms), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "early", "early-second", "posted-on-the-way", "late"}));
    EXPECT_EQ(at[1], MainQueue::Duration(100ms));
    EXPECT_EQ(at[3], MainQueue::Duration(200ms));
    EXPECT_EQ(at[4], MainQueue::Duration(300ms));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

// A timer runs where work posted at its last start would: restarting moves
// it past work posted meanwhile, a stop calls it off, and a timer or a queue
// may go first.
TEST(ManualMainQueueTest, ATimerRunsOnceWhereWorkPostedAtItsLastStartWould) {
    ManualMainQueue queue;
    std::vector<std::string> ran;
    std::vector<MainQueue::Duration> at;
    const auto timer = queue.makeTimer([&] {
        ran.push_back("timer");
        at.push_back(queue.now());
    });
    timer->start(400ms);
    EXPECT_EQ(queue.pendingCount(), 1u);
    queue.advance(300ms);
    queue.postAfter(400ms, [&] { ran.push_back("posted before"); });
    // The clock stands at 300ms, so this start is due at 700ms and takes the place of the one due
    // at 400ms. The pending count of 3 shows the old start left no entry behind.
    timer->start(400ms);
    queue.postAfter(400ms, [&] { ran.push_back("posted after"); });
    EXPECT_EQ(queue.pendingCount(), 3u);
    // This reaches 699ms, well past 400ms, so a leftover of the first start would have run here.
    EXPECT_EQ(queue.advance(399ms), 0u);
    EXPECT_EQ(queue.advance(1ms), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"posted before", "timer", "posted after"}));
    EXPECT_EQ(at, (std::vector<MainQueue::Duration>{700ms}));
    EXPECT_EQ(queue.pendingCount(), 0u);

    timer->start(100ms);
    timer->stop();
    EXPECT_EQ(queue.pendingCount(), 0u);
    queue.advance(1s);
    // A negative delay counts as due at once: runPending runs it without moving the clock. The
    // size of 4 also proves that the stopped start did not run during the second before.
    timer->start(-5ms);
    EXPECT_EQ(queue.runPending(), 1u);
    EXPECT_EQ(ran.size(), 4u);

    // Work that drops its own timer.
    std::unique_ptr<MainQueueTimer> dropped;
    // The callback destroys the timer that holds it, so running it must not depend on the timer
    // still being there afterwards.
    dropped = queue.makeTimer([&] { dropped.reset(); });
    dropped->start(10ms);
    queue.advance(10ms);
    EXPECT_EQ(dropped, nullptr);

    auto outliving = std::make_unique<ManualMainQueue>();
    auto left = outliving->makeTimer([] {});
    left->start(1ms);
    // The queue goes first here. Starting and stopping the timer it left behind must have no
    // effect and must not touch the destroyed queue.
    outliving.reset();
    left->start(1ms);
    left->stop();
}

// The timer every other queue has: each start posts, and only the latest runs.
TEST(ManualMainQueueTest, ThePostedTimerRunsOnlyItsLatestStart) {
    ManualMainQueue queue;
    int ran = 0;
    // The qualified call bypasses virtual dispatch and takes the base class's timer, even though
    // the object is a manual queue.
    const auto timer = queue.MainQueue::makeTimer([&] { ++ran; });
    timer->start(400ms);
    queue.advance(300ms);
    timer->start(400ms);
    // The clock reaches 699ms. The work posted by the first start came due at 400ms and must have
    // done nothing.
    queue.advance(399ms);
    EXPECT_EQ(ran, 0);
    queue.advance(1ms);
    EXPECT_EQ(ran, 1);
    timer->start(10ms);
    timer->stop();
    queue.advance(1s);
    EXPECT_EQ(ran, 1);
    timer->start(10ms);
    queue.advance(10ms);
    EXPECT_EQ(ran, 2);
}

TEST(ManualMainQueueTest, IsCurrentOnlyOnItsOwnThread) {
    ManualMainQueue queue;
    // Starts as true so that the test fails if the job does not run. The wait finishes the job
    // before the variable is read.
    bool elsewhere = true;
    TaskHandle::run([&](const TaskHandle&) { elsewhere = queue.isCurrent(); }).wait();
    EXPECT_FALSE(elsewhere);
}

// What debug builds assert on every Observed write: while a main queue owns
// state, only its thread may write; with none, plain core code writes freely.
TEST(StateOwnershipTest, WritesBelongToTheOwningQueuesThread) {
    const auto allowedElsewhere = [] {
        bool allowed = false;
        TaskHandle::run([&](const TaskHandle&) { allowed = StateOwnership::writeAllowedHere(); }).wait();
        return allowed;
    };
    EXPECT_TRUE(allowedElsewhere());
    {
        // Ownership lasts as long as the queue: writes from another thread are refused inside this
        // scope and allowed again after it.
        ManualMainQueue queue;
        EXPECT_TRUE(StateOwnership::writeAllowedHere());
        EXPECT_FALSE(allowedElsewhere());
    }
    EXPECT_TRUE(allowedElsewhere());
}

namespace {

// What a request needs from its owner: a token it raises and a slot for the running task. The
// published list collects the results that arrive.
struct Owner {
    std::int64_t token = 0;
    Task task;
    std::vector<std::string> published;
};

}  // namespace

TEST(RequestTokenTest, OfTwoQuickRequestsOnlyTheSecondPublishes) {
    ManualMainQueue queue;
    auto owner = std::make_shared<Owner>();
    std::vector<TaskHandle> started;
    for (std::string name : {"first", "second"}) {
        BackgroundTask::request<Owner, std::string>(
            owner->task, owner->token, queue, owner, [](const Owner& o) { return o.token; },
            [name](const TaskHandle&) { return name; },
            [](Owner& o, std::string result) { o.published.push_back(std::move(result)); });
        // The handle is copied because the next request replaces the one in the owner, and the
        // test still has to wait for the first job. The second request raises the token from 1 to
        // 2 and cancels the first task.
        started.push_back(*owner->task);
    }
    for (auto& task : started) task.wait();
    queue.runPending();
    EXPECT_EQ(owner->token, 2);
    EXPECT_TRUE(started[0].isCancelled());
    EXPECT_FALSE(started[1].isCancelled());
    EXPECT_EQ(owner->published, (std::vector<std::string>{"second"}));
}

TEST(RequestTokenTest, AGoneOwnerPublishesNothing) {
    ManualMainQueue queue;
    auto owner = std::make_shared<Owner>();
    int published = 0;
    BackgroundTask::request<Owner, int>(
        owner->task, owner->token, queue, owner, [](const Owner& o) { return o.token; },
        [](const TaskHandle&) { return 7; }, [&](Owner&, int) { ++published; });
    TaskHandle task = *owner->task;
    task.wait();
    // The job has finished but its result has not been delivered. Dropping the last owner here
    // must turn the delivery into nothing rather than keep the owner alive.
    owner.reset();
    queue.runPending();
    EXPECT_EQ(published, 0);
}

TEST(RequestTokenTest, AJobThatThrowsPublishesNothingAndStillFinishes) {
    ManualMainQueue queue;
    auto owner = std::make_shared<Owner>();
    int published = 0;
    BackgroundTask::request<Owner, int>(
        owner->task, owner->token, queue, owner, [](const Owner& o) { return o.token; },
        [](const TaskHandle&) -> int { throw CancellationError(); }, [&](Owner&, int) { ++published; });
    owner->task->wait();
    EXPECT_TRUE(owner->task->isFinished());
    queue.runPending();
    EXPECT_EQ(published, 0);
}

TEST(RequestTokenTest, TheTokenWrapsAtTheTop) {
    ManualMainQueue queue;
    auto owner = std::make_shared<Owner>();
    owner->token = std::numeric_limits<std::int64_t>::max();
    const auto token = BackgroundTask::request<Owner, int>(
        owner->task, owner->token, queue, owner, [](const Owner& o) { return o.token; },
        [](const TaskHandle&) { return 1; }, [](Owner&, int) {});
    // The step past the largest value must wrap to the smallest. A plain signed increment would be
    // undefined behaviour there.
    EXPECT_EQ(token, std::numeric_limits<std::int64_t>::min());
    owner->task->wait();
    queue.runPending();
}
