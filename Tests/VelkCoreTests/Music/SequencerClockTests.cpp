/*
 * Pins down the timing arithmetic of the step sequencer and the events it issues, with times in
 * seconds worked out by hand. DrumTiming turns steps, tempo and swing into offsets; DrumSequencer
 * keeps the time of its next step and, on each advance, returns the steps that fall inside the
 * lookahead. Because a sequencer carries that position from call to call, a test that needs to
 * start again at step 0 makes a new one. SequencerTransport is tested apart from the sequencer, as
 * the state that records whether the engine runs and which steps were last reported.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/Sequencing/DrumSequencer.hpp"

using namespace velk;

namespace {

// Each index in on must be below bars * 16, since the vector is written without a bounds check.
// All tracks share sample 1, so expected values in the events can only be track indices.
DrumTrack drumTrack(std::int64_t bars, std::vector<int> on, bool muted = false, bool solo = false) {
    DrumTrack track;
    track.sampleID = 1;
    DrumTrack::Hits hits(static_cast<std::size_t>(bars * 16), false);
    for (int step : on) hits[static_cast<std::size_t>(step)] = true;
    track.setHits(std::move(hits));
    track.muted = muted;
    track.solo = solo;
    return track;
}

MelodyTrack clockTrack(std::vector<MelodyNote> notes, bool solo = false) {
    MelodyTrack track;
    track.sampleID = 2;
    track.notes = std::move(notes);
    track.solo = solo;
    return track;
}

MelodyNote clockNote(double start, double length, std::int64_t pitch = 60) {
    return MelodyNote{"", pitch, start, length, 0.8f};
}

}  // namespace

TEST(DrumTiming, SwingMovesOddStepsAndTheTempoIsFlooredAt20) {
    // A step is a quarter of a beat: 60 / 120 / 4 = 0.125 s. Tempos of 10 and NaN both fall back
    // to 20, which gives 60 / 20 / 4 = 0.75 s.
    EXPECT_DOUBLE_EQ(DrumTiming::stepDuration(120), 0.125);
    EXPECT_DOUBLE_EQ(DrumTiming::stepDuration(10), 0.75);
    EXPECT_DOUBLE_EQ(DrumTiming::stepDuration(std::nan("")), 0.75);
    // A swing of 0.5 delays odd steps by half a step, 0.0625 s, and leaves even ones in place.
    // Step 1 moves from 0.125 to 0.1875 and step 3 from 0.375 to 0.4375.
    const std::vector<double> offsets{0, 0.1875, 0.25, 0.4375};
    for (std::int64_t step = 0; step < 4; ++step)
        EXPECT_DOUBLE_EQ(DrumTiming::offsetOfStep(step, 120, 0.5), offsets[static_cast<std::size_t>(step)]) << step;
    EXPECT_DOUBLE_EQ(DrumTiming::intervalAfterStep(0, 120, 0.5), 0.1875);
    EXPECT_DOUBLE_EQ(DrumTiming::intervalAfterStep(1, 120, 0.5), 0.0625);
    // Step -1 is odd as well, although -1 % 2 is -1 in C++, so a test for a remainder of 1 would
    // give the wrong interval.
    EXPECT_DOUBLE_EQ(DrumTiming::intervalAfterStep(-1, 120, 0.5), 0.0625);
    // Positions between steps are interpolated over the swung interval: 0.1875 + 0.5 × 0.0625 =
    // 0.21875.
    EXPECT_DOUBLE_EQ(DrumTiming::offsetOfPosition(1.5, 120, 0.5), 0.21875);
    // The value 1e19 is finite but larger than a 64-bit integer can hold, and converting it would
    // be undefined. Like the negative and non-finite ones, it maps to 0.
    for (double bad : {-1.0, std::nan(""), std::numeric_limits<double>::infinity(), 1e19})
        EXPECT_EQ(DrumTiming::offsetOfPosition(bad, 120, 0.5), 0) << bad;
    // Percent and swing are related by 50 + 50 × swing, so 75 % is 0.5 and -0.5 is 25 %.
    EXPECT_DOUBLE_EQ(DrumTiming::swing(75), 0.5);
    EXPECT_DOUBLE_EQ(DrumTiming::swingPercent(-0.5), 25);
}

TEST(DrumSequencer, IssuesStepsInsideTheLookaheadAndCatchesUpAfterAStall) {
    DrumPattern drums({drumTrack(1, {0})}, 0, 1);
    MelodyPattern melody;
    DrumSequencer sequencer(10);
    // The window ends at 10.12, just before step 1 at 10.125, so only step 0 is issued.
    EXPECT_EQ(sequencer.advance(10, 0.12, 120, drums, melody).size(), 1u);
    EXPECT_DOUBLE_EQ(sequencer.nextTime(), 10.125);
    EXPECT_TRUE(sequencer.advance(9, 0.12, 120, drums, melody).empty());

    // 0.2 s late: the due step (1) plays 20 ms from now.
    const auto& late = sequencer.advance(10.325, 0.03, 120, drums, melody);
    ASSERT_EQ(late.size(), 1u);
    EXPECT_DOUBLE_EQ(late[0].time, 10.345);
    EXPECT_EQ(late[0].step, 1);
}

TEST(DrumSequencer, ShortPatternRepeatsUnderALongerMelody) {
    DrumPattern drums({drumTrack(1, {0, 8})}, 0, 1);
    MelodyPattern melody({clockTrack({clockNote(20, 1)})}, 2);
    DrumSequencer sequencer;
    // Thirty-two steps last exactly 4 s. Taking off a millisecond keeps step 32 from being issued
    // as well.
    const auto events = sequencer.advance(0, 32 * 0.125 - 0.001, 120, drums, melody);
    ASSERT_EQ(events.size(), 32u);
    for (std::size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].step, static_cast<std::int64_t>(i % 16));
        EXPECT_EQ(events[i].melodyStep, static_cast<std::int64_t>(i));
        EXPECT_EQ(events[i].tracks.size(), (i % 16 == 0 || i % 16 == 8) ? 1u : 0u) << i;
        EXPECT_EQ(events[i].notes.size(), i == 20 ? 1u : 0u) << i;
    }
}

TEST(DrumSequencer, SoloAnywhereSilencesEveryUnsoloedTrackAndMuteAlwaysSilences) {
    // Track 0 loses to the solos, track 1 is soloed but muted, and only track 2 sounds. The events
    // list tracks by index.
    DrumPattern drums({drumTrack(1, {0}), drumTrack(1, {0}, true, true), drumTrack(1, {0}, false, true)}, 0, 1);
    MelodyPattern melody({clockTrack({clockNote(0, 1)}), clockTrack({clockNote(0, 1)}, true)}, 1);
    DrumSequencer sequencer;
    const auto& events = sequencer.advance(0, 0.1, 120, drums, melody);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].tracks, std::vector<std::int64_t>{2});
    ASSERT_EQ(events[0].notes.size(), 1u);
    EXPECT_EQ(events[0].notes[0].track, 1);

    // A soloed melody track alone silences all the drums.
    drums.tracks.resize(1);
    DrumSequencer again;
    EXPECT_TRUE(again.advance(0, 0.1, 120, drums, melody)[0].tracks.empty());
}

TEST(DrumSequencer, NotesTakeTheirOwnSwungStartAndLength) {
    DrumPattern drums({}, 0.5, 1);
    // A note at 2.5 is carried by the event of step 2 but keeps its own time within the swung
    // interval that follows.
    MelodyPattern melody({clockTrack({clockNote(2.5, 1), clockNote(3.0, 2)})}, 1);
    DrumSequencer sequencer;
    const auto events = sequencer.advance(0, 1, 120, drums, melody);
    ASSERT_GE(events.size(), 4u);
    ASSERT_EQ(events[2].notes.size(), 1u);
    const NoteHit& between = events[2].notes[0];
    EXPECT_DOUBLE_EQ(between.time, events[2].time + 0.5 * DrumTiming::intervalAfterStep(2, 120, 0.5));
    // From 2.5 (0.34375 s) to 3.5 (0.4375 + 0.5 × 0.0625 = 0.46875 s).
    EXPECT_DOUBLE_EQ(between.duration, 0.46875 - 0.34375);
    EXPECT_FLOAT_EQ(between.velocity, 0.8f);
    ASSERT_EQ(events[3].notes.size(), 1u);
    EXPECT_DOUBLE_EQ(events[3].notes[0].time, events[3].time);
    EXPECT_TRUE(events[1].notes.empty());
}

TEST(DrumSequencer, ShortHitsListDoesNotSound) {
    DrumTrack shortTrack = drumTrack(1, {0});
    DrumTrack::Hits hits = shortTrack.hits();
    hits.resize(2);
    shortTrack.setHits(hits);
    DrumPattern drums({shortTrack}, 0, 1);
    hits[1] = true;
    // Setting the short list on the track already in the pattern makes the sequencer meet 2 steps
    // where the bar has 16. Steps beyond the list must read as silent, not past its end.
    drums.tracks[0].setHits(hits);
    DrumSequencer sequencer;
    // The window of 2.01 s covers steps 0 to 16, the last of which starts the bar again at step 0.
    const auto events = sequencer.advance(0, 16 * 0.125 + 0.01, 120, drums, MelodyPattern());
    ASSERT_EQ(events.size(), 17u);
    EXPECT_EQ(events[1].tracks.size(), 1u);
    EXPECT_TRUE(events[5].tracks.empty());
    EXPECT_EQ(events[16].step, 0);
    EXPECT_EQ(events[16].tracks.size(), 1u);
}

TEST(SequencerTransport, FollowsTheEngineAndTakesStepsOnlyWhilePlaying) {
    SequencerTransport transport;
    EXPECT_FALSE(transport.drumStepped(3));
    EXPECT_EQ(transport, SequencerTransport::stopped());
    transport.clearDrumStep();
    EXPECT_EQ(transport, SequencerTransport::stopped());

    transport.engineRunningChanged(true);
    EXPECT_EQ(transport, SequencerTransport::playing(std::nullopt, std::nullopt));
    EXPECT_TRUE(transport.drumStepped(4));
    EXPECT_TRUE(transport.melodyStepped(9));
    // Reporting a running engine twice must not reset the steps already recorded, so 4 and 9 are
    // still there.
    transport.engineRunningChanged(true);
    EXPECT_EQ(transport, SequencerTransport::playing(4, 9));
    transport.clearDrumStep();
    EXPECT_EQ(transport.drumStep(), std::nullopt);
    EXPECT_EQ(transport.melodyStep(), 9);
    transport.engineRunningChanged(false);
    EXPECT_FALSE(transport.isPlaying());
    EXPECT_EQ(transport.melodyStep(), std::nullopt);
}
