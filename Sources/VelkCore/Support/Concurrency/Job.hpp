#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

// One kind of background work an owner runs, latest wins: starting it again
// cancels the run before, and only the latest start hands its result (or its
// failure) to the main queue, and only while the job still exists. The owner
// holds the job as a member, so a publish never reaches an owner that is gone,
// and the job goes only after every run it started has returned: a replaced
// run still posts to the queue the owner lent it.
template <class Result>
class Job {
public:
    using Work = std::function<Result(const TaskHandle&)>;
    using Publish = std::function<void(Result)>;
    using Failed = std::function<void(std::exception_ptr)>;

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    // Nothing publishes after this; every run is asked to stop and waited for.
    ~Job() { cancel(); }

    // Starts `work` on the shared pool. Its result goes to `publish` on
    // `queue`; a failure other than a cancellation is logged and goes to
    // `failed` when given. Returns the request's token.
    std::int64_t start(MainQueue& queue, Work work, Publish publish, Failed failed = {}) {
        state_->token = wrappingIncrement(state_->token);
        const std::int64_t mine = state_->token;
        std::weak_ptr<State> state = state_;
        task_.replace(TaskHandle::run([&queue, state, mine, work = std::move(work), publish = std::move(publish),
                                 failed = std::move(failed)](const TaskHandle& handle) mutable {
            std::optional<Result> result;
            std::exception_ptr failure;
            try {
                result.emplace(work(handle));
            } catch (...) {
                failure = std::current_exception();
                BackgroundTask::logFailure(failure);
                if (!failed || isCancellation(failure)) return;
            }
            queue.post([state, mine, publish = std::move(publish), failed = std::move(failed),
                        result = std::move(result), failure]() mutable {
                const std::shared_ptr<State> alive = state.lock();
                if (!alive || alive->token != mine) return;
                if (result) publish(std::move(*result));
                else failed(failure);
            });
        }));
        return mine;
    }

    // Drops the running request: it may finish, but publishes nothing.
    void cancel() {
        state_->token = wrappingIncrement(state_->token);
        if (task_) task_->cancel();
    }

    // The token of the latest start (or cancel).
    std::int64_t token() const { return state_->token; }
    bool isCurrent(std::int64_t token) const { return state_->token == token; }
    bool isRunning() const { return task_ && !task_->isFinished(); }
    // Blocks until the latest run has returned (shutdown, tests).
    void wait() const {
        if (task_) task_->wait();
    }
    const Task& task() const { return task_; }

private:
    struct State {
        std::int64_t token = 0;  // read and written on the main queue only
    };
    static bool isCancellation(std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CancellationError&) {
            return true;
        } catch (...) {
            return false;
        }
    }

    std::shared_ptr<State> state_ = std::make_shared<State>();
    Task task_;
};

}  // namespace velk
