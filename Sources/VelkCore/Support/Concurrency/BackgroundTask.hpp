#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"

namespace velk {

// The handle of a job running on the shared worker pool. Cancelling only
// raises a flag the job may read: a cancelled job may still finish, which is
// why results are kept out by request tokens and not by cancelling.
class TaskHandle {
public:
    // Runs `work` on the shared pool; it receives its own handle to poll.
    static TaskHandle run(std::function<void(const TaskHandle&)> work);

    void cancel() const noexcept { state_->cancelled.cancel(); }
    bool isCancelled() const noexcept { return state_->cancelled.isCancelled(); }
    // The same flag for loops that poll a CancelToken.
    const CancelToken* cancelToken() const noexcept { return &state_->cancelled; }
    bool isFinished() const;
    // Blocks until the work has returned (tests, shutdown).
    void wait() const;

    bool operator==(const TaskHandle& other) const noexcept { return state_ == other.state_; }
    // Whether the calling thread is the one running this work.
    bool isRunningHere() const noexcept;

private:
    struct State {
        CancelToken cancelled;
        mutable std::mutex lock;
        mutable std::condition_variable done;
        bool finished = false;
    };
    TaskHandle() : state_(std::make_shared<State>()) {}
    std::shared_ptr<State> state_;
};

// The job an owner runs for one kind of work, as owners hold it. A job that
// is replaced or let go is kept until it has returned: it may still read
// what its owner lent it and post to the owner's queue, so the holder, and
// with it its owner, goes only after every job it held has ended (asking
// each to stop first). Used on the owner's thread.
class Task {
public:
    Task() = default;
    Task(std::nullopt_t) {}
    Task(TaskHandle task) : current_(std::move(task)) {}
    Task(Task&& other) noexcept;
    Task& operator=(Task&& other) noexcept;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { cancelAndWait(); }

    // Holds `next`; the job held before runs on to its end, still waited for.
    Task& operator=(TaskHandle next);
    // Asks the job held before to stop, and holds `next` in its place.
    void replace(TaskHandle next);
    // Lets go of the current job without asking it to stop; it is still
    // waited for.
    void reset();

    bool has_value() const noexcept { return current_.has_value(); }
    explicit operator bool() const noexcept { return current_.has_value(); }
    const TaskHandle& operator*() const { return *current_; }
    const TaskHandle* operator->() const { return &*current_; }

    // Whether any job held, current or let go, has not returned yet.
    bool isRunning() const;
    // Asks every job held to stop, then waits for each to return.
    void cancelAndWait();

private:
    void retire();

    std::optional<TaskHandle> current_;
    std::vector<TaskHandle> retired_;
};

namespace BackgroundTask {

// A job that ended by throwing publishes nothing; anything but a
// cancellation is logged.
void logFailure(std::exception_ptr failure);

// Runs `work` on the shared pool and then, on `queue`, hands its result to
// `publish`, but only while `owner` still exists and `isCurrent` holds for
// it at that moment. A result that is no longer wanted is dropped silently.
template <class Owner, class Result>
TaskHandle runPublishing(MainQueue& queue, std::weak_ptr<Owner> owner,
                         std::function<Result(const TaskHandle&)> work, std::function<bool(Owner&)> isCurrent,
                         std::function<void(Owner&, Result)> publish) {
    return TaskHandle::run([&queue, owner = std::move(owner), work = std::move(work), isCurrent = std::move(isCurrent),
                            publish = std::move(publish)](const TaskHandle& handle) mutable {
        std::optional<Result> result;
        try {
            result.emplace(work(handle));
        } catch (...) {
            logFailure(std::current_exception());
            return;
        }
        queue.post([owner = std::move(owner), isCurrent = std::move(isCurrent), publish = std::move(publish),
                    result = std::move(result)]() mutable {
            const std::shared_ptr<Owner> alive = owner.lock();
            if (!alive || !isCurrent(*alive)) return;
            publish(*alive, std::move(*result));
        });
    });
}

// The request-token discipline of a task-and-token pair, on the main queue:
// the token is raised, the held task is asked to stop (and still waited
// for), and a new task is started and held. Its result is published only while the owner exists and the
// owner's token (read by `tokenOf` at that moment) is still the one raised
// here. Returns the new token.
template <class Owner, class Result>
std::int64_t request(Task& task, std::int64_t& token, MainQueue& queue, std::weak_ptr<Owner> owner,
                     std::function<std::int64_t(const Owner&)> tokenOf,
                     std::function<Result(const TaskHandle&)> work, std::function<void(Owner&, Result)> publish) {
    token = wrappingIncrement(token);
    const std::int64_t mine = token;
    task.replace(runPublishing<Owner, Result>(
        queue, std::move(owner), std::move(work),
        [tokenOf = std::move(tokenOf), mine](Owner& alive) { return tokenOf(alive) == mine; }, std::move(publish)));
    return mine;
}

}  // namespace BackgroundTask

}  // namespace velk
