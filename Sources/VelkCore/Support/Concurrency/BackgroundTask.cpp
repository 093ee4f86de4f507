#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"

#include <string>

#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

TaskHandle TaskHandle::run(std::function<void(const TaskHandle&)> work) {
    TaskHandle handle;
    detail::runOnSharedPool([handle, work = std::move(work)]() mutable {
        try {
            work(handle);
        } catch (...) {
            BackgroundTask::logFailure(std::current_exception());
        }
        // What the work holds (a store, a model) goes before a waiting owner
        // hears that it ended, so the owner may close or reopen it at once.
        work = nullptr;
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
