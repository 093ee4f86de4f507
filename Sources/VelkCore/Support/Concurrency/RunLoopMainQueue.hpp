#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace velk {

// A main queue on the wall clock for programs without a toolkit (command-line
// tools): the thread that calls run() is the main thread until run() returns.
// Work posted from any thread runs there in order of due time, then posting
// order.
class RunLoopMainQueue final : public MainQueue {
public:
    RunLoopMainQueue();

    void post(Work work) override;
    void postAfter(Duration delay, Work work) override;
    bool isCurrent() const override;

    // Runs work as it falls due until stop() is called (from anywhere, also
    // from posted work); work still waiting then stays unrun.
    void run();
    void stop();

private:
    using Clock = std::chrono::steady_clock;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::map<std::pair<Clock::time_point, std::uint64_t>, Work> items_;
    std::uint64_t nextSequence_ = 0;
    bool stopping_ = false;
    std::thread::id thread_;
    StateOwnership ownership_{*this};
};

}  // namespace velk
