#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "VelkCore/Features/Library/Index/RecordingSegmenter.hpp"

namespace velk {
namespace {

constexpr float quiet = -90.0f;
constexpr float loud = -10.0f;

// `count` windows of `level` appended to `levels`.
void add(std::vector<float>& levels, int count, float level) { levels.insert(levels.end(), std::size_t(count), level); }

void expectSpans(const std::vector<TimeSpan>& got, const std::vector<TimeSpan>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].start, want[i].start, 1e-9) << i;
        EXPECT_NEAR(got[i].end, want[i].end, 1e-9) << i;
    }
}

TEST(LoudRuns, FindsRunsEndedByGapsOfQuietWindows) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::vector<float> levels;
        std::int64_t gap;
        std::vector<LoudRuns::Run> runs;
    };
    const std::vector<Case> cases{
        {{}, 2, {}},
        {{0, 0, -80, 0}, 1, {{0, 1}, {3, 3}}},
        {{0, -80, 0, -80, -80, 0}, 2, {{0, 2}, {5, 5}}},
        {{-80, 0, nan, nan, 0, 0}, 3, {{1, 5}}},       // a run open at the end is kept
        {{0, nan, 0}, 1, {{0, 0}, {2, 2}}},            // not a number is quiet
        {{-50, -50}, 2, {}},                           // equal to the threshold is quiet
    };
    for (const auto& c : cases) EXPECT_EQ(LoudRuns::find(c.levels, -50, c.gap), c.runs);
}

TEST(RecordingSegmenter, DegenerateInputGivesNoSegments) {
    EXPECT_TRUE(RecordingSegmenter::segments({}, 0.05, 10).empty());
    const std::vector<float> levels(100, loud);
    EXPECT_TRUE(RecordingSegmenter::segments(levels, 0, 10).empty());
    EXPECT_TRUE(RecordingSegmenter::segments(levels, -1, 10).empty());
}

TEST(RecordingSegmenter, SteadyHumWithLittleRangeCountsAsLoud) {
    // -60 dB throughout: less than 20 dB of range, so the -70 dB floor is the threshold.
    const std::vector<float> levels(40, -60.0f);
    expectSpans(RecordingSegmenter::segments(levels, 0.125, 5.0), {{0, 5.0}});
}

TEST(RecordingSegmenter, ThresholdNeverFallsBelowTheFloor) {
    // p10 = -90, p95 = -10: p10 + 8 = -82 is raised to -70, so -75 dB is quiet.
    std::vector<float> levels;
    add(levels, 40, quiet);
    add(levels, 8, -75.0f);
    add(levels, 40, quiet);
    add(levels, 10, loud);
    add(levels, 40, quiet);
    expectSpans(RecordingSegmenter::segments(levels, 0.125, 138 * 0.125), {{88 * 0.125 - 0.1, 98 * 0.125 + 0.1}});
}

TEST(RecordingSegmenter, FourQuietWindowsEndARunAtAnEighthSecondHop) {
    for (const int gap : {3, 4}) {
        std::vector<float> levels;
        add(levels, 40, quiet);
        add(levels, 8, loud);
        add(levels, gap, quiet);
        add(levels, 8, loud);
        add(levels, 40, quiet);
        const double duration = double(levels.size()) * 0.125;
        const auto spans = RecordingSegmenter::segments(levels, 0.125, duration);
        if (gap == 3) {
            expectSpans(spans, {{4.9, (56 + gap) * 0.125 + 0.1}});
        } else {
            expectSpans(spans, {{4.9, 6.1}, {(48 + gap) * 0.125 - 0.1, (56 + gap) * 0.125 + 0.1}});
        }
    }
}

TEST(RecordingSegmenter, ShortRunsAreDroppedAndKeptRunsPadded) {
    std::vector<float> levels;
    add(levels, 40, quiet);
    add(levels, 1, loud);  // 0.125 s: dropped
    add(levels, 40, quiet);
    add(levels, 2, loud);  // exactly 0.25 s: kept, padded to 0.45 s
    add(levels, 40, quiet);
    add(levels, 2, loud);  // touching the end: padded only up to the duration
    const double duration = double(levels.size()) * 0.125;
    const auto spans = RecordingSegmenter::segments(levels, 0.125, duration);
    expectSpans(spans, {{81 * 0.125 - 0.1, 83 * 0.125 + 0.1}, {123 * 0.125 - 0.1, duration}});
    EXPECT_NEAR(spans[0].length(), 0.45, 1e-9);
}

TEST(RecordingSegmenter, LongRunsAreCutIntoEqualPiecesOfAtMostTenSeconds) {
    std::vector<float> levels;
    add(levels, 100, quiet);  // 5 s
    add(levels, 500, loud);   // 25 s; 25.2 s after padding
    add(levels, 100, quiet);
    const auto spans = RecordingSegmenter::segments(levels, 0.05, 35.0);
    expectSpans(spans, {{4.9, 13.3}, {13.3, 21.7}, {21.7, 30.1}});
}

TEST(RecordingSegmenter, ManyPiecesAreThinnedEvenlyToFourHundred) {
    // 1,000 separate runs of two windows: every 2.5th survives.
    std::vector<float> levels;
    for (int i = 0; i < 1000; ++i) {
        add(levels, 4, quiet);
        add(levels, 2, loud);
    }
    add(levels, 4, quiet);
    const auto spans = RecordingSegmenter::segments(levels, 0.125, double(levels.size()) * 0.125);
    ASSERT_EQ(spans.size(), 400u);
    const auto runStart = [](int run) { return (run * 6 + 4) * 0.125 - 0.1; };
    EXPECT_NEAR(spans[0].start, runStart(0), 1e-9);
    EXPECT_NEAR(spans[1].start, runStart(2), 1e-9);
    EXPECT_NEAR(spans[2].start, runStart(5), 1e-9);
    EXPECT_NEAR(spans[3].start, runStart(7), 1e-9);
    EXPECT_NEAR(spans[399].start, runStart(997), 1e-9);
}

TEST(RecordingSegmenter, AVeryLongRunKeepsTenSecondPiecesThinnedToFourHundred) {
    // 5,000 s of sound at a 0.5 s hop (5,000.2 s padded): 501 equal pieces
    // under 10 s, those at i x 501 / 400 kept.
    std::vector<float> levels;
    add(levels, 10, quiet);
    add(levels, 10000, loud);
    add(levels, 10, quiet);
    const auto spans = RecordingSegmenter::segments(levels, 0.5, 5010.0);
    ASSERT_EQ(spans.size(), 400u);
    const double start = 4.9;
    const double step = 5000.2 / 501.0;
    for (const int i : {0, 1, 4, 399}) {
        EXPECT_NEAR(spans[std::size_t(i)].start, start + double(i * 501 / 400) * step, 1e-6) << i;
        EXPECT_LE(spans[std::size_t(i)].length(), RecordingSegmenter::maximumSegmentSeconds);
    }
}

TEST(RecordingSegmenter, LevelsThatAreNotNumbersSortLowest) {
    // Two thirds of the windows are NaN: they sort lowest, so the 10th
    // percentile is not a number and the floor is the threshold. The NaN
    // windows are quiet and the sound between them is found.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> levels;
    add(levels, 40, nan);
    add(levels, 40, -40.0f);
    add(levels, 40, nan);
    const auto spans = RecordingSegmenter::segments(levels, 0.125, 15.0);
    expectSpans(spans, {{5.0 - 0.1, 10.0 + 0.1}});
}

}  // namespace
}  // namespace velk
