// The drum edits on a recording engine: preconditions that leave no step,
// the names of the steps, adding samples, the panel, the engine made once,
// and sequencer undo restoring only what a step changed.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../ModelFixture.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Drums/DrumsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace velk {
namespace {

// Path and name follow from the id, so id 3 is "s3" at "s3.wav". The category is stored as the
// manual one, and an empty optional makes a sample without a category.
SampleRecord drumSample(std::int64_t id, std::optional<std::string> category) {
    SampleRecord made{};
    made.id = id;
    made.rootID = 1;
    made.rootPath = "/music";
    made.relPath = "s" + std::to_string(id) + ".wav";
    made.name = "s" + std::to_string(id);
    made.ext = "wav";
    made.status = SampleStatus::ok;
    made.duration = 1;
    made.categoryManual = std::move(category);
    return made;
}

// Builds a fresh model for each test with twelve samples in its table and a recording engine
// behind the drum machine. The queue, preferences, player, effects and engine come from the base
// fixture.
class DrumEditsTest : public test::ModelFixture {
protected:
    void SetUp() override {
        AppModelOptions options;
        options.preferences = preferences;
        options.player = player;
        options.effects = effects;
        // A factory is passed instead of a finished engine, so that the tests can count how often
        // one is asked for and keep the callbacks the model hands over.
        options.drumMachineOver = [this](SamplePlayer&, MainQueue&, DrumMachineCallbacks given) {
            ++enginesMade;
            // Keeping the callbacks lets a test speak as the engine: the recording engine does not
            // report running or steps by itself.
            reports = std::move(given);
            return drums;
        };
        model = makeAppModel(queue, options);
        std::vector<SampleRecord> records;
        for (std::int64_t id = 1; id <= 12; ++id) records.push_back(drumSample(id, std::string("Kick")));
        records[4].categoryManual.reset();  // sample 5 has no category
        // The whole table is replaced, so ids 1 to 12 are the only samples the model knows and 999
        // is unknown.
        area<LibraryDataCoordinator>(*model).modifySampleByID([&](SampleTable& table) { table = SampleTable(records); });
    }

    DrumsCoordinator& edits() { return area<DrumsCoordinator>(*model); }
    DrumState& state() { return area<DrumState>(*model); }
    // This is a reference to the live pattern. A test that compares before and after must take a
    // copy first.
    const DrumPattern& pattern() { return state().pattern(); }
    // Track ids are made when samples are added, so they are looked up by row, counted from 0. A
    // row that does not exist throws.
    std::string trackID(std::size_t row) { return pattern().tracks.at(row).id; }
    // Names run from the oldest step to the newest, so back() is the step the next undo takes.
    std::vector<std::string> undoNames() {
        std::vector<std::string> names;
        for (const auto& step : area<UndoCoordinator>(*model).undoList().undoable()) names.push_back(step.name);
        return names;
    }
    std::vector<std::int64_t> sampleIDs() {
        std::vector<std::int64_t> ids;
        for (const auto& track : pattern().tracks) ids.push_back(track.sampleID);
        return ids;
    }
    void undo() { area<UndoCoordinator>(*model).undoLastEdit(); }

    std::shared_ptr<AppModel> model;
    int enginesMade = 0;
    DrumMachineCallbacks reports;
};

// Edits that cannot apply must change neither the pattern nor the undo list; otherwise Undo would
// appear to do nothing.
TEST_F(DrumEditsTest, StepsOutsideATrackOrOfAMissingTrackLeaveNoStep) {
    edits().addToDrums({1}, std::nullopt);
    const std::string id = trackID(0);
    const auto before = pattern();
    const auto names = undoNames();
    // 16 and -1 lie just past either end of the track's 16 steps.
    for (const std::int64_t step : {std::int64_t{16}, std::int64_t{-1}}) edits().toggleDrumStep(id, step);
    edits().toggleDrumStep("no such track", 0);
    edits().toggleDrumMute("no such track");
    edits().setDrumVolume("no such track", 0.2f);
    EXPECT_EQ(pattern(), before);
    EXPECT_EQ(undoNames(), names);

    // Whether step 4 starts on depends on the hits the new track was given, so the expected names
    // are worked out from it. If it starts off, the two toggles read "Turn On Step" and then "Turn
    // Off Step".
    const bool wasOn = pattern().tracks[0].hits()[4];
    edits().toggleDrumStep(id, 4);
    edits().toggleDrumStep(id, 4);
    const std::vector<std::string> expected{"Add Drum Track", wasOn ? "Turn Off Step" : "Turn On Step",
                                            wasOn ? "Turn On Step" : "Turn Off Step"};
    EXPECT_EQ(undoNames(), expected);
    edits().removeDrumTrack(id);
    // The list holds three steps before the removal and four after it. The id now belongs to no
    // track, so this toggle must not make a fifth.
    edits().toggleDrumStep(id, 4);
    EXPECT_EQ(undoNames().size(), 4u);
}

// Mute and solo are named after the state they lead to, so the same call gives two names in turn.
// Swing takes its name from the caller.
TEST_F(DrumEditsTest, TheEditsNameTheirSteps) {
    edits().addToDrums({1, 2}, std::nullopt);
    const std::string id = trackID(0);
    edits().toggleDrumMute(id);
    edits().toggleDrumMute(id);
    edits().toggleDrumSolo(id);
    edits().toggleDrumSolo(id);
    edits().setDrumBars(4);
    edits().setDrumSwing(0.3, "Change Swing");
    edits().clearDrumSteps();
    edits().removeDrumTrack(trackID(1));
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Add Drum Tracks", "Mute Track", "Unmute Track", "Solo Track",
                                                      "Unsolo Track", "Change Drum Length", "Change Swing",
                                                      "Clear Steps", "Remove Drum Track"}));
    // Lengths clamp; the same length again is no change and no step.
    edits().setDrumBars(4);
    // The nine steps above stay nine, because the pattern is already four bars long.
    EXPECT_EQ(undoNames().size(), 9u);
}

TEST_F(DrumEditsTest, RemovingAllTracksStopsTheEngineAndKeepsTheSwing) {
    // Even with no tracks the call asks for the engine and stops it, which is why one engine is
    // made and "stop" is its only call. Nothing was removed, so no step is recorded.
    edits().removeAllDrumTracks();
    EXPECT_EQ(drums->calls, std::vector<std::string>{"stop"});
    EXPECT_EQ(enginesMade, 1);
    EXPECT_TRUE(undoNames().empty());

    edits().addToDrums({1}, std::nullopt);
    edits().setDrumBars(4);
    edits().setDrumSwing(0.3, "Change Swing");
    edits().removeAllDrumTracks();
    EXPECT_TRUE(pattern().tracks.empty());
    // The length falls back to one bar while the swing of 0.3 outlives the tracks.
    EXPECT_EQ(pattern().bars, 1);
    EXPECT_EQ(pattern().swing, 0.3);
    EXPECT_EQ(undoNames().back(), "Remove All Drum Tracks");

    // Undoing it brings the tracks back and opens the panel again.
    edits().setDrumsOpen(false);
    // Tracks and length were cleared in a single step, so one undo restores both.
    undo();
    EXPECT_EQ(pattern().tracks.size(), 1u);
    EXPECT_EQ(pattern().bars, 4);
    EXPECT_TRUE(state().isOpen());
}

TEST_F(DrumEditsTest, AddingSamplesSkipsWhatIsHeldOrUnknownAndReportsAFullPattern) {
    // Seven samples leave exactly one place free of the eight. Sample 5 is passed over, so ids and
    // track numbers differ from here on.
    edits().addToDrums({1, 2, 3, 4, 6, 7, 8}, std::nullopt);
    ASSERT_EQ(pattern().tracks.size(), 7u);
    edits().addToDrums({9, 10, 11}, std::nullopt);
    // Sample 9 takes the last place; 10 and 11 are the two the message counts as left out.
    EXPECT_EQ(sampleIDs(), (std::vector<std::int64_t>{1, 2, 3, 4, 6, 7, 8, 9}));
    EXPECT_EQ(area<MessagesCoordinator>(*model).errorMessage(), "The drum machine holds 8 sounds. 2 were left out.");
    // The map goes from sample id to track number counted from 1, so sample 9 in the last row
    // reads 8.
    EXPECT_EQ(state().tracks().at(9), 8);

    // Already held, or not in the library: nothing, no message, no step,
    // but the panel opens.
    edits().setDrumsOpen(false);
    // A message is planted first, so the test can tell that the next call neither replaces nor
    // clears it.
    area<MessagesCoordinator>(*model).showFailure("earlier");
    const auto names = undoNames();
    edits().addToDrums({1, 999}, std::nullopt);
    EXPECT_EQ(pattern().tracks.size(), 8u);
    EXPECT_EQ(undoNames(), names);
    EXPECT_EQ(area<MessagesCoordinator>(*model).errorMessage(), "earlier");
    EXPECT_TRUE(state().isOpen());
    // Opening the panel is also written to the preferences, not just kept in the state.
    EXPECT_EQ(preferences->boolValue(DrumState::openKey), true);
}

TEST_F(DrumEditsTest, SamplesDroppedAtARowLandInOrderAndTracksAreNumbered) {
    edits().addToDrums({1, 2, 3, 4}, std::nullopt);
    // The row counts from 0: samples 5 and 6 take rows 2 and 3, and samples 3 and 4 move down to
    // rows 4 and 5.
    edits().addToDrums({5, 6}, 2);
    EXPECT_EQ(sampleIDs(), (std::vector<std::int64_t>{1, 2, 5, 6, 3, 4}));
    // Sample 5 has no category, so its track gets the general label. Sample 6 is labelled by its
    // category.
    EXPECT_EQ(pattern().tracks[2].label, "Sample");
    EXPECT_EQ(pattern().tracks[3].label, "Kick");
    // Numbers follow the rows and not the order of adding: sample 3 was the third track and is now
    // the fifth.
    EXPECT_EQ(state().tracks(),
              (std::map<std::int64_t, std::int64_t>{{1, 1}, {2, 2}, {5, 3}, {6, 4}, {3, 5}, {4, 6}}));
}

TEST_F(DrumEditsTest, TheEngineIsMadeOnceAndATrackWithoutItsSampleGetsNoSource) {
    edits().addToDrums({1, 2}, std::nullopt);
    // Adding samples is already enough to make the engine; playback has not been touched yet.
    EXPECT_EQ(enginesMade, 1);
    edits().toggleDrumPlayback();
    edits().toggleDrumPlayback();  // the transport still reads stopped: a second start
    EXPECT_EQ(enginesMade, 1);
    // Two starts still leave a single volume recorded. The tempo is 120 because the project has
    // none set.
    EXPECT_EQ(drums->volumes.size(), 1u);
    EXPECT_EQ(drums->tempos.front(), 120);

    // Sample 2 leaves the library while its track stays in the pattern. The push must then send
    // one source for two tracks.
    area<LibraryDataCoordinator>(*model).modifySampleByID(
        [](SampleTable& table) { table = SampleTable(std::vector<SampleRecord>{drumSample(1, "Kick")}); });
    edits().pushDrumPattern();
    const auto& sources = drums->drumSources.back();
    EXPECT_EQ(sources.size(), 1u);
    EXPECT_TRUE(sources.contains(1));
    EXPECT_EQ(drums->calls.back(), "update pattern");
}

TEST_F(DrumEditsTest, TheEnginesReportsReachThePlaybackStoreOnlyWhileTheModelLives) {
    // Asking for the engine makes the factory run, which fills in the callbacks used below.
    edits().drumMachine();
    // Calling an empty std::function throws, so the test stops here if one of them was not set.
    ASSERT_TRUE(reports.onRunningChange && reports.onStep && reports.onMelodyStep);
    reports.onRunningChange(true);
    reports.onStep(5);
    reports.onMelodyStep(2);
    EXPECT_TRUE(area<PlaybackStore>(*model).transport().isPlaying());
    EXPECT_EQ(area<PlaybackStore>(*model).transport().drumStep(), 5);
    EXPECT_EQ(area<PlaybackStore>(*model).transport().melodyStep(), 2);
    reports.onRunningChange(false);
    EXPECT_FALSE(area<PlaybackStore>(*model).transport().isPlaying());
    // While playing, every pushed pattern plays from the engine at once.
    reports.onRunningChange(true);
    // The engine has reported that it runs, so the same toggle that starts playback elsewhere
    // stops it here.
    edits().toggleDrumPlayback();
    EXPECT_EQ(drums->calls.back(), "stop");

    // The callbacks are held by the fixture and outlive the model, so they must not reach into it
    // once it is gone.
    model.reset();
    reports.onRunningChange(true);  // the model is gone: nothing happens
    reports.onStep(1);
}

TEST_F(DrumEditsTest, OpeningTheDrumsWhileTheWorkbenchChoosesABounceTargetFails) {
    effects->drawerOpen = true;
    effects->phase = EffectsControls::Activity::choosingBounceTarget;
    // A refused opening returns false and leaves both the state and the stored preference as they
    // were; the key is not even created.
    EXPECT_FALSE(edits().openDrums());
    EXPECT_FALSE(state().isOpen());
    EXPECT_FALSE(preferences->contains(DrumState::openKey));
    // Once it lets go, the panel opens.
    effects->drawerOpen = false;
    EXPECT_TRUE(edits().openDrums());
    EXPECT_EQ(preferences->boolValue(DrumState::openKey), true);
}

TEST_F(DrumEditsTest, ADragIsOneStepAndUndoRestoresTheValueFromBeforeIt) {
    edits().addToDrums({1}, std::nullopt);
    const std::string id = trackID(0);
    const float before = pattern().tracks[0].volume;
    edits().beginSequencerGesture("Change Track Volume");
    // Twenty values from 0.025 to 0.5 pass through the open gesture, and together they make one
    // step.
    for (int i = 1; i <= 20; ++i) edits().setDrumVolume(id, static_cast<float>(i) / 40);
    edits().endSequencerGesture();
    edits().endSequencerGesture();  // a second end does nothing
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Add Drum Track", "Change Track Volume"}));
    undo();
    EXPECT_EQ(pattern().tracks[0].volume, before);

    // A gesture never ended is closed by the next one, then by Undo.
    edits().beginSequencerGesture("Change Swing");
    edits().setDrumSwing(0.2, "Change Swing");
    // Beginning a second gesture closes the first and records it. The newest name is therefore
    // still "Change Swing" while the volume gesture is open.
    edits().beginSequencerGesture("Change Track Volume");
    edits().setDrumVolume(id, 0.1f);
    EXPECT_EQ(undoNames().back(), "Change Swing");
    // Undo first closes the open gesture, making it a step, and then takes that step back. The
    // volume returns, the swing stays at 0.2, and the volume change waits in the redo list.
    undo();
    EXPECT_FALSE(area<AppServices>(*model).sequencerGestureOpen);
    EXPECT_EQ(pattern().tracks[0].volume, before);
    EXPECT_EQ(pattern().swing, 0.2);
    EXPECT_EQ(area<UndoCoordinator>(*model).undoList().redoable().back().name, "Change Track Volume");
}

TEST_F(DrumEditsTest, UndoingADrumStepKeepsALaterMelodyAndAnEmptyEditRecordsNothing) {
    edits().addToDrums({1}, std::nullopt);
    // A copy, taken to compare with after the later edits.
    const DrumPattern added = pattern();
    edits().toggleDrumStep(trackID(0), 3);
    const DrumPattern toggled = pattern();

    MelodyPattern melody;
    ASSERT_TRUE(melody.addTrack(2, "Keys", 60));
    // The melody is set directly on its state, so the begin and finish calls around it are what
    // turn the change into a step.
    edits().beginSequencerEdit("Add Melody Track");
    area<MelodyState>(*model).setPattern(melody);
    edits().finishSequencerEdit();

    edits().beginSequencerEdit("Nothing");
    edits().finishSequencerEdit();
    const auto& steps = area<UndoCoordinator>(*model).undoList().undoable();
    // Adding the track, the toggle and the melody make three. The pair around no change adds
    // nothing.
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps.back().name, "Add Melody Track");

    // The toggle's own undo, run with the melody step still in place: only
    // the drums go back, and its redo brings the toggle back alone.
    const UndoStep toggle = steps[1];
    // The copied step is run by itself, out of the usual order, so the melody must survive because
    // the step restores only the drums.
    toggle.undo();
    EXPECT_EQ(pattern(), added);
    EXPECT_EQ(area<MelodyState>(*model).pattern(), melody);
    toggle.redo();
    EXPECT_EQ(pattern(), toggled);
    EXPECT_EQ(area<MelodyState>(*model).pattern(), melody);
}

TEST_F(DrumEditsTest, UndoingAMelodyChangeSelectsTheFirstTrackAndKeepsItsNotes) {
    MelodyPattern one;
    ASSERT_TRUE(one.addTrack(2, "Keys", 60));
    // Copying before the second track is added gives both patterns the same first track id, so
    // that track can be found again after the undo.
    MelodyPattern two = one;
    ASSERT_TRUE(two.addTrack(3, "Bass", 48));
    const std::string first = one.tracks[0].id;
    const std::string second = two.tracks[1].id;
    MelodyNote note;
    note.id = "N1";
    note.pitch = 60;
    note.start = 0;
    note.length = 1;
    // The same note goes into the first track of both patterns, so the undo has no note to change,
    // only a track to remove.
    one.tracks[0].notes.push_back(note);
    two.tracks[0].notes.push_back(note);
    area<MelodyState>(*model).setPattern(one);

    edits().beginSequencerEdit("Add Melody Track");
    area<MelodyState>(*model).setPattern(two);
    area<MelodyState>(*model).updateSession([&](MelodySession& s) { s.selectedTrack = second; });
    // "N9" is on no track; it is there to show that the selection is narrowed when the undo runs.
    area<MelodyState>(*model).setSelectedNotes({"N1", "N9"});
    edits().finishSequencerEdit();
    undo();
    // The selected second track no longer exists in the restored pattern, so the selection falls
    // to the first.
    EXPECT_EQ(area<MelodyState>(*model).session().selectedTrack, first);
    // Only the notes on the track now shown stay selected.
    EXPECT_EQ(area<MelodyState>(*model).selectedNotes(), std::set<std::string>{"N1"});
}

TEST_F(DrumEditsTest, UndoingAStepThatChangedTheTempoPutsItBack) {
    edits().beginSequencerEdit("Choose Groove");
    // The project is copied, changed and set back whole, which leaves its other settings alone.
    ProjectSettings project = area<PlaybackCoordinator>(*model).project();
    project.bpm = 96;
    area<PlaybackCoordinator>(*model).setProject(project);
    // This would be a step of its own, but inside the open edit it joins the outer one, so only
    // "Choose Groove" is listed.
    edits().addToDrums({1}, std::nullopt);
    edits().finishSequencerEdit();
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Choose Groove"});
    undo();
    // The tempo goes back to unset, as it was before the edit, and not to a number.
    EXPECT_EQ(area<PlaybackCoordinator>(*model).project().bpm, std::nullopt);
    EXPECT_TRUE(pattern().tracks.empty());
}

}  // namespace
}  // namespace velk
