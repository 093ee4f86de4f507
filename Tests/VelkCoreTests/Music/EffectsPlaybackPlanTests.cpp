// The window, start, rate and playhead of a plan heard through the effects.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "VelkCore/Features/Music/Effects/EffectsPlaybackPlan.hpp"

using namespace velk;

namespace {

SampleEdit reversed() {
    SampleEdit edit;
    edit.reverse = true;
    return edit;
}

}  // namespace

TEST(EffectsPlaybackPlan, RatesAreLimitedOrFallBackToOne) {
    // Rates are held within 1/32 to 32, so 0.01 and 100 stop at the ends. Zero, negative and
    // non-finite rates become 1 instead of being clamped.
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [given, kept] : std::vector<std::pair<float, float>>{
                 {0.01f, 1.0f / 32}, {100, 32}, {0, 1}, {-1, 1}, {inf, 1}, {nan, 1}, {1.5f, 1.5f}})
        EXPECT_EQ(EffectsPlaybackPlan(1, 10, std::nullopt, std::nullopt, false, given).rate, kept) << given;
}

TEST(EffectsPlaybackPlan, TheWindowIsCappedAndHoldsTheStart) {
    // A trim start before the file is raised to 0, while its end of 20 stays.
    const EffectsPlaybackPlan early(1, 600, SampleTrim(-5, 20, 0), std::nullopt, false, 1);
    EXPECT_EQ(early.regionStart, 0);
    EXPECT_EQ(early.regionEnd, 20);

    // The trim keeps 500 seconds but a window holds at most 300, so it ends at 10 + 300 = 310.
    // Starts of 400 and 5 are pulled to the nearest edge, 310 and 10.
    SampleTrim long_(10, 510, 0);
    EXPECT_EQ(EffectsPlaybackPlan(1, 600, long_, std::nullopt, false, 1).regionEnd, 310);
    EXPECT_EQ(EffectsPlaybackPlan(1, 600, long_, 400, false, 1).startAt, 310);
    EXPECT_EQ(EffectsPlaybackPlan(1, 600, long_, 5, false, 1).startAt, 10);

    // A file length that is not a number gives an empty window at 0, which pulls the start back to
    // 0 as well.
    const EffectsPlaybackPlan noEnd(1, std::nan(""), std::nullopt, 3, false, 1);
    EXPECT_EQ(noEnd.regionEnd, 0);
    EXPECT_EQ(noEnd.startAt, 0);
}

TEST(EffectsPlaybackPlan, PlayingFromASecondKeepsOrDropsTheTrim) {
    struct Case {
        std::optional<SampleTrim> trim;
        double from;
        bool fullFile;
        std::optional<SampleTrim> region;
        double regionStart, regionEnd, startAt;
    };
    const SampleTrim kept(2, 8, 0.1);
    // A start of 9 lies past the trim's end at 8, so the trim is dropped, while 0 lies before it
    // and moves up to 2. The reversed trim is rebuilt from the chosen second to the file's end,
    // keeping its edit, and its window is capped at 3 + 300 = 303.
    const std::vector<Case> cases = {
        {std::nullopt, 150, false, SampleTrim(150, 1000, 0), 150, 450, 150},
        {std::nullopt, 100, false, std::nullopt, 0, 300, 100},
        {kept, 0, false, kept, 2, 8, 2},
        {kept, 5, false, kept, 2, 8, 5},
        {kept, 9, false, std::nullopt, 0, 300, 9},
        {kept, 0, true, std::nullopt, 0, 300, 0},
        {SampleTrim(2, 8, 0, reversed()), 3, false, SampleTrim(3, 1000, 0, reversed()), 3, 303, 3},
    };
    for (const Case& c : cases) {
        const auto plan = EffectsPlaybackPlan::forPlayback(7, 1000, c.trim, c.from, c.fullFile, false, 1);
        EXPECT_EQ(plan.region, c.region) << c.from;
        EXPECT_EQ(plan.regionStart, c.regionStart) << c.from;
        EXPECT_EQ(plan.regionEnd, c.regionEnd) << c.from;
        EXPECT_EQ(plan.startAt, c.startAt) << c.from;
    }
    // Reversed sound runs against the file's time, and its plan does not track the playhead.
    EXPECT_FALSE(
            EffectsPlaybackPlan::forPlayback(7, 1000, SampleTrim(2, 8, 0, reversed()), 3, false, false, 1).tracksPlayhead);
}

TEST(EffectsPlaybackPlan, TheStateStartsAtTheStartAndLoopsTheWindow) {
    const EffectsPlaybackPlan plan(4, 30, SampleTrim(2, 12, 0), 5, true, 2);
    const PlaybackState state = plan.state(100);
    EXPECT_EQ(state.playing, (PlaybackState::Playing{4, 100}));
    EXPECT_EQ(state.startSeconds, 5);
    // The duration is the window's end in file seconds, 12, and not its length of 10.
    EXPECT_EQ(state.duration, 12);
    EXPECT_EQ(state.rate, 2);
    EXPECT_TRUE(state.tracksPlayhead);
    EXPECT_TRUE(state.looping);
    EXPECT_EQ(state.loopFrom, 2);
    EXPECT_EQ(state.loopGap, 0);
}
