// The tests' one wait: it gives up on a stall of the rest of the program,
// never on the clock, so a slow machine waits and a deadlock still fails.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <thread>

#include <time.h>

#include "TestSupport/ConditionWait.hpp"

namespace velk::test {
namespace {

constexpr auto stall = std::chrono::milliseconds(200);

std::chrono::nanoseconds threadTime() {
    timespec spent{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &spent);
    return std::chrono::seconds(spent.tv_sec) + std::chrono::nanoseconds(spent.tv_nsec);
}

// What runs beside the wait until the wait has returned, and whether the
// awaited flag is ever raised.
enum class Beside {
    nothing,              // nothing can raise it: a stall
    spinnerPastTheBound,  // a worker computes for three stall bounds of its own time, then raises it
    anotherWait,          // a thread itself waiting on a flag never raised: polling is no progress
    stepsPastTheBound,    // only the wait's own steps move, for three stall bounds, then raise it
};

TEST(ConditionWait, GivesUpOnAStallAndOnlyThen) {
    struct Case {
        const char* name;
        Beside beside;
        bool comes;
    };
    for (const Case& c : {Case{"nothing runs", Beside::nothing, false},
                          Case{"a worker computes past the bound", Beside::spinnerPastTheBound, true},
                          Case{"another thread only waits", Beside::anotherWait, false},
                          Case{"the steps move past the bound", Beside::stepsPastTheBound, true}}) {
        SCOPED_TRACE(c.name);
        std::atomic<bool> raised{false};
        std::atomic<bool> over{false};
        std::thread beside;
        if (c.beside == Beside::spinnerPastTheBound) {
            beside = std::thread([&] {
                volatile std::size_t sum = 0;
                while (threadTime() < 3 * stall) sum = sum + 1;
                raised = true;
            });
        } else if (c.beside == Beside::anotherWait) {
            beside = std::thread([&] { (void)waitFor([&] { return over.load(); }); });
        }
        std::function<std::size_t()> step;
        const auto start = std::chrono::steady_clock::now();
        if (c.beside == Beside::stepsPastTheBound) {
            step = [&]() -> std::size_t {
                if (std::chrono::steady_clock::now() - start > 3 * stall) raised = true;
                return 1;
            };
        }
        EXPECT_EQ(waitFor([&] { return raised.load(); }, step, stall), c.comes);
        over = true;
        if (beside.joinable()) beside.join();
    }
}

}  // namespace
}  // namespace velk::test
