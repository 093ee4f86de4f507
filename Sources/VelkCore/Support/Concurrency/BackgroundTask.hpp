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

// An optional task handle, as owners hold them.
using Task = std::optional<TaskHandle>;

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
// the token is raised, the held task is cancelled, and a new task is started
// and held. Its result is published only while the owner exists and the
// owner's token (read by `tokenOf` at that moment) is still the one raised
// here. Returns the new token.
template <class Owner, class Result>
std::int64_t request(Task& task, std::int64_t& token, MainQueue& queue, std::weak_ptr<Owner> owner,
                     std::function<std::int64_t(const Owner&)> tokenOf,
                     std::function<Result(const TaskHandle&)> work, std::function<void(Owner&, Result)> publish) {
    token = wrappingIncrement(token);
    const std::int64_t mine = token;
    if (task) task->cancel();
    task = runPublishing<Owner, Result>(
        queue, std::move(owner), std::move(work),
        [tokenOf = std::move(tokenOf), mine](Owner& alive) { return tokenOf(alive) == mine; }, std::move(publish));
    return mine;
}

}  // namespace BackgroundTask

}  // namespace velk
