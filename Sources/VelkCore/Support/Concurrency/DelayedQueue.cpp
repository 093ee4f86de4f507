/*
 * Holds delayed jobs in a map ordered by due time, while one timer thread moves each to a serial
 * queue when its time comes. The timer sleeps on wake_, which a new job, the queue's end and a
 * jump of a virtual clock all signal. mutex_ guards the map and the stop flag between the callers
 * and the timer.
 */
#include "VelkCore/Support/Concurrency/DelayedQueue.hpp"

#include <vector>

namespace velk {

SteadyClock& SteadyClock::live() {
    static SteadyClock clock;
    return clock;
}

SteadyClock::TimePoint SteadyClock::now() { return std::chrono::steady_clock::now(); }

void SteadyClock::waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, TimePoint deadline) {
    wake.wait_until(lock, deadline);
}

void SteadyClock::addWaker(const void*, std::function<void()>) {}

void SteadyClock::removeWaker(const void*) {}

SteadyClock::TimePoint VirtualClock::now() {
    std::lock_guard guard(mutex_);
    return now_;
}

void VirtualClock::waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, TimePoint) {
    wake.wait(lock);  // `advance` wakes the owner
}

void VirtualClock::addWaker(const void* owner, std::function<void()> wake) {
    std::lock_guard guard(mutex_);
    wakers_[owner] = std::move(wake);
}

void VirtualClock::removeWaker(const void* owner) {
    std::lock_guard guard(mutex_);
    wakers_.erase(owner);
}

void VirtualClock::advance(std::chrono::nanoseconds by) {
    std::vector<std::function<void()>> wake;
    {
        std::lock_guard guard(mutex_);
        now_ += by;
        for (const auto& [owner, waker] : wakers_) wake.push_back(waker);
    }
    // Outside the clock's lock: a waker takes its owner's lock, and owners
    // read the clock while holding theirs.
    for (const auto& waker : wake) waker();
}

DelayedQueue::DelayedQueue(std::string label, SteadyClock& clock) : clock_(clock), queue_(std::move(label)) {
    clock_.addWaker(this, [this] {
        // The timer holds this lock from its look at the clock until it sleeps, so taking it here
        // keeps the notification from falling between the two and being lost.
        std::lock_guard guard(mutex_);
        wake_.notify_all();
    });
    timer_ = std::thread([this] { runTimer(); });
}

DelayedQueue::~DelayedQueue() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
        waiting_.clear();
    }
    wake_.notify_all();
    settled_.notify_all();
    timer_.join();
    clock_.removeWaker(this);
}

std::shared_ptr<DelayedQueue::Item> DelayedQueue::asyncAfter(std::chrono::nanoseconds delay, std::function<void()> job) {
    auto item = std::make_shared<Item>();
    {
        std::lock_guard guard(mutex_);
        const auto due = clock_.now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(delay);
        // The number keeps jobs with equal due times apart and in order: two due at 5 s get (5 s,
        // 0) and (5 s, 1).
        waiting_.emplace(std::make_pair(due, nextNumber_++), Waiting{item, std::move(job)});
    }
    wake_.notify_all();
    return item;
}

bool DelayedQueue::nothingDue() { return waiting_.empty() || waiting_.begin()->first.first > clock_.now(); }

void DelayedQueue::waitForDue() {
    {
        std::unique_lock guard(mutex_);
        settled_.wait(guard, [this] { return stopping_ || nothingDue(); });
    }
    // Due jobs leave the map and enter the queue under one hold of mutex_, so the barrier comes
    // behind them.
    queue_.barrier();
}

void DelayedQueue::runTimer() {
    std::unique_lock guard(mutex_);
    while (!stopping_) {
        if (!nothingDue()) {
            auto first = waiting_.begin();
            Waiting due = std::move(first->second);
            waiting_.erase(first);
            if (!due.item->isCancelled()) {
                queue_.async([item = std::move(due.item), job = std::move(due.job)] {
                    // Checked again because a cancel may come while the job sits in the serial
                    // queue.
                    if (!item->isCancelled()) job();
                });
            }
            continue;
        }
        settled_.notify_all();
        if (waiting_.empty()) {
            wake_.wait(guard);
        } else {
            // An earlier job may arrive during this wait; its notification ends it and the loop
            // takes the new first deadline.
            clock_.waitUntil(wake_, guard, waiting_.begin()->first.first);
        }
    }
}

}  // namespace velk
