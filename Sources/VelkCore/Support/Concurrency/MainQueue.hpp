#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "VelkCore/Support/Concurrency/StateOwnership.hpp"

namespace velk {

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
};

// A main queue for tests: work runs only when the test asks, on a virtual
// clock that moves only with advance(by). The thread that makes it is its
// main thread.
class ManualMainQueue final : public MainQueue {
public:
    ManualMainQueue();

    void post(Work work) override;
    void postAfter(Duration delay, Work work) override;
    bool isCurrent() const override;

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
    bool runNext(Duration until);

    mutable std::mutex lock_;
    std::map<std::pair<Duration, std::uint64_t>, Work> items_;  // by due time, then posting order
    Duration now_{};
    std::uint64_t nextSequence_ = 0;
    std::thread::id thread_;
    StateOwnership ownership_{*this};
};

}  // namespace velk
