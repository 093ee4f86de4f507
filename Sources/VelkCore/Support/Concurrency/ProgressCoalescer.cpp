/*
 * Decides under a lock whether a progress report goes out, measured against the last one that did.
 */
#include "VelkCore/Support/Concurrency/ProgressCoalescer.hpp"

#include <chrono>
#include <cmath>

namespace velk {

ProgressCoalescer::ProgressCoalescer(double minimumInterval)
    : interval_(std::isfinite(minimumInterval) && minimumInterval > ProgressCoalescer::minimumInterval
                    ? minimumInterval
                    : ProgressCoalescer::minimumInterval) {}

bool ProgressCoalescer::shouldPublish(double now, std::int64_t done, std::int64_t /*total*/, bool finished) {
    std::lock_guard guard(lock_);
    // The initial state lies so far back that a first report passes. With an interval of 0.1 and a
    // report published at 1.0, a new count at 1.05 is refused and one at 1.2 passes.
    const bool publish = finished || (done != state_.lastDone && now - state_.lastPublished >= interval_);
    if (publish) {
        state_.lastPublished = now;
        state_.lastDone = done;
    }
    return publish;
}

double ProgressCoalescer::now() {
    static const auto start = std::chrono::steady_clock::now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace velk
