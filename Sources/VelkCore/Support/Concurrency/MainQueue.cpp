#include "VelkCore/Support/Concurrency/MainQueue.hpp"

#include <algorithm>

namespace velk {

ManualMainQueue::ManualMainQueue() : thread_(std::this_thread::get_id()) {}

void ManualMainQueue::post(Work work) { postAfter(Duration::zero(), std::move(work)); }

void ManualMainQueue::postAfter(Duration delay, Work work) {
    std::lock_guard guard(lock_);
    const Duration due = now_ + std::max(delay, Duration::zero());
    items_.emplace(std::pair(due, nextSequence_++), std::move(work));
}

bool ManualMainQueue::isCurrent() const { return std::this_thread::get_id() == thread_; }

MainQueue::Duration ManualMainQueue::now() const {
    std::lock_guard guard(lock_);
    return now_;
}

std::size_t ManualMainQueue::pendingCount() const {
    std::lock_guard guard(lock_);
    return items_.size();
}

bool ManualMainQueue::runNext(Duration until) {
    Work work;
    {
        std::lock_guard guard(lock_);
        if (items_.empty() || items_.begin()->first.first > until) return false;
        auto first = items_.begin();
        now_ = std::max(now_, first->first.first);
        work = std::move(first->second);
        items_.erase(first);
    }
    // Outside the lock: the work may post more.
    work();
    return true;
}

std::size_t ManualMainQueue::runPending() { return advance(Duration::zero()); }

std::size_t ManualMainQueue::advance(Duration by) {
    Duration until;
    {
        std::lock_guard guard(lock_);
        until = now_ + std::max(by, Duration::zero());
    }
    std::size_t ran = 0;
    while (runNext(until)) ++ran;
    std::lock_guard guard(lock_);
    now_ = until;
    return ran;
}

}  // namespace velk
