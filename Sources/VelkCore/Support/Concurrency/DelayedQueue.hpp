#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "VelkCore/Support/Concurrency/SerialQueue.hpp"

namespace velk {

// The monotonic clock delayed work waits on. Tests pass a VirtualClock, so
// delays pass when the test says and not on the wall.
class SteadyClock {
public:
    using TimePoint = std::chrono::steady_clock::time_point;

    virtual ~SteadyClock() = default;
    static SteadyClock& live();

    virtual TimePoint now();
    // Waits on `wake` (the caller holds `lock`) until `deadline` on this
    // clock or a notification; may return early, so callers check again.
    virtual void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, TimePoint deadline);
    // A waiting owner's way to be woken when the clock jumps; the live clock
    // never jumps and keeps none.
    virtual void addWaker(const void* owner, std::function<void()> wake);
    virtual void removeWaker(const void* owner);
};

// A clock that stands still until `advance`. Advance it from one thread, and
// not while an owner is being destroyed.
class VirtualClock : public SteadyClock {
public:
    TimePoint now() override;
    void waitUntil(std::condition_variable& wake, std::unique_lock<std::mutex>& lock, TimePoint deadline) override;
    void addWaker(const void* owner, std::function<void()> wake) override;
    void removeWaker(const void* owner) override;

    void advance(std::chrono::nanoseconds by);

private:
    std::mutex mutex_;
    TimePoint now_{};
    std::map<const void*, std::function<void()>> wakers_;
};

// A serial queue (SerialQueue) that also takes jobs to run after a delay.
// A delayed job can be cancelled until it starts; one that has started runs
// to its end. Destroying the queue drops the jobs still waiting for their
// time and runs those already due.
class DelayedQueue {
public:
    class Item {
    public:
        void cancel() noexcept { cancelled_.store(true); }
        bool isCancelled() const noexcept { return cancelled_.load(); }

    private:
        std::atomic<bool> cancelled_{false};
    };

    explicit DelayedQueue(std::string label, SteadyClock& clock = SteadyClock::live());
    ~DelayedQueue();
    DelayedQueue(const DelayedQueue&) = delete;
    DelayedQueue& operator=(const DelayedQueue&) = delete;

    // Runs `job` on the queue once `delay` has passed on the clock, unless
    // the returned item was cancelled by then.
    std::shared_ptr<Item> asyncAfter(std::chrono::nanoseconds delay, std::function<void()> job);

    // Runs `work` on the queue after the jobs handed to it so far (not those
    // still waiting for their time) and returns its value.
    template <typename F>
    auto sync(F&& work) {
        return queue_.sync(std::forward<F>(work));
    }

    // Waits until every job due by the clock's present time has run.
    void waitForDue();

    SteadyClock& clock() noexcept { return clock_; }

private:
    struct Waiting {
        std::shared_ptr<Item> item;
        std::function<void()> job;
    };
    void runTimer();
    // With mutex_ held: no waiting job is due.
    bool nothingDue();

    SteadyClock& clock_;
    SerialQueue queue_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable settled_;
    // Keyed by due time, then by order of arrival.
    std::map<std::pair<SteadyClock::TimePoint, std::uint64_t>, Waiting> waiting_;
    std::uint64_t nextNumber_ = 0;
    bool stopping_ = false;
    std::thread timer_;
};

}  // namespace velk
