#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace velk::test {

// Runs the queue until `done` holds, letting background work run between
// turns; false after 20 seconds.
inline bool pumpUntil(ManualMainQueue& queue, const std::function<bool()>& done) {
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give) {
        queue.runPending();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

}  // namespace velk::test
