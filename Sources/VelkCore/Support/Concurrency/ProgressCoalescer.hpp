#pragma once

#include <cstdint>
#include <limits>
#include <mutex>

namespace velk {

// A thread-safe rate limiter for progress reports: a report is published when
// the work is finished, or when the done count changed and at least
// `interval` seconds passed since the last published report.
class ProgressCoalescer final {
public:
    static constexpr double minimumInterval = 0.1;

    // Intervals that are not finite or not above 0.1 s become 0.1 s.
    explicit ProgressCoalescer(double minimumInterval = ProgressCoalescer::minimumInterval);

    double interval() const noexcept { return interval_; }

    // `total` does not take part in the decision.
    bool shouldPublish(double now, std::int64_t done, std::int64_t total, bool finished);

    // Seconds on the monotonic clock since a process-wide start taken on first use.
    static double now();

private:
    struct State {
        double lastPublished = std::numeric_limits<double>::lowest();
        std::int64_t lastDone = std::numeric_limits<std::int64_t>::min();
    };

    double interval_;
    std::mutex lock_;
    State state_;
};

}  // namespace velk
