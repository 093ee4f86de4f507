/*
 * Runs posted work on the thread inside run(), sleeping on a condition variable until the earliest
 * due time. Posting and stopping change the state under the lock and then wake the loop, which
 * releases the lock around each piece of work.
 */
#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"

#include <algorithm>

namespace velk {

RunLoopMainQueue::RunLoopMainQueue() : thread_(std::this_thread::get_id()) {}

void RunLoopMainQueue::post(Work work) { postAfter(Duration::zero(), std::move(work)); }

void RunLoopMainQueue::postAfter(Duration delay, Work work) {
    {
        std::lock_guard guard(lock_);
        const auto due = Clock::now() + std::max(delay, Duration::zero());
        items_.emplace(std::pair(due, nextSequence_++), std::move(work));
    }
    changed_.notify_all();
}

bool RunLoopMainQueue::isCurrent() const {
    std::lock_guard guard(lock_);
    return std::this_thread::get_id() == thread_;
}

void RunLoopMainQueue::run() {
    std::unique_lock guard(lock_);
    thread_ = std::this_thread::get_id();
    stopping_ = false;
    while (!stopping_) {
        if (items_.empty()) {
            changed_.wait(guard);
            continue;
        }
        const auto due = items_.begin()->first.first;
        if (due > Clock::now()) {
            // The loop starts over after any wake, since a post may have put earlier work in front
            // or stop() may have been called; sleeping on to the old due time would miss both.
            changed_.wait_until(guard, due);
            continue;
        }
        Work work = std::move(items_.begin()->second);
        items_.erase(items_.begin());
        // Outside the lock: the work may post more or stop the loop.
        guard.unlock();
        work();
        guard.lock();
    }
}

void RunLoopMainQueue::stop() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    changed_.notify_all();
}

}  // namespace velk
