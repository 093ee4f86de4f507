// Counting plays on the queue's virtual clock: auditions, loops, the
// sequencer's sounds, and the samples that never count.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "ModelLibrary.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingPlaybackServices.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using test::pumpUntil;

// Drives the real playback code over two samples with a recording player and a clock that moves
// only when a test advances it, so deadlines can be checked to the millisecond.
class PlayHistoryTest : public test::TwoSampleModelTest {
protected:
    // The cast to a reference throws if the model was built with another player, so a wrong setup
    // fails at once.
    RecordingSamplePlayer& player() { return dynamic_cast<RecordingSamplePlayer&>(model().player()); }
    void setDuration(std::int64_t id, double seconds) {
        model().libraryData().mutate(id, [seconds](SampleRecord& record) { record.duration = seconds; });
    }
    // A copy of the record as it is now. Read it again after advancing, since an earlier copy
    // won't show a new play.
    SampleRecord record(std::int64_t id) { return *model().libraryData().sampleByID()[id]; }
    int plays(std::int64_t id) { return record(id).playCount; }
    void advance(double seconds) {
        // The queue's clock counts whole ticks, so the seconds are rounded to the nearest tick and
        // not cut off.
        library.queue.advance(std::chrono::round<MainQueue::Duration>(std::chrono::duration<double>(seconds)));
    }
    // With no id the state stays at its default, which stands for nothing playing.
    void playing(std::optional<std::int64_t> id) {
        PlaybackState state;
        if (id) state.playing = PlaybackState::Playing{*id, 0};
        model().playing().setPlayback(state);
    }
    // Plays `id` as the user does and keeps it sounding.
    void audition(std::int64_t id) {
        // The test then reports the playing state itself, since a play counts only if the state
        // still names this sample at the deadline.
        model().playing().playSample(record(id), 0, false, true, 0);
        playing(id);
    }
    // One hit is enough to make the track sound. Muting keeps the hit in the pattern, so the two
    // variants differ only in the flag.
    DrumPattern drumsPlaying(std::int64_t id, bool muted = false) {
        DrumTrack track;
        track.sampleID = id;
        track.hits = std::vector<bool>(16, false);
        track.hits[4] = true;
        track.muted = muted;
        return DrumPattern({track}, 0, 1);
    }
};

TEST_F(PlayHistoryTest, ASoundCountsAfterHalfItsPlayingTimeAtMostASecond) {
    struct Case {
        double duration;
        double rate;
        double countsAfter;
    };
    // The wait is half the playing time, capped at one second: 0.3 s gives 0.15, 10 s would give 5
    // and is cut to 1, and 1 s at double rate lasts 0.5 and gives 0.25.
    for (const Case& c : {Case{0.3, 1, 0.15}, Case{10, 1, 1}, Case{1, 2, 0.25}}) {
        setDuration(a, c.duration);
        const int before = plays(a);
        playing(a);
        model().playing().scheduleHeard(a, c.duration, c.rate);
        // Stops one millisecond short of the deadline, then goes one past it, so both a wait that
        // is too short and one that is too long fail.
        advance(c.countsAfter - 0.001);
        EXPECT_EQ(plays(a), before) << c.duration;
        advance(0.002);
        EXPECT_EQ(plays(a), before + 1) << c.duration;
        EXPECT_TRUE(record(a).lastPlayed.has_value());
        EXPECT_TRUE(model().playbackStore().timers().empty());
    }
}

TEST_F(PlayHistoryTest, OnlyASoundStillPlayingAtItsDeadlineCountsAndARestartCountsOnce) {
    audition(a);
    advance(0.5);
    playing(std::nullopt);  // stopped before the deadline
    advance(1);
    EXPECT_EQ(plays(a), 0);

    audition(a);
    advance(0.5);
    audition(b);  // another sample took the player
    advance(1);
    EXPECT_EQ(plays(a), 0);
    EXPECT_EQ(plays(b), 1);

    audition(a);
    advance(0.5);
    // Restarting replaces the deadline. After 0.6 more, 1.1 s have passed since the first start
    // but only 0.6 since the second, so nothing counts until the next advance brings that to 1.1.
    audition(a);
    advance(0.6);
    EXPECT_EQ(plays(a), 0);  // the first start's deadline passed, but it was replaced
    advance(0.5);
    EXPECT_EQ(plays(a), 1);
    advance(5);
    EXPECT_EQ(plays(a), 1);
}

TEST_F(PlayHistoryTest, SwitchingLoopingOffStopsTheSoundWithAFadeAndOnLeavesItAlone) {
    auto& effects = dynamic_cast<RecordingEffectsWorkbench&>(model().effects());
    model().playing().setPlaybackMode(PlaybackMode::oneShot);
    audition(a);
    // Forgets stops recorded during the setup, so the checks see just what the mode changes cause.
    player().stops.clear();
    model().playing().setPlaybackMode(PlaybackMode::loop);
    EXPECT_TRUE(player().stops.empty());
    EXPECT_EQ(player().loops.back(), true);
    EXPECT_EQ(model().playbackStore().preview(), a);

    const int previewStops = effects.previewStops;
    model().playing().setPlaybackMode(PlaybackMode::oneShot);
    // The recorded value is the fade flag: one stop, and a soft one.
    EXPECT_EQ(player().stops, std::vector<bool>{true});
    EXPECT_EQ(effects.previewStops, previewStops + 1);
    EXPECT_EQ(model().playbackStore().preview(), std::nullopt);
    EXPECT_EQ(model().preferences().string("playback.mode"), "oneShot");
    advance(2);
    EXPECT_EQ(plays(a), 0);  // its heard check went with it
}

TEST_F(PlayHistoryTest, ASequencerSoundCountsOncePerRun) {
    model().drums().setPattern(drumsPlaying(a));
    model().playing().sequencerRunningChanged(true);
    EXPECT_TRUE(model().playbackStore().transport().isPlaying());
    advance(1);
    EXPECT_EQ(plays(a), 1);
    // The sample has already counted in this run, so pushing the pattern again must not schedule
    // it a second time.
    model().playing().recordSequencerPlays();  // a pattern pushed while running
    advance(2);
    EXPECT_EQ(plays(a), 1);

    model().playing().sequencerRunningChanged(false);
    EXPECT_TRUE(model().playbackStore().ledger().audibleSampleIDs().empty());
    // A new run starts with an empty ledger, so the same sample may count again.
    model().playing().sequencerRunningChanged(true);
    advance(1);
    EXPECT_EQ(plays(a), 2);
}

TEST_F(PlayHistoryTest, ASequencerSoundMutedOrStoppedInTimeIsNotCounted) {
    // A trimmed sample counts after half its trimmed length.
    model().editorState().setTrim(SampleTrim(1, 1.4, 0), a);
    model().drums().setPattern(drumsPlaying(a));
    model().playing().sequencerRunningChanged(true);
    // The trim is 1.4 - 1 = 0.4 s long and counts after 0.2 s. At 0.1 the deadline is still ahead,
    // and muting has to call it off.
    advance(0.1);
    model().drums().setPattern(drumsPlaying(a, true));
    model().playing().recordSequencerPlays();
    advance(2);
    EXPECT_EQ(plays(a), 0);

    model().drums().setPattern(drumsPlaying(a));
    model().playing().recordSequencerPlays();
    // The unmuted sound gets a new wait, which stopping the run cuts off halfway.
    advance(0.1);
    model().playing().sequencerRunningChanged(false);
    advance(2);
    EXPECT_EQ(plays(a), 0);

    model().playing().sequencerRunningChanged(true);
    // Just past 0.2 s in an undisturbed run, which proves that the setup does count when nothing
    // interrupts it.
    advance(0.21);
    EXPECT_EQ(plays(a), 1);
}

TEST_F(PlayHistoryTest, DriveAndUnreachableSamplesAndAClosedLibraryNeverCount) {
    model().cache().usbSampleIDs.insert(a);
    audition(a);
    advance(2);
    EXPECT_EQ(plays(a), 0);

    model().libraryData().setUnavailableRootIDs({library.rootID});
    audition(b);
    advance(2);
    EXPECT_EQ(plays(b), 0);
    // The sample isn't merely uncounted at the deadline: no wait for it is left in the gate
    // either.
    EXPECT_FALSE(model().playbackStore().gate().waiting().contains(b));

    model().libraryData().setUnavailableRootIDs({});
    audition(b);
    // Closes the store while b's deadline is pending, so the timer fires with nothing to write to.
    model().services().store.reset();
    advance(2);
    EXPECT_EQ(plays(b), 0);
}

TEST_F(PlayHistoryTest, AFailedWriteLogsOnceAndLeavesTheCount) {
    // The trigger makes SQLite refuse every update on the samples table, so the play is heard but
    // can't be stored.
    test::runSQL(library.file(), "CREATE TRIGGER refuse BEFORE UPDATE ON samples BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    const std::string marker = "-- before the failed play";
    // The log may hold lines from earlier tests. The marker splits it, and the loop below collects
    // playback lines only after seeing it.
    Log::playback().debug(marker);
    audition(a);
    advance(2);
    EXPECT_EQ(plays(a), 0);
    std::vector<std::string> lines;
    bool after = false;
    for (const auto& line : Log::recentLines(1000)) {
        if (line.message == marker) after = true;
        else if (after && line.category == "playback") lines.push_back(line.level + " " + line.message);
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("error Could not record a play: ")) << lines[0];
}

}  // namespace
}  // namespace velk
