/*
 * Runs jobs on the shared pool and lets an owner outlive none of the jobs it started, except one
 * it is being destroyed from. The pool's closure and the handles share one state, whose `finished`
 * flag is set under its lock once the work has returned or thrown. A `Task` moves a displaced
 * handle to `retired_`, and `cancelAndWait` later blocks on what is left there.
 */
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

namespace {
// The state of the job the calling thread runs, so that a holder let go from
// inside its own job does not wait for itself.
thread_local const void* runningHere = nullptr;
}  // namespace

TaskHandle TaskHandle::run(std::function<void(const TaskHandle&)> work) {
    TaskHandle handle;
    detail::runOnSharedPool([handle, work = std::move(work)]() mutable {
        const void* outer = std::exchange(runningHere, handle.state_.get());
        try {
            work(handle);
        } catch (...) {
            BackgroundTask::logFailure(std::current_exception());
        }
        // What the work holds (a store, a model) goes before a waiting owner
        // hears that it ended, so the owner may close or reopen it at once.
        work = nullptr;
        // Restored only after `work` is destroyed: its captures may hold the last reference to an
        // owner whose `Task` holds this very job, and that destructor must still see the job as
        // running here or it would wait forever.
        runningHere = outer;
        {
            std::lock_guard guard(handle.state_->lock);
            handle.state_->finished = true;
        }
        handle.state_->done.notify_all();
    });
    return handle;
}

bool TaskHandle::isFinished() const {
    std::lock_guard guard(state_->lock);
    return state_->finished;
}

void TaskHandle::wait() const {
    std::unique_lock guard(state_->lock);
    state_->done.wait(guard, [&] { return state_->finished; });
}

bool TaskHandle::isRunningHere() const noexcept { return runningHere == state_.get(); }

Task::Task(Task&& other) noexcept
    : current_(std::exchange(other.current_, std::nullopt)), retired_(std::move(other.retired_)) {
    other.retired_.clear();
}

Task& Task::operator=(Task&& other) noexcept {
    if (this == &other) return *this;
    retire();
    for (TaskHandle& held : other.retired_) retired_.push_back(std::move(held));
    other.retired_.clear();
    current_ = std::exchange(other.current_, std::nullopt);
    return *this;
}

Task& Task::operator=(TaskHandle next) {
    retire();
    current_ = std::move(next);
    return *this;
}

void Task::replace(TaskHandle next) {
    // The flag is raised before the assignment, after which `current_` is already `next`.
    if (current_) current_->cancel();
    *this = std::move(next);
}

void Task::reset() { retire(); }

void Task::retire() {
    // Dropping finished handles at each change keeps the list from growing with every job an owner
    // has ever started.
    std::erase_if(retired_, [](const TaskHandle& held) { return held.isFinished(); });
    if (current_) retired_.push_back(std::move(*current_));
    current_.reset();
}

bool Task::isRunning() const {
    if (current_ && !current_->isFinished()) return true;
    return std::any_of(retired_.begin(), retired_.end(), [](const TaskHandle& held) { return !held.isFinished(); });
}

void Task::cancelAndWait() {
    retire();
    // All flags go up before the first wait, so the jobs wind down side by side instead of one
    // after another.
    for (const TaskHandle& held : retired_) held.cancel();
    for (const TaskHandle& held : retired_) {
        if (!held.isRunningHere()) held.wait();
    }
    retired_.clear();
}

void BackgroundTask::logFailure(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
    } catch (const std::exception& error) {
        Log::errors().error("A background job failed: " + technicalDescription(error));
    } catch (...) {
        Log::errors().error("A background job failed");
    }
}

}  // namespace velk
