#pragma once

#include <functional>

#include "TestSupport/ConditionWait.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace velk::test {

// Runs the queue until `done` holds, letting background work run between
// turns; false once nothing moves any more (see waitFor).
inline bool pumpUntil(ManualMainQueue& queue, const std::function<bool()>& done) {
    return waitFor(done, [&] { return queue.runPending(); });
}

}  // namespace velk::test
