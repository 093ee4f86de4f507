/*
 * Calls a callback on a thread of its own at steady-clock deadlines, until `cancel` sets the flag
 * under the mutex, wakes the sleeper and joins it.
 */
#include "VelkCore/Features/Music/Drums/StepTimer.hpp"

#include <pthread.h>

#include <algorithm>

namespace velk {

DeadlineStepTimer::~DeadlineStepTimer() { cancel(); }

void DeadlineStepTimer::start(std::chrono::nanoseconds period, Fire fire) {
    cancel();
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = false;
    }
    // `run` divides by the period, so it must not be zero.
    const auto step = std::max(period, std::chrono::nanoseconds(1));
    thread_ = std::thread([this, step, fire = std::move(fire)] { run(step, fire); });
    pthread_setname_np(thread_.native_handle(), "velk.drums.step");
}

void DeadlineStepTimer::cancel() {
    {
        const std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    wake_.notify_all();
    // A thread can't join itself, so a `cancel` from within `fire` doesn't wait.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void DeadlineStepTimer::run(std::chrono::nanoseconds period, const Fire& fire) {
    using Clock = std::chrono::steady_clock;
    auto deadline = Clock::now();
    std::unique_lock lock(mutex_);
    for (;;) {
        if (wake_.wait_until(lock, deadline, [this] { return cancelled_; })) return;
        // Unlocked, as `fire` may call `cancel`, which takes the mutex.
        lock.unlock();
        deadline_ = deadline;
        if (fire) fire();
        lock.lock();
        deadline += period;
        // After a stall the next deadline is the first one still ahead.
        const auto now = Clock::now();
        // With a 10 ms period, a deadline at 100 and now at 125, this adds 30 and gives 130.
        if (deadline <= now) deadline += period * ((now - deadline) / period + 1);
    }
}

}  // namespace velk
