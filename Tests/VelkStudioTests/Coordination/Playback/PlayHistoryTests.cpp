// Counting plays on the queue's virtual clock: auditions, loops, the
// sequencer's sounds, and the samples that never count.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/LoggedLines.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingEffectsWorkbench.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingPlaybackServices.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using test::pumpUntil;

// Works through the model's areas with a recording player in place of a real one. Time moves only
// through advance, so nothing here waits on a real clock.
class PlayHistoryTest : public test::TwoSampleModelTest {
protected:
    // Casting to a reference makes a model with a different player throw here, and not misbehave
    // later in a test.
    RecordingSamplePlayer& player() {
        return dynamic_cast<RecordingSamplePlayer&>(area<SamplePlayerControls>(model()));
    }
    void setDuration(std::int64_t id, double seconds) {
        area<LibraryDataCoordinator>(model()).mutate(id,
                                                     [seconds](SampleRecord& record) { record.duration = seconds; });
    }
    // Returns a copy, so a test that compares before and after has to fetch the record twice.
    SampleRecord record(std::int64_t id) { return *area<LibraryDataCoordinator>(model()).sampleByID()[id]; }
    int plays(std::int64_t id) { return record(id).playCount; }
    void advance(double seconds) {
        // Converts fractional seconds to the queue's whole ticks by rounding. Cutting off could
        // leave an advance one tick short of a deadline.
        library.queue.advance(std::chrono::round<MainQueue::Duration>(std::chrono::duration<double>(seconds)));
    }
    // Reports the player's state by hand. An empty id leaves the default state, in which no sample
    // is playing.
    void playing(std::optional<std::int64_t> id) {
        PlaybackState state;
        if (id) state.playing = PlaybackState::Playing{*id, 0};
        area<PlaybackCoordinator>(model()).setPlayback(state);
    }
    // Plays `id` as the user does and keeps it sounding.
    void audition(std::int64_t id) {
        // Starting the sound schedules the heard check, and the state set afterwards is what that
        // check looks at when its time comes.
        area<PlaybackCoordinator>(model()).playSample(record(id), 0, false, true, 0);
        playing(id);
    }
    DrumPattern drumsPlaying(std::int64_t id, bool muted = false) {
        DrumTrack track;
        track.sampleID = id;
        // The hits are built in full first and handed over in one call, as the track takes them
        // through a setter.
        DrumTrack::Hits hits(16, false);
        hits[4] = true;
        track.setHits(std::move(hits));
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
    // Half the playing time, at most a second: 0.3 / 2 = 0.15, 10 / 2 = 5 becomes 1, and 1 s at
    // rate 2 plays for 0.5 s, so it counts after 0.25.
    for (const Case& c : {Case{0.3, 1, 0.15}, Case{10, 1, 1}, Case{1, 2, 0.25}}) {
        setDuration(a, c.duration);
        const int before = plays(a);
        playing(a);
        area<PlaybackCoordinator>(model()).scheduleHeard(a, c.duration, c.rate);
        // Looks a millisecond before the deadline and a millisecond after it, which pins the wait
        // from both sides.
        advance(c.countsAfter - 0.001);
        EXPECT_EQ(plays(a), before) << c.duration;
        advance(0.002);
        EXPECT_EQ(plays(a), before + 1) << c.duration;
        EXPECT_TRUE(record(a).lastPlayed.has_value());
        // A timer that has fired is removed, so the next case begins with none pending.
        EXPECT_TRUE(area<PlaybackStore>(model()).timers().empty());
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
    // The state now names b, so a's deadline passes without a count, while b gets its own full
    // wait.
    audition(b);  // another sample took the player
    advance(1);
    EXPECT_EQ(plays(a), 0);
    EXPECT_EQ(plays(b), 1);

    audition(a);
    advance(0.5);
    // The second start replaces the first wait. At 0.5 + 0.6 = 1.1 s the old deadline is past, but
    // the new sound has played just 0.6 s; another 0.5 takes it over the limit.
    audition(a);
    advance(0.6);
    EXPECT_EQ(plays(a), 0);  // the first start's deadline passed, but it was replaced
    advance(0.5);
    EXPECT_EQ(plays(a), 1);
    // Sounding on for longer adds nothing: one start is one play at most.
    advance(5);
    EXPECT_EQ(plays(a), 1);
}

TEST_F(PlayHistoryTest, SwitchingLoopingOffStopsTheSoundWithAFadeAndOnLeavesItAlone) {
    auto& effects = dynamic_cast<RecordingEffectsWorkbench&>(area<EffectsControls>(model()));
    // This local name hides the fixture's helper of the same name inside the test. The audition
    // helper still reaches the member function.
    auto& playing = area<PlaybackCoordinator>(model());
    playing.setPlaybackMode(PlaybackMode::oneShot);
    audition(a);
    // Drops the stops recorded so far, so that the next check sees only what switching to loop
    // does.
    player().stops.clear();
    playing.setPlaybackMode(PlaybackMode::loop);
    EXPECT_TRUE(player().stops.empty());
    EXPECT_EQ(player().loops.back(), true);
    EXPECT_EQ(area<PlaybackStore>(model()).preview(), a);

    // Taken just before the switch, because earlier steps may have stopped previews too; only the
    // difference matters.
    const int previewStops = effects.previewStops;
    playing.setPlaybackMode(PlaybackMode::oneShot);
    EXPECT_EQ(player().stops, std::vector<bool>{true});
    EXPECT_EQ(effects.previewStops, previewStops + 1);
    EXPECT_EQ(area<PlaybackStore>(model()).preview(), std::nullopt);
    EXPECT_EQ(area<Preferences>(model()).string("playback.mode"), "oneShot");
    advance(2);
    EXPECT_EQ(plays(a), 0);  // its heard check went with it
}

TEST_F(PlayHistoryTest, ASequencerSoundCountsOncePerRun) {
    area<DrumState>(model()).setPattern(drumsPlaying(a));
    auto& playing = area<PlaybackCoordinator>(model());
    playing.sequencerRunningChanged(true);
    EXPECT_TRUE(area<PlaybackStore>(model()).transport().isPlaying());
    advance(1);
    EXPECT_EQ(plays(a), 1);
    // The run remembers which samples have counted, so a repeated push leaves a at one play.
    playing.recordSequencerPlays();  // a pattern pushed while running
    advance(2);
    EXPECT_EQ(plays(a), 1);

    playing.sequencerRunningChanged(false);
    // Stopping clears the ledger, and that is what lets the next run count the same sample again.
    EXPECT_TRUE(area<PlaybackStore>(model()).ledger().audibleSampleIDs().empty());
    playing.sequencerRunningChanged(true);
    advance(1);
    EXPECT_EQ(plays(a), 2);
}

TEST_F(PlayHistoryTest, ASequencerSoundMutedOrStoppedInTimeIsNotCounted) {
    // A trimmed sample counts after half its trimmed length.
    area<EditorState>(model()).setTrim(SampleTrim(1, 1.4, 0), a);
    auto& drums = area<DrumState>(model());
    drums.setPattern(drumsPlaying(a));
    auto& playing = area<PlaybackCoordinator>(model());
    playing.sequencerRunningChanged(true);
    // Half of the 0.4 s trim is 0.2 s, so after 0.1 the sound is still waiting and muting it can
    // cancel the count.
    advance(0.1);
    drums.setPattern(drumsPlaying(a, true));
    playing.recordSequencerPlays();
    advance(2);
    EXPECT_EQ(plays(a), 0);

    drums.setPattern(drumsPlaying(a));
    // The sample was not counted while muted, so this push schedules it afresh. The stop 0.1 s
    // later ends that wait too.
    playing.recordSequencerPlays();
    advance(0.1);
    playing.sequencerRunningChanged(false);
    advance(2);
    EXPECT_EQ(plays(a), 0);

    playing.sequencerRunningChanged(true);
    // 0.21 s is just over the 0.2 s deadline. This control case shows that the earlier zeros came
    // from the mute and the stop.
    advance(0.21);
    EXPECT_EQ(plays(a), 1);
}

TEST_F(PlayHistoryTest, DriveAndUnreachableSamplesAndAClosedLibraryNeverCount) {
    // Marks a as a sample on a drive. It plays like any other but must not be counted.
    area<LibraryCache>(model()).usbSampleIDs.insert(a);
    audition(a);
    advance(2);
    EXPECT_EQ(plays(a), 0);

    area<LibraryDataCoordinator>(model()).setUnavailableRootIDs({library.rootID});
    audition(b);
    advance(2);
    EXPECT_EQ(plays(b), 0);
    // An unreachable sample must leave no entry waiting, or it could be counted once its folder
    // came back.
    EXPECT_FALSE(area<PlaybackStore>(model()).gate().waiting().contains(b));

    area<LibraryDataCoordinator>(model()).setUnavailableRootIDs({});
    audition(b);
    // The store goes away after the play was scheduled, so the deadline has to cope with a closed
    // library.
    area<AppServices>(model()).store.reset();
    advance(2);
    EXPECT_EQ(plays(b), 0);
}

TEST_F(PlayHistoryTest, AFailedWriteLogsOnceAndLeavesTheCount) {
    test::runSQL(library.file(),
                 "CREATE TRIGGER refuse BEFORE UPDATE ON samples BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    // The log ring outlives a test: only what this play logged counts.
    std::vector<std::string> lines;
    // The clock is advanced inside the recorded block as well, because the write is tried at the
    // deadline and not when the sound starts.
    for (const LogEntry& line : test::linesLoggedDuring([&] {
             audition(a);
             advance(2);
         }))
        if (line.category == "playback") lines.push_back(line.level + " " + line.message);
    EXPECT_EQ(plays(a), 0);
    // Exactly one line: the refused write is reported once and not tried again with another error.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with("error Could not record a play: ")) << lines[0];
}

}  // namespace
}  // namespace velk
