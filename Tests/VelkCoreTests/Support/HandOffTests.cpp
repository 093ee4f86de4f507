// Work handed to oneTBB and back: in a ThreadSanitizer build these report a
// race unless every hand-off is marked (the scheduler lives in libtbb, which
// is not instrumented); in every build the work's results are checked.
#include <gtest/gtest.h>

#include <oneapi/tbb/parallel_for.h>
#include <oneapi/tbb/task_group.h>

#include <cstddef>
#include <memory>
#include <numeric>
#include <vector>

#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk {
namespace {

constexpr std::size_t count = 4096;

TEST(HandOff, ALoopBodySeesWhatTheCallerWroteAndTheCallerSeesWhatItWrote) {
    // Plain memory, written before the loop and read by its workers, then
    // written by them and read after the loop.
    std::vector<int> input(count);
    std::iota(input.begin(), input.end(), 0);
    std::vector<int> output(count, -1);
    tbb::parallel_for(std::size_t{0}, count, HandOff::spread([&](std::size_t i) { output[i] = input[i] * 2; }));
    for (std::size_t i = 0; i < count; ++i) ASSERT_EQ(output[i], int(i) * 2) << i;
}

TEST(HandOff, ATaskGroupsTasksSeeTheCallerAndTheWaitSeesThem) {
    auto shared = std::make_unique<int>(7);
    int first = 0;
    int second = 0;
    HandOff::Group<tbb::task_group> group;
    group.run([&] { first = *shared + 1; });
    group.run([&] { second = *shared + 2; });
    group.wait();
    EXPECT_EQ(first, 8);
    EXPECT_EQ(second, 9);
    shared.reset();  // freed after the tasks read it
}

TEST(HandOff, TasksThatRunMoreTasksFromTheirWorkersAreAllHandedBackAtTheWait) {
    // As the drum machine's decodings do when a sound changes while it is
    // prepared: run() is called from the group's own workers, side by side,
    // while the caller may already wait.
    constexpr int outer = 64;
    constexpr int inner = 16;
    for (int round = 0; round < 8; ++round) {
        std::vector<std::vector<int>> results(outer, std::vector<int>(inner, -1));
        HandOff::Group<tbb::task_group> group;
        for (int i = 0; i < outer; ++i) {
            group.run([&, i] {
                for (int j = 0; j < inner; ++j) group.run([&, i, j] { results[i][j] = i * inner + j; });
            });
        }
        group.wait();
        for (int i = 0; i < outer; ++i)
            for (int j = 0; j < inner; ++j) ASSERT_EQ(results[i][j], i * inner + j) << round << ' ' << i << ' ' << j;
    }
}

}  // namespace
}  // namespace velk
