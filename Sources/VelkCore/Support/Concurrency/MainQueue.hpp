#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "VelkCore/Support/Concurrency/StateOwnership.hpp"

namespace velk {

// Work run once on the main queue, a delay after its last start: a save that
// waits for the last of a burst of edits moves its one timer rather than
// posting work for each edit. Made, started and stopped on the main thread;
// destroying it calls it off.
class MainQueueTimer {
public:
    virtual ~MainQueueTimer() = default;
    // Runs the work `delay` from now (at once when not positive), in place of
    // a start that has not run yet.
    virtual void start(std::chrono::steady_clock::duration delay) = 0;
    // Calls off a start that has not run yet.
    virtual void stop() = 0;
};

// Where the application's state lives: work posted here runs one piece at a
// time on the main thread, in the order posted (delayed work in order of due
// time). Posting is safe from any thread.
class MainQueue {
public:
    using Work = std::function<void()>;
    using Duration = std::chrono::steady_clock::duration;

    virtual ~MainQueue() = default;

    virtual void post(Work work) = 0;
    virtual void postAfter(Duration delay, Work work) = 0;
    // True on the thread that runs the queue's work.
    virtual bool isCurrent() const = 0;
    // Each start posts its work through postAfter() unless the queue moves
    // its timers itself.
    virtual std::unique_ptr<MainQueueTimer> makeTimer(Work work);
};

// A main queue for tests: work runs only when the test asks, on a virtual
// clock that moves only with advance(by). The thread that makes it is its
// main thread.
class ManualMainQueue final : public MainQueue {
public:
    ManualMainQueue();
    ~ManualMainQueue() override;
    ManualMainQueue(const ManualMainQueue&) = delete;
    ManualMainQueue& operator=(const ManualMainQueue&) = delete;

    void post(Work work) override;
    void postAfter(Duration delay, Work work) override;
    bool isCurrent() const override;
    // A started timer is due as work posted at that moment would be, and
    // counts as pending; a new start moves it, allocating nothing.
    std::unique_ptr<MainQueueTimer> makeTimer(Work work) override;

    // Time on the virtual clock since the queue was made.
    Duration now() const;
    std::size_t pendingCount() const;

    // Runs every piece of work that is due now, also work posted meanwhile
    // that is due now. Returns how many ran.
    std::size_t runPending();
    // Moves the clock forward by `by`, running each piece of work when the
    // clock reaches its due time, then what is due at the end.
    std::size_t advance(Duration by);

private:
    using Due = std::pair<Duration, std::uint64_t>;  // due time, then posting order
    class ManualTimer;

    bool runNext(Duration until);

    mutable std::mutex lock_;
    std::map<Due, Work> items_;
    std::vector<ManualTimer*> timers_;  // every live timer, started or not
    Duration now_{};
    std::uint64_t nextSequence_ = 0;
    std::thread::id thread_;
    StateOwnership ownership_{*this};
};

}  // namespace velk
