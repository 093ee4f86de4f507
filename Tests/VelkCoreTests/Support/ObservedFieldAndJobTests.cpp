#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "VelkCore/Support/Concurrency/Job.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"

namespace velk {
namespace {

class Owner {
    VELK_OBSERVED_LIST()
    VELK_OBSERVED_FIELD(std::string, title, setTitle)
    VELK_OBSERVED_FIELD(int, count, setCount, Notify::always)

public:
    Owner() : title_("first") {}
};

TEST(ObservedFieldTest, DeclaresGetterSetterTypedAccessAndListEntry) {
    Owner owner;
    EXPECT_EQ(owner.title(), "first");
    int titleChanges = 0;
    int countChanges = 0;
    auto a = owner.titleObserved().changed().connect([&] { ++titleChanges; });
    auto b = owner.countObserved().changed().connect([&] { ++countChanges; });

    EXPECT_FALSE(owner.setTitle("first"));
    EXPECT_TRUE(owner.setTitle("second"));
    EXPECT_TRUE(owner.setCount(0));  // notifies on every assignment
    EXPECT_TRUE(owner.setCount(0));
    EXPECT_EQ(titleChanges, 1);
    EXPECT_EQ(countChanges, 2);

    ASSERT_EQ(owner.observables().size(), 2u);
    EXPECT_EQ(owner.observables()[0].first, "title");
    EXPECT_EQ(owner.observables()[0].second, &owner.titleObserved());
    EXPECT_EQ(owner.observables()[1].first, "count");
}

TEST(ObservedFieldTest, AViewTrackingTheGetterHearsTheSetter) {
    Owner owner;
    int renders = 0;
    auto observation = Observation::track([&] { (void)owner.title(); }, [&] { ++renders; });
    owner.setCount(3);
    EXPECT_EQ(renders, 0);
    owner.setTitle("changed");
    EXPECT_EQ(renders, 1);
}

// Runs the queue until the job's latest run has returned and its answer was posted.
void settle(ManualMainQueue& queue, const Job<int>& job) {
    job.wait();
    queue.runPending();
}

TEST(JobTest, OnlyTheLatestStartPublishes) {
    ManualMainQueue queue;
    Job<int> job;
    std::vector<int> published;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();

    job.start(queue, [released](const TaskHandle&) { released.wait(); return 1; },
              [&](int value) { published.push_back(value); });
    const TaskHandle first = *job.task();
    const std::int64_t second = job.start(queue, [](const TaskHandle&) { return 2; },
                                          [&](int value) { published.push_back(value); });
    EXPECT_TRUE(first.isCancelled());
    release.set_value();
    first.wait();
    settle(queue, job);
    EXPECT_EQ(published, std::vector<int>{2});
    EXPECT_TRUE(job.isCurrent(second));
}

TEST(JobTest, CancelledOrDestroyedJobsPublishNothing) {
    ManualMainQueue queue;
    std::vector<int> published;
    {
        Job<int> job;
        job.start(queue, [](const TaskHandle&) { return 1; }, [&](int value) { published.push_back(value); });
        job.cancel();
        settle(queue, job);
    }
    {
        auto job = std::make_unique<Job<int>>();
        job->start(queue, [](const TaskHandle&) { return 2; }, [&](int value) { published.push_back(value); });
        job->wait();
        job.reset();
        queue.runPending();
    }
    EXPECT_TRUE(published.empty());
}

TEST(JobTest, FailuresReachTheFailedHandlerButCancellationsDoNot) {
    ManualMainQueue queue;
    Job<int> job;
    std::vector<std::string> failures;
    auto failed = [&](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::runtime_error& error) {
            failures.emplace_back(error.what());
        }
    };
    job.start(queue, [](const TaskHandle&) -> int { throw std::runtime_error("disk gone"); }, [](int) {}, failed);
    settle(queue, job);
    job.start(queue, [](const TaskHandle&) -> int { throw CancellationError(); }, [](int) {}, failed);
    settle(queue, job);
    EXPECT_EQ(failures, std::vector<std::string>{"disk gone"});
}

TEST(TaskTest, AJobLetGoIsWaitedForWithItsHolderButNeverByItself) {
    struct Case {
        const char* name;
        std::function<void(Task&)> letGo;
    };
    const std::vector<Case> cases{
        {"replaced", [](Task& task) { task.replace(TaskHandle::run([](const TaskHandle&) {})); }},
        {"overwritten", [](Task& task) { task = TaskHandle::run([](const TaskHandle&) {}); }},
        {"reset", [](Task& task) { task.reset(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> ended{false};
        auto holder = std::make_unique<Task>(TaskHandle::run([released, &ended](const TaskHandle&) {
            released.wait();
            ended = true;
        }));
        const TaskHandle first = **holder;
        c.letGo(*holder);
        std::thread opener([&] { release.set_value(); });
        holder.reset();
        EXPECT_TRUE(ended);
        opener.join();
        first.wait();
    }

    // A job that holds the last reference to its own holder lets it go on
    // its own thread: the holder does not wait for the job that is ending it.
    std::promise<void> drop;
    std::shared_future<void> dropped = drop.get_future().share();
    auto owner = std::make_shared<Task>();
    *owner = TaskHandle::run([owner, dropped](const TaskHandle&) { dropped.wait(); });
    const TaskHandle own = **owner;
    owner.reset();
    drop.set_value();
    own.wait();  // never returns if the holder waits for the job ending it
}

}  // namespace
}  // namespace velk
