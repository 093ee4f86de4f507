/*
 * Exercises the helpers that run work on other threads: a parallel map with a width limit,
 * background jobs, a serial queue, locked containers, and the small state machines that thin out
 * progress reports and repeated requests. The thread tests record what happened in atomics, in
 * locked boxes or in slots owned by one thread, and read it after a join, a future or the queue's
 * end. Expected orders and counts hold on any schedule, while sleeps merely make overlap likely.
 * Tests of width check the highest number of transforms seen at once.
 */
#include <gtest/gtest.h>
#include <tbb/parallel_for.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <latch>
#include <limits>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/ThreadStarts.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Concurrency/CoalescedRun.hpp"
#include "VelkCore/Support/Concurrency/LockedBoxes.hpp"
#include "VelkCore/Support/Concurrency/ProgressCoalescer.hpp"
#include "VelkCore/Support/Concurrency/SerialQueue.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

using namespace velk;
using namespace std::chrono_literals;

namespace {
// Counts the transforms running at one time.
struct Gauge {
    std::atomic<int> active{0};
    std::atomic<int> most{0};
    void enter() {
        int now = ++active;
        // A failed exchange reloads seen, so the loop ends once this thread has stored its value
        // or another has recorded one at least as high.
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
    }
    void leave() { --active; }
};

std::vector<int> range(int n) {
    std::vector<int> v(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = i;
    return v;
}
}  // namespace

TEST(BoundedConcurrency, MapKeepsInputOrderAndItsWidth) {
    Gauge gauge;
    // Later inputs finish first.
    auto results = BoundedConcurrency::map(range(10), 3, [&](int i) {
        gauge.enter();
        // Input 0 sleeps 20 ms and input 9 sleeps 2 ms, so results stored in order of finishing
        // would come out shuffled.
        std::this_thread::sleep_for(std::chrono::milliseconds(2 * (10 - i)));
        gauge.leave();
        return std::to_string(i * i);
    });
    ASSERT_EQ(results.size(), 10u);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(results[static_cast<std::size_t>(i)], std::to_string(i * i));
    // Only the upper bound is strict. A busy machine may never overlap two transforms, so the test
    // does not ask for 3.
    EXPECT_LE(gauge.most.load(), 3);
    EXPECT_GE(gauge.most.load(), 1);
}

TEST(BoundedConcurrency, NestedParallelLoopsDoNotWidenTheMap) {
    // Transforms that wait on parallel loops of their own still count
    // against the width while they wait.
    Gauge gauge;
    auto results = BoundedConcurrency::map(range(12), 2, [&](int i) {
        gauge.enter();
        std::atomic<int> sum{0};
        // A thread waiting on a TBB loop may pick up other tasks meanwhile. Were it to start
        // another transform here, that one would enter the gauge before this one leaves, and most
        // would pass 2.
        tbb::parallel_for(0, 64, HandOff::spread([&](int k) {
            std::this_thread::sleep_for(50us);
            sum += k;
        }));
        gauge.leave();
        return i + sum.load();
    });
    // The numbers 0 to 63 add up to 2016, so each result also shows that its inner loop ran in
    // full before the transform returned.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(results[static_cast<std::size_t>(i)], i + 2016);
    EXPECT_LE(gauge.most.load(), 2);
}

TEST(BoundedConcurrency, SmallMapsRunInOrderOnTheCallingThread) {
    const auto caller = std::this_thread::get_id();
    struct Case {
        int inputs, width;
    };
    // With at most one input or a width of 1 or less there is nothing to share out. Zero and
    // negative widths act as 1 rather than failing.
    for (Case c : {Case{0, 4}, Case{1, 4}, Case{5, 1}, Case{5, 0}, Case{5, -3}}) {
        std::vector<int> order;
        auto results = BoundedConcurrency::map(range(c.inputs), c.width, [&](int i) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            // The vector has no lock, which is fine just because these cases stay on the calling
            // thread.
            order.push_back(i);
            return i * 2.0;
        });
        EXPECT_EQ(order, range(c.inputs));
        ASSERT_EQ(results.size(), static_cast<std::size_t>(c.inputs));
        for (int i = 0; i < c.inputs; ++i) EXPECT_EQ(results[static_cast<std::size_t>(i)], i * 2.0);
    }
}

TEST(BoundedConcurrency, AThrowingTransformStopsTheMapAndIsRethrown) {
    std::atomic<int> started{0};
    EXPECT_THROW(BoundedConcurrency::map(range(200), 2,
                                         [&](int i) {
                                             ++started;
                                             if (i == 3) throw std::runtime_error("bad input");
                                             std::this_thread::sleep_for(1ms);
                                             return i;
                                         }),
                 std::runtime_error);
    // Input 3 throws early, so the map must give up before it has started all 200. The exact
    // number depends on the schedule.
    EXPECT_LT(started.load(), 200);
}

TEST(BoundedConcurrency, DefaultWidthIsTheProcessorCountWithinTwoToEight) {
    struct Case {
        long processors;
        int width;
    };
    // Counts below 2 are raised to 2 and counts above 8 cut to 8, so an unknown count given as 0
    // still yields a usable width.
    for (Case c : {Case{0, 2}, Case{1, 2}, Case{2, 2}, Case{4, 4}, Case{8, 8}, Case{16, 8}, Case{256, 8}}) {
        EXPECT_EQ(BoundedConcurrency::clampedWidth(c.processors), c.width) << c.processors;
    }
    EXPECT_GE(BoundedConcurrency::activeProcessorCount(), 1);
    EXPECT_EQ(BoundedConcurrency::defaultWidth(),
              BoundedConcurrency::clampedWidth(BoundedConcurrency::activeProcessorCount()));
}

TEST(BoundedConcurrency, OffActorRunsAwayFromTheCaller) {
    const auto caller = std::this_thread::get_id();
    auto value = offActor([caller] { return std::this_thread::get_id() != caller ? 42 : -1; });
    // The job returns 42 just when it runs on another thread. An exception in a job is kept in its
    // future and thrown by get, as the next case shows.
    EXPECT_EQ(value.get(), 42);
    auto failure = offActor([]() -> int { throw std::invalid_argument("no"); });
    EXPECT_THROW(failure.get(), std::invalid_argument);
}

// Jobs that wait on each other finish on any machine: here each of more jobs
// than this machine has processors waits until all have started. The threads
// they need are not started on the thread that queues them (the window's
// thread must start none while a model's runtime is being opened).
TEST(BoundedConcurrency, BackgroundJobsThatWaitOnEachOtherAllStart) {
    // With more jobs than processors, a pool holding one thread per processor would leave the last
    // jobs queued while the others wait for them.
    const int count = BoundedConcurrency::activeProcessorCount() + 3;
    // Must come before starts is made, so that threads started here stay out of the count checked
    // at the end.
    detail::startSharedPool();  // as the program does at its start
    const velk::test::ThreadStarts starts;
    struct Meeting {
        std::mutex mutex;
        std::condition_variable arrived;
        int waiting = 0;
    };
    // Each job copies this pointer, so the mutex and the condition outlive the last job to use
    // them.
    auto meeting = std::make_shared<Meeting>();
    std::vector<std::future<bool>> done;
    for (int i = 0; i < count; ++i) {
        done.push_back(offActor([meeting, count] {
            // Waiting on the condition releases this lock, which lets the next job in to raise the
            // count.
            std::unique_lock lock(meeting->mutex);
            ++meeting->waiting;
            meeting->arrived.notify_all();
            // The cap only turns a hang into a failure.
            return meeting->arrived.wait_for(lock, std::chrono::seconds(60),
                                             [&] { return meeting->waiting == count; });
        }));
    }
    // False means a job ran into the cap before all had met.
    for (auto& job : done) EXPECT_TRUE(job.get());
    if (velk::test::ThreadStarts::available()) {
        EXPECT_EQ(starts.count(), 0);
    }
}

TEST(ProgressCoalescer, Interval) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double given, interval;
    };
    // An interval that is too short, negative, infinite or not a number becomes the 0.1 minimum. A
    // finite one from 0.1 up is kept.
    for (Case c : {Case{0.05, 0.1}, Case{0.1, 0.1}, Case{0.5, 0.5}, Case{5.0, 5.0}, Case{inf, 0.1}, Case{nan, 0.1},
                   Case{-1, 0.1}}) {
        EXPECT_EQ(ProgressCoalescer(c.given).interval(), c.interval) << c.given;
    }
    EXPECT_EQ(ProgressCoalescer().interval(), ProgressCoalescer::minimumInterval);
}

TEST(ProgressCoalescer, PublishRules) {
    // The calls below share one coalescer and depend on their order, since each published report
    // resets the time and count that later ones are measured against. Refused reports change
    // neither: the one at 100.4 does not delay the one at 100.5.
    ProgressCoalescer coalescer(0.5);
    EXPECT_TRUE(coalescer.shouldPublish(100.0, 1, 10, false));   // the first report
    EXPECT_FALSE(coalescer.shouldPublish(1000.0, 1, 10, false));  // same count, however late
    EXPECT_FALSE(coalescer.shouldPublish(100.4, 2, 10, false));   // too soon
    EXPECT_TRUE(coalescer.shouldPublish(100.5, 2, 10, false));    // interval passed since 100.0
    EXPECT_FALSE(coalescer.shouldPublish(100.9, 3, 10, false));
    EXPECT_TRUE(coalescer.shouldPublish(100.9, 3, 10, true));  // finished always publishes
    EXPECT_TRUE(coalescer.shouldPublish(100.9, 3, 10, true));
    EXPECT_FALSE(coalescer.shouldPublish(101.3, 4, 10, false));  // the finished report counts as published
    EXPECT_TRUE(coalescer.shouldPublish(101.4, 4, 99, false));

    // Even a report at the most negative time is the first one.
    ProgressCoalescer early;
    // Having published nothing must be told apart from any time value. A starting time of 0 would
    // make this report look far too soon.
    EXPECT_TRUE(early.shouldPublish(-1e300, 0, 0, false));
}

TEST(ProgressCoalescer, NowIsMonotonicFromAProcessStart) {
    const double a = ProgressCoalescer::now();
    std::this_thread::sleep_for(2ms);
    const double b = ProgressCoalescer::now();
    EXPECT_GE(a, 0.0);
    EXPECT_GE(b - a, 0.002);
    // The origin has to be near the start of the process. Seconds counted from the Unix epoch
    // would be far above an hour.
    EXPECT_LT(b, 3600.0);
}

TEST(CoalescedRun, KeepsOnlyTheNewestWaitingRequest) {
    CoalescedRun<int> run;
    EXPECT_FALSE(run.isRunning());
    // A returned value means the caller must start that run now. An empty result means the request
    // was stored behind the current run.
    EXPECT_EQ(run.request(1), 1);
    EXPECT_TRUE(run.isRunning());
    EXPECT_EQ(run.request(2), std::nullopt);
    EXPECT_EQ(run.request(3), std::nullopt);
    EXPECT_EQ(run.finish(), 3);  // 2 was dropped
    // By handing out 3, finish has already begun the next run, so the state stays busy and the
    // caller owes another finish. The state turns idle when finish finds nothing waiting.
    EXPECT_TRUE(run.isRunning());
    EXPECT_EQ(run.finish(), std::nullopt);
    EXPECT_FALSE(run.isRunning());
    EXPECT_EQ(run.request(4), 4);
}

TEST(LockedBoxes, AQueueHandsEachElementToOneWorker) {
    LockedQueue<std::string> queue({"a", "b", "c"});
    // The latch holds the four workers until all have arrived, so that they reach the queue
    // together.
    std::latch start(4);
    std::optional<std::string> taken[4];
    std::vector<std::thread> workers;
    for (int w = 0; w < 4; ++w) {
        workers.emplace_back([&, w] {
            start.arrive_and_wait();
            // Each worker writes its own slot and the slots are read after the joins, so they need
            // no lock.
            taken[w] = queue.next();
        });
    }
    for (auto& worker : workers) worker.join();
    std::multiset<std::string> got;
    int empty = 0;
    for (const auto& t : taken) {
        if (t) got.insert(*t);
        else ++empty;
    }
    EXPECT_EQ(got, (std::multiset<std::string>{"a", "b", "c"}));
    // Four workers share three elements, so exactly one must come away with nothing. An element
    // handed out twice would show in the multiset above.
    EXPECT_EQ(empty, 1);
    EXPECT_EQ(queue.next(), std::nullopt);
}

TEST(LockedBoxes, CounterBoxAndChunks) {
    LockedCounter counter;
    LockedBox<std::vector<int>> box;
    // The box has no lock, so each thread must keep to its own index. The fill value -1 is no
    // possible count and would give away a slot left unwritten.
    UnsafeChunkBox<std::int64_t> chunks(8, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            std::int64_t last = 0;
            for (int i = 0; i < 1000; ++i) last = counter.increment();
            box.withLock([&](std::vector<int>& v) { v.push_back(t); });
            chunks[static_cast<std::size_t>(t)] = last;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(counter.value(), 8000);
    EXPECT_EQ(box.get().size(), 8u);
    std::set<std::int64_t> lasts(chunks.storage().begin(), chunks.storage().end());
    EXPECT_EQ(lasts.size(), 8u);  // increments hand out distinct values
    // The increment that reaches 8000 is the last one overall and so also the last of its thread,
    // which makes 8000 the largest value kept.
    EXPECT_EQ(*lasts.rbegin(), 8000);
}

TEST(SerialQueue, RunsJobsOneAtATimeInOrder) {
    // What the jobs touch is declared outside the queue's block, because the queue still runs jobs
    // while it is destroyed. The containers need no lock as long as one thread runs all the jobs.
    std::vector<int> order;
    std::set<std::thread::id> threads;
    Gauge gauge;
    {
        SerialQueue queue("velk.test.order");
        for (int i = 0; i < 50; ++i) {
            queue.async([&, i] {
                gauge.enter();
                threads.insert(std::this_thread::get_id());
                order.push_back(i);
                gauge.leave();
            });
        }
        // sync runs after what was queued before it, and gives its value.
        EXPECT_EQ(queue.sync([&] { return order.size(); }), 50u);
        for (int i = 50; i < 100; ++i) queue.async([&, i] { order.push_back(i); });
        // Queued but not waited for: destruction still runs them.
    }
    // Read after the block has ended, when the queue is gone and its remaining jobs have run.
    EXPECT_EQ(order, range(100));
    // The first fifty jobs recorded their thread: it must be one and the same, and not the
    // caller's.
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
    EXPECT_EQ(gauge.most.load(), 1);
}

TEST(SerialQueue, SyncRethrowsAndAFailedJobDoesNotStopTheQueue) {
    SerialQueue queue("velk.test.errors");
    EXPECT_THROW(queue.sync([]() -> int { throw std::logic_error("sync failure"); }), std::logic_error);
    // No future or waiting caller receives this exception, so the log is where it has to appear.
    queue.async([] { throw std::runtime_error("async failure"); });
    std::atomic<bool> ran{false};
    queue.async([&] { ran = true; });
    // Waits for both jobs queued above, so the flag and the log line are settled before they are
    // checked.
    queue.barrier();
    EXPECT_TRUE(ran.load());
    bool logged = false;
    for (const LogEntry& line : Log::recentLines(50)) {
        // The category is matched against the last part of the queue's name, "velk.test.errors".
        if (line.category == "errors" && line.message.find("async failure") != std::string::npos) logged = true;
    }
    EXPECT_TRUE(logged);
    // sync from the queue's own thread runs at once instead of waiting on itself.
    EXPECT_EQ(queue.sync([&] { return queue.sync([&] { return queue.isCurrent(); }); }), true);
}
