#include "TestSupport/ConditionWait.hpp"

#include <atomic>
#include <cstdint>
#include <thread>

#include <time.h>

namespace velk::test {

namespace {

std::chrono::nanoseconds processorTime(clockid_t clock) {
    timespec spent{};
    clock_gettime(clock, &spent);
    return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

// The processor time every thread has spent inside a wait (its looks, its
// steps and its polling): two threads waiting on each other poll for ever,
// and that must not count as the program moving on.
std::atomic<std::int64_t> spentWaiting{0};

// The program's processor time outside waits. The clocks are read one after
// the other, so a waiting thread's time between reads moves this by
// microseconds; progress is more than that.
std::chrono::nanoseconds workedOutsideWaits() {
    return processorTime(CLOCK_PROCESS_CPUTIME_ID) - std::chrono::nanoseconds(spentWaiting.load());
}
constexpr std::chrono::milliseconds least{1};

// Books the calling thread's time since the last booking as waiting.
class WaitingTime {
public:
    WaitingTime() : last_(processorTime(CLOCK_THREAD_CPUTIME_ID)) {}
    ~WaitingTime() { book(); }
    WaitingTime(const WaitingTime&) = delete;
    WaitingTime& operator=(const WaitingTime&) = delete;
    void book() {
        const auto now = processorTime(CLOCK_THREAD_CPUTIME_ID);
        spentWaiting += (now - last_).count();
        last_ = now;
    }

private:
    std::chrono::nanoseconds last_;
};

}  // namespace

bool waitFor(const std::function<bool()>& ready, const std::function<std::size_t()>& step,
             std::chrono::steady_clock::duration stall) {
    WaitingTime waiting;
    auto worked = workedOutsideWaits();
    auto since = std::chrono::steady_clock::now();
    for (;;) {
        const bool stepped = step && step() > 0;
        if (ready()) return true;
        waiting.book();
        const auto now = std::chrono::steady_clock::now();
        if (const auto seen = workedOutsideWaits(); stepped || seen > worked + least) {
            // Work a loaded machine runs slowly still uses some processor
            // time, so only a stall (a deadlock, a condition that can never
            // come) gives up, never the machine's pace.
            worked = seen;
            since = now;
        } else if (now - since >= stall) {
            // One last look: what moved last may have made it true.
            return ready();
        }
        // Asleep between looks, so the polling leaves the cores to the work
        // it waits for.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace velk::test
