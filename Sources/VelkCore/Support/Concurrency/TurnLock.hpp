#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace velk {

// A lock that requests take before background work. A request waits only for
// the holder; a background step waits while any request wants the lock too,
// and asks wanted() between its parts to give the lock up early. Lockable as
// a mutex is (lock, try_lock, unlock) for the requests' side.
class TurnLock {
public:
    void lock() {
        want();
        lockWanted();
    }
    bool try_lock() {
        std::lock_guard guard(state_);
        if (held_) return false;
        held_ = true;
        return true;
    }
    void unlock() {
        {
            std::lock_guard guard(state_);
            held_ = false;
        }
        changed_.notify_all();
    }

    // A request counted as waiting from here on, before it waits: a
    // background step gives way from this moment.
    void want() {
        std::lock_guard guard(state_);
        wanted_.fetch_add(1, std::memory_order_relaxed);
    }
    // After want(): takes the lock once its holder lets it go.
    void lockWanted() {
        std::unique_lock guard(state_);
        changed_.wait(guard, [this] { return !held_; });
        held_ = true;
        wanted_.fetch_sub(1, std::memory_order_relaxed);
    }
    // After want(): gives the wish up without taking the lock.
    void unwant() {
        {
            std::lock_guard guard(state_);
            wanted_.fetch_sub(1, std::memory_order_relaxed);
        }
        changed_.notify_all();
    }

    // Whether a request waits for the lock now. One atomic read: a holder
    // asks it often.
    bool wanted() const { return wanted_.load(std::memory_order_relaxed) > 0; }

    // Takes the lock once it is free and no request wants it; false, and
    // nothing taken, once `stopped` says so. `stopped` is asked without the
    // lock's own state held, at the start and after every change or wake().
    bool lockInBackground(const std::function<bool()>& stopped) {
        std::unique_lock guard(state_);
        while (true) {
            const std::uint64_t seen = wakes_;
            guard.unlock();
            if (stopped && stopped()) return false;
            guard.lock();
            if (!held_ && !wanted()) {
                held_ = true;
                return true;
            }
            changed_.wait(guard, [&] { return wakes_ != seen || (!held_ && !wanted()); });
        }
    }
    // Wakes background steps that wait, so that they ask `stopped` again.
    void wake() {
        {
            std::lock_guard guard(state_);
            ++wakes_;
        }
        changed_.notify_all();
    }

private:
    std::mutex state_;
    std::condition_variable changed_;
    bool held_ = false;
    std::atomic<int> wanted_{0};
    std::uint64_t wakes_ = 0;
};

}  // namespace velk
