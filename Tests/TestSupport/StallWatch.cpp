#include "TestSupport/StallWatch.hpp"

#include <time.h>

namespace velk::test {

namespace {

std::chrono::nanoseconds processorTime(clockid_t clock) {
    timespec spent{};
    clock_gettime(clock, &spent);
    return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

// The whole program's time less the watching thread's: its own polling and
// the queue's work it runs are no sign of the others' progress.
std::chrono::nanoseconds othersProcessorTime() {
    return processorTime(CLOCK_PROCESS_CPUTIME_ID) - processorTime(CLOCK_THREAD_CPUTIME_ID);
}

// The two clocks are read one after the other, so the watching thread's own
// time between the reads moves the difference by microseconds; progress is
// more than that.
constexpr std::chrono::milliseconds least{1};

}  // namespace

StallWatch::StallWatch(std::chrono::steady_clock::duration quiet)
    : quiet_(quiet), used_(othersProcessorTime()), since_(std::chrono::steady_clock::now()) {}

bool StallWatch::stalled() {
    const auto now = std::chrono::steady_clock::now();
    if (const auto used = othersProcessorTime(); used > used_ + least) {
        used_ = used;
        since_ = now;
        return false;
    }
    return now - since_ >= quiet_;
}

}  // namespace velk::test
