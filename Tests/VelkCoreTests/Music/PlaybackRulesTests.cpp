/*
 * Checks the playback decisions that need no audio output: which request counts, what mode is
 * stored, when a sound counts as heard, the pause after short sounds, and how recorded blocks are
 * joined. Times are passed in as plain numbers, so the tests need no clock or waiting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "VelkCore/Features/Music/Playback/PlaybackRules.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

using namespace velk;

TEST(PlaybackOrder, OnlyTheNewestRequestIsCurrentAndEachSettlesOnce) {
    PlaybackOrder order;
    const auto first = order.begin(7);
    const auto second = order.begin(8);
    // Beginning the second request made the first one stale. Its first event settles it as
    // superseded, and a later one, even of another kind, finds it already settled.
    EXPECT_EQ(order.settle(PlaybackEvent::decoded(first)), PlaybackOrder::Verdict::superseded);
    EXPECT_EQ(order.settle(PlaybackEvent::failed(first)), PlaybackOrder::Verdict::alreadySettled);
    EXPECT_EQ(order.settle(PlaybackEvent::failed(second)), PlaybackOrder::Verdict::current);

    const auto third = order.begin(9);
    // Stopping makes the newest request stale although no other has begun.
    order.stop();
    EXPECT_FALSE(order.isCurrent(third));
    EXPECT_EQ(order.settle(PlaybackEvent::decoded(third)), PlaybackOrder::Verdict::superseded);
}

TEST(PlaybackMode, LoadsLoopOnlyFromItsExactNameAndStopsOnlyWhenLoopingEnds) {
    InMemoryPreferences defaults;
    EXPECT_EQ(PlaybackModes::load(defaults), PlaybackMode::oneShot);
    // A missing, differently cased or other value falls back to oneShot.
    for (const auto& [stored, expected] : std::vector<std::pair<std::string, PlaybackMode>>{
             {"loop", PlaybackMode::loop}, {"LOOP", PlaybackMode::oneShot}, {"oneShot", PlaybackMode::oneShot}}) {
        defaults.set("playback.mode", stored);
        EXPECT_EQ(PlaybackModes::load(defaults), expected) << stored;
    }
    PlaybackModes::save(PlaybackMode::loop, defaults);
    EXPECT_EQ(defaults.string("playback.mode"), "loop");
    EXPECT_TRUE(PlaybackModes::stopsSound(PlaybackMode::loop, PlaybackMode::oneShot));
    EXPECT_FALSE(PlaybackModes::stopsSound(PlaybackMode::oneShot, PlaybackMode::loop));
    EXPECT_FALSE(PlaybackModes::stopsSound(PlaybackMode::loop, PlaybackMode::loop));
}

TEST(HeardGate, CountsHalfThePlayingTimeCappedAtOneSecond) {
    struct Case { double played, rate, expected; };
    // Half of played / rate, at most one second: 1 s at double rate lasts 0.5 s and gives 0.25. A
    // zero rate or zero length gives the full second instead of zero or a division by zero.
    for (const Case& c : {Case{0.4, 1, 0.2}, Case{10, 1, 1.0}, Case{1, 2, 0.25}, Case{5, 0, 1.0}, Case{0, 1, 1.0}})
        EXPECT_DOUBLE_EQ(HeardGate::heardAfter(c.played, c.rate), c.expected) << c.played << " " << c.rate;
}

TEST(HeardGate, OnlyTheLatestAudibleStartIsConfirmedAfterItsDeadline) {
    HeardGate gate;
    const auto first = gate.start(1, 0.5, 10);
    const auto second = gate.start(1, 0.5, 10.1);
    EXPECT_FALSE(gate.confirm(first, 20, true));
    EXPECT_FALSE(gate.confirm(second, 10.2, true));  // too early: kept
    EXPECT_TRUE(gate.confirm(second, 10.6, true));
    EXPECT_FALSE(gate.confirm(second, 10.7, true));  // once only

    // A NaN time puts the deadline at the start itself. The refusal at time 1 therefore comes from
    // the sound not being audible, and it also removes the start from the waiting list.
    const auto silent = gate.start(2, std::nan(""), 0);
    EXPECT_EQ(silent.deadline, 0);
    EXPECT_FALSE(gate.confirm(silent, 1, false));
    EXPECT_TRUE(gate.waiting().empty());
}

TEST(AutoplayGap, OnlyShortSoundsGetAPause) {
    // Exactly 1.0 s no longer counts as short, and zero, negative or NaN durations get no pause.
    for (const auto& [duration, gap] :
         std::vector<std::pair<double, double>>{{0.3, 0.5}, {1.0, 0}, {0, 0}, {-1, 0}, {std::nan(""), 0}})
        EXPECT_EQ(AutoplayGap::forSample(duration), gap) << duration;
}

TEST(PlaybackRecording, JoinsJitterPadsGapsAndOverwritesOverlaps) {
    const double rate = 44100;
    const auto block = [](float value) { return PlaybackRecording::Channels{std::vector<float>(441, value)}; };
    // A block is 441 frames, or 10 ms. One millisecond late is joined without a gap, 882 in all;
    // 10 ms late gets 441 zeros between, 1323; 10 ms early lies wholly over the first block,
    // leaving 441.
    struct Case { double offsetMs; std::size_t length; std::size_t firstOfSecond; };
    // The first block covers 0 ..< 10 ms; the second is sent at 10 ms plus the offset.
    for (const Case& c : {Case{1, 882, 441}, Case{10, 1323, 882}, Case{-10, 441, 0}}) {
        PlaybackRecording take(rate, 1);
        take.append(block(1), 100.0);
        take.append(block(2), 100.0 + (10 + c.offsetMs) / 1000);
        const auto& s = take.samples()[0];
        ASSERT_EQ(s.size(), c.length) << c.offsetMs;
        EXPECT_EQ(s[c.firstOfSecond], 2.0f) << c.offsetMs;
        if (c.offsetMs == 10) {
            EXPECT_EQ(s[441], 0.0f);
        }
        // A loop of exactly the recorded length is available; one frame more gives nothing rather
        // than a padded result.
        EXPECT_EQ(take.loop(100.0, double(c.length) / rate)->at(0).size(), c.length);
        EXPECT_FALSE(take.loop(100.0, double(c.length + 1) / rate));
    }
    PlaybackRecording take(rate, 2);
    take.append(block(1), 0);  // wrong channel count: ignored
    // The rejected block must not set the start time of the take either.
    EXPECT_FALSE(take.startSeconds());
}
