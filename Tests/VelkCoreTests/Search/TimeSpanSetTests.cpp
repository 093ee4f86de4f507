/*
 * Checks the span arithmetic and the timestamp rules built on it against small tables of inputs
 * and expected spans.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "VelkCore/Features/Search/TimeSpanSet.hpp"

namespace velk {
namespace {

using Spans = std::vector<TimeSpan>;

TEST(TimeSpanSetTest, Algebra) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        Spans got;
        Spans want;
    };
    // In the detected case {10, 11} and {11.4, 12} first join to {10, 12}, then the rejection {11,
    // 11.5} cuts that in two. The order matters: cut first, the pieces would lie 0.5 apart and the
    // merge would close the rejected gap again.
    const std::vector<Case> cases{
        {"touching spans merge", TimeSpanSet::unionOf({{1, 2}, {0, 1}}), {{0, 2}}},
        {"a gap keeps two", TimeSpanSet::unionOf({{0, 1}, {1.1, 2}}), {{0, 1}, {1.1, 2}}},
        {"empty, reversed and nan dropped", TimeSpanSet::unionOf({{3, 3}, {5, 4}, {nan, 1}, {0, nan}}), {}},
        {"a hole", TimeSpanSet::subtracting({{0, 5}}, {{2, 3}}), {{0, 2}, {3, 5}}},
        {"all removed", TimeSpanSet::subtracting({{1, 2}}, {{0, 5}}), {}},
        {"several cuts", TimeSpanSet::subtracting({{0, 10}, {12, 14}}, {{1, 2}, {3, 4}, {9, 13}}),
         {{0, 1}, {2, 3}, {4, 9}, {13, 14}}},
        {"clipped to 60", TimeSpanSet::clamped({{-2, 3}, {58, 70}, {61, 65}}, 60), {{0, 3}, {58, 60}}},
        {"duration 0 only merges", TimeSpanSet::clamped({{-2, 3}, {2, 70}}, 0), {{-2, 70}}},
        {"gap 0.5 joins", SearchTimestamps::merged({{11.5, 12}, {10, 11}}), {{10, 12}}},
        {"gap 0.6 stays apart", SearchTimestamps::merged({{10, 11}, {11.6, 12}}), {{10, 11}, {11.6, 12}}},
        {"detected: merged, clipped, rejections out",
         SearchTimestamps::detected({{10, 11}, {11.4, 12}, {58, 63}}, {{11, 11.5}, {-1, 0.5}}, 60),
         {{10, 11}, {11.5, 12}, {58, 60}}},
        {"own tags survive rejections",
         SearchTimestamps::resolved({{1, 2}}, {{4, 6}, {7, 7}}, {{3, 8}}, 60), {{1, 2}, {4, 6}}},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
    // Overlap counts once: {0, 2} and {1, 3} make {0, 3}, which is 3 long, and {5, 6} adds 1. A
    // plain sum would give 5.
    EXPECT_DOUBLE_EQ(TimeSpanSet::total({{0, 2}, {1, 3}, {5, 6}}), 4.0);
}

}  // namespace
}  // namespace velk
