/*
 * Checks the parts of live effects playback that can run without an audio device: the rate
 * fallback, the parameter change list, the play cursor and the preview marker. Cursor and marker
 * keep state between calls, so their tests are scripts in which the order of lines matters. The
 * cursor is drained with next, while the marker gets a plan from begin and statuses through
 * receive, and answers show, hide or none.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "VelkCore/Features/Music/Effects/Live/EffectsPreviewMarker.hpp"
#include "VelkCore/Features/Music/Effects/Live/LiveAudioRate.hpp"
#include "VelkCore/Features/Music/Effects/Live/LivePlayCursor.hpp"
#include "VelkCore/Features/Music/Effects/ParameterChanges.hpp"

namespace velk {
namespace {

using Block = LivePlayCursor::Block;
using MarkerUpdate = EffectsPreviewMarker::Update;

const std::string firstToken = "6BA7B810-9DAD-11D1-80B4-00C04FD430C8";
const std::string secondToken = "6BA7B811-9DAD-11D1-80B4-00C04FD430C8";

TEST(LiveAudioRateTest, UnusableDeviceRatesFallBack) {
    const double inf = std::numeric_limits<double>::infinity();
    for (const auto& [device, chosen] : std::vector<std::pair<double, double>>{
                 {48000, 48000}, {0, 44100}, {-1, 44100}, {inf, 44100}, {std::nan(""), 44100}})
        EXPECT_EQ(LiveAudioRate::choose(device), chosen) << device;
}

TEST(ParameterChangesTest, OnlyMovedValuesAreTakenAgain) {
    ParameterChanges changes;
    const std::vector<VST3Parameter> first{{3, "Mix", 0.5, 0}, {1, "Gain", 0.25, 0}};
    // Ids and values come back as two parallel lists in the order of the input, so 3 stays before
    // 1.
    EXPECT_EQ(changes.take(first), (std::pair{std::vector<std::uint32_t>{3, 1}, std::vector<double>{0.5, 0.25}}));
    EXPECT_EQ(changes.take(first), (std::pair{std::vector<std::uint32_t>{}, std::vector<double>{}}));
    // Id 9 is taken although its value is 0, because a parameter seen for the first time counts as
    // moved.
    const std::vector<VST3Parameter> moved{{3, "Mix", 0.5, 0}, {1, "Gain", 0.75, 0}, {9, "New", 0, 0}};
    EXPECT_EQ(changes.take(moved), (std::pair{std::vector<std::uint32_t>{1, 9}, std::vector<double>{0.75, 0}}));
    ASSERT_NE(changes.sent(1), nullptr);
    EXPECT_EQ(*changes.sent(1), 0.75);
    EXPECT_EQ(changes.sent(2), nullptr);

    // Equality looks at the last values taken, not at how many takes led there.
    ParameterChanges same;
    same.take(moved);
    EXPECT_EQ(same, changes);
}

// Every block a cursor hands out until it has none, at most `limit`.
std::vector<Block> blocksOf(LivePlayCursor cursor, std::int64_t maxFrames, std::size_t limit = 8) {
    std::vector<Block> blocks;
    // The cursor is a copy, so the caller's own does not advance. The limit is what ends this loop
    // for a looping cursor.
    while (blocks.size() < limit) {
        const auto block = cursor.next(maxFrames);
        if (!block) break;
        blocks.push_back(*block);
    }
    return blocks;
}

TEST(LivePlayCursorTest, HandsOutTheRegionThenTheTailAsSilence) {
    struct Case {
        const char* name;
        LivePlayCursor cursor;
        std::vector<Block> blocks;
    };
    // A block lists its first frame, its frames of sound, its frames in all and whether it is the
    // last. With 1000 frames of sound and 300 of tail, the second block holds 488 of sound and 24
    // of silence, and the third the remaining 276. A loop instead cuts the block at frame 1000 and
    // goes on from 0.
    const Case cases[] = {
        {"sound and tail", {1000, 0, false, 300}, {{0, 512, 512, false}, {512, 488, 512, false}, {1024, 0, 276, true}}},
        {"looping", {1000, 900, true, 300}, {{900, 100, 100, false}, {0, 512, 512, false}, {512, 488, 488, false}}},
        {"nothing", {0, 0, false, 300}, {}},
        {"nothing looping", {0, 0, true, 300}, {}},
        {"start past the input", {1000, 5000, false, 0}, {{999, 1, 1, true}}},
        {"negative tail", {10, -4, false, -50}, {{0, 10, 10, true}}},
    };
    // A loop never ends: only its first blocks are compared.
    for (const Case& c : cases)
        EXPECT_EQ(blocksOf(c.cursor, 512, c.blocks.size() + (c.cursor.looping ? 0 : 1)), c.blocks) << c.name;

    LivePlayCursor cursor(1000, 0, false, 300);
    EXPECT_FALSE(cursor.next(0));
    // These 1000 frames use up the sound exactly, but the tail of 300 is still to come, so the
    // cursor is not finished.
    cursor.next(1000);
    EXPECT_TRUE(cursor.reachedSoundEnd());
    EXPECT_FALSE(cursor.isFinished());
    cursor.extend(1200);  // never shrinks
    EXPECT_EQ(cursor.totalFrames, 1300);
    // The argument is the new total, not an addition: 2000 less the 1000 already handed out leaves
    // one silent block of 1000.
    cursor.extend(2000);
    EXPECT_EQ(cursor.next(5000), (Block{1000, 0, 1000, true}));
    EXPECT_TRUE(cursor.isFinished());

    LivePlayCursor loop(1000, 900, true, 300);
    loop.extend(5000);
    EXPECT_EQ(loop.totalFrames, 1300);
    EXPECT_FALSE(loop.reachedSoundEnd() || loop.isFinished());
    // The tail is added without overflow: the total stops at the largest 64-bit value.
    EXPECT_EQ(LivePlayCursor(std::numeric_limits<std::int64_t>::max(), 0, false, 10).totalFrames,
              std::numeric_limits<std::int64_t>::max());
}

TEST(EffectsPreviewMarkerTest, ShowsEachPlaybackOnceAndHidesOnErrorsAndStop) {
    EffectsPreviewMarker marker;
    const EffectsPlaybackPlan plan(7, 30, SampleTrim(2, 8, 0), 3.0, true, 2);
    marker.begin(plan);
    EXPECT_EQ(marker.receive(7, firstToken, 6, std::nullopt, 100), MarkerUpdate::show(plan.state(100)));
    EXPECT_EQ(marker.receive(7, firstToken, 6, std::nullopt, 101), MarkerUpdate::none());
    EXPECT_EQ(marker.receive(7, secondToken, 6, std::nullopt, 102), MarkerUpdate::show(plan.state(102)));
    EXPECT_EQ(marker.receive(7, secondToken, 6, "The effect produced invalid audio and was stopped.", 103),
              MarkerUpdate::hide());
    EXPECT_EQ(marker.stop(), MarkerUpdate::none());
    EXPECT_FALSE(marker.plan);
    // An error answers hide even when nothing is shown, unlike the stop above.
    EXPECT_EQ(marker.receive(std::nullopt, std::nullopt, 0, "Failed.", 104), MarkerUpdate::hide());

    // A status without a playback hides what is shown, once.
    marker.begin(plan);
    marker.receive(7, firstToken, 6, std::nullopt, 105);
    EXPECT_EQ(marker.receive(7, std::nullopt, 0, std::nullopt, 106), MarkerUpdate::hide());
    EXPECT_EQ(marker.receive(std::nullopt, firstToken, 0, std::nullopt, 106), MarkerUpdate::none());
    // The token shown before the hide is shown again here, which is why the following stop has
    // something to hide.
    marker.receive(7, firstToken, 6, std::nullopt, 107);
    EXPECT_EQ(marker.stop(), MarkerUpdate::hide());
}

TEST(EffectsPreviewMarkerTest, AnotherSamplesPlaybackRunsFromItsStartUntracked) {
    EffectsPreviewMarker marker;
    marker.begin(EffectsPlaybackPlan(7, 30, std::nullopt, 12.0, false, 0.5));
    // The status names sample 8 while the plan is for 7, so the plan's rate of 0.5 and length of
    // 12 are not used; the duration of 4.5 comes from the status.
    PlaybackState expected;
    expected.playing = PlaybackState::Playing{8, 50};
    expected.startSeconds = 0;
    expected.duration = 4.5;
    expected.rate = 1;
    expected.tracksPlayhead = false;
    EXPECT_EQ(marker.receive(8, firstToken, 4.5, std::nullopt, 50), MarkerUpdate::show(expected));
}

}  // namespace
}  // namespace velk
