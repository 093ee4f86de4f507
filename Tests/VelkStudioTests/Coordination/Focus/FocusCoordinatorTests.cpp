// The focused sample over a small library on disk: selecting, cues with
// undo, the sound edit, and the tags on its timeline.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "../ModelLibrary.hpp"
#include "../SoundEditFixture.hpp"
#include "VelkCore/Features/Music/Editor/EditorTag.hpp"
#include "VelkCore/Features/Music/Editor/SampleEditorDrawer.hpp"
#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/SoundTags.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagCoordinator.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using test::pumpUntil;
using Request = SamplePlayerControls::Request;

class FocusTest : public test::SoundEditFixture {
protected:
    // The constructor runs before SetUp, so the name is in place when SetUp begins. The cue note
    // and unreadable file tests count on the third sample being this FLAC file.
    FocusTest() { thirdFile = "c.flac"; }
};

// The map's sweep serves as a probe here: a selection that takes effect clears it, so a sweep left
// standing shows that the call changed nothing.
TEST_F(FocusTest, SelectingNothingOrTheSameSampleWithoutPlayChangesNothing) {
    auto& mapState = area<MapState>(model());
    mapState.setSweep({a, b});
    auto& focus = area<FocusCoordinator>(model());
    // Nothing is focused yet, so selecting nothing is no change.
    focus.select(std::nullopt, false, false, false);
    EXPECT_EQ(mapState.sweep(), (std::vector<std::int64_t>{a, b}));

    focus.select(a, false, false, false);
    EXPECT_TRUE(mapState.sweep().empty());
    // The marker is a second probe, since moving to another sample would clear it.
    area<EditorState>(model()).setStartMarkerFrame(500);
    mapState.setSweep({b});
    focus.select(a, false, false, false);
    EXPECT_EQ(mapState.sweep(), std::vector<std::int64_t>{b});
    EXPECT_EQ(area<EditorState>(model()).startMarkerFrame(), 500);
    EXPECT_TRUE(player().requests.empty());  // autoplay needs play
}

// Playing again and resetting the editor are separate effects of selecting: the first follows from
// play, the second from a change of sample.
TEST_F(FocusTest, ReselectingWithPlayPlaysAgainButKeepsViewportAndMarker) {
    auto& focus = area<FocusCoordinator>(model());
    focus.select(a, true, false, false);
    ASSERT_EQ(player().requests.size(), 1u);
    WaveformViewport zoomed(10);
    zoomed.visible = {2, 4};
    auto& editorState = area<EditorState>(model());
    editorState.setViewport(zoomed);
    // 88200 frames are 2 seconds at 44100 frames a second, the left edge of the zoomed view.
    editorState.setStartMarkerFrame(88200);
    focus.select(a, true, false, false);
    EXPECT_EQ(player().requests.size(), 2u);
    EXPECT_EQ(editorState.viewport().visible, (ClosedRange{2, 4}));
    EXPECT_EQ(editorState.startMarkerFrame(), 88200);

    // A different sample resets what the reselection kept: the marker goes and the view returns to
    // the full 0 to 10 seconds.
    focus.select(b, false, false, false);
    EXPECT_EQ(editorState.startMarkerFrame(), std::nullopt);
    EXPECT_EQ(editorState.viewport().visible, (ClosedRange{0, 10}));
    EXPECT_EQ(area<SelectionState>(model()).selectedIDs(), (SelectionState::IDs{b}));
}

TEST_F(FocusTest, ASegmentMatchPlacesTheMarkerAndPlaysFromItsStart) {
    // Set before selecting, because the match has to be there when the selection looks for a place
    // to start.
    area<SearchCoordinator>(model()).setSoundSegments({{a, SegmentMatch{2.5, 3.5, 0.9f, std::nullopt, {}}}});
    area<FocusCoordinator>(model()).select(a, true, false, false);
    // The match starts at 2.5 seconds, and 2.5 * 44100 = 110250.
    EXPECT_EQ(area<EditorState>(model()).startMarkerFrame(), 110250);
    ASSERT_EQ(player().requests.size(), 1u);
    EXPECT_EQ(player().requests[0].start, 2.5);
}

TEST_F(FocusTest, ShortSamplesPlayWithATail) {
    // A sample of 0.6 seconds gets half a second of tail, one of exactly 1 second gets none, and
    // neither does one whose length is 0.
    for (const auto& [seconds, tail] : std::vector<std::pair<double, double>>{{0.6, 0.5}, {1.0, 0}, {0, 0}}) {
        setDuration(b, seconds);
        // Deselecting first makes the next call a fresh selection in every round, not a
        // reselection of b.
        area<FocusCoordinator>(model()).select(std::nullopt, false, false, false);
        area<FocusCoordinator>(model()).select(b, true, false, false);
        ASSERT_FALSE(player().requests.empty());
        // Requests pile up over the rounds, so the last one belongs to this row.
        EXPECT_EQ(player().requests.back().tailSeconds, tail) << seconds;
    }
}

TEST_F(FocusTest, TheTagToolIsOnlyForFieldRecordings) {
    // Makes b a field recording through its manual category; a keeps its own and serves as the
    // counterexample.
    area<LibraryDataCoordinator>(model()).mutate(
        b, [](SampleRecord& record) { record.categoryManual = std::string(FieldRecording::categoryName); });
    area<EditorState>(model()).updateDrawer([](SampleEditorDrawer& drawer) {
        drawer.open();
        drawer.select(WaveformTool::tag);
    });
    area<FocusCoordinator>(model()).select(b, false, false, false);
    EXPECT_EQ(area<EditorState>(model()).drawer().tool, WaveformTool::tag);
    area<FocusCoordinator>(model()).select(a, false, false, false);
    // The tool is dropped altogether, not swapped for another one.
    EXPECT_EQ(area<EditorState>(model()).drawer().tool, std::nullopt);
}

TEST_F(FocusTest, SelectingRepairsTheCueCountAndRateZeroCountsAs44100) {
    // Written straight to the store, so nothing updates the count in the loaded record.
    for (const std::int64_t frame : {100, 200, 300, 400})
        area<AppServices>(model()).store->cues().insertCue(a, frame, "");
    // The record now claims 3 cues while the store holds 4 rows, and its rate of 0 could not be
    // divided by.
    area<LibraryDataCoordinator>(model()).mutate(a, [](SampleRecord& record) {
        record.cueCount = 3;
        record.sampleRate = 0;
    });
    auto& focus = area<FocusCoordinator>(model());
    // Selecting loads the cue rows, and their number replaces the stale count.
    focus.select(a, false, false, false);
    EXPECT_EQ(record(a).cueCount, 4);
    EXPECT_EQ(area<EditorState>(model()).cues().size(), 4u);
    EXPECT_EQ(focus.nativeRate(), 44100);
    // The fourth cue lies at frame 400, so with the fallback rate it comes at about 0.009 seconds.
    EXPECT_DOUBLE_EQ(focus.seconds(area<EditorState>(model()).cues()[3]), 400.0 / 44100);
}

TEST_F(FocusTest, OfQuickSwitchesOnlyTheLastWaveformShows) {
    // The decoded copy covers one second: a, cut to one second, draws from
    // it; b, ten seconds long, reads its file, which holds no audio.
    auto buffer = AudioPCMBuffer::make(AudioPCMBuffer::SampleFormat::float32, false, 44100, 1, 44100);
    ASSERT_TRUE(buffer);
    buffer->frameLength = 44100;
    player().buffer = std::make_shared<const AudioPCMBuffer>(std::move(*buffer));
    // Matches the 44100 frames of the buffer at 44100 frames a second, so the copy covers all of
    // a.
    setDuration(a, 1);

    auto& focus = area<FocusCoordinator>(model());
    focus.select(a, false, false, false);
    // The queue is not drained between the two selections, so nothing posted for a can have been
    // delivered when b takes the focus.
    focus.select(b, false, false, false);
    ASSERT_TRUE(pumpUntil(library.queue, [&] {
        return area<EditorState>(model()).waveformPicture().phase() != EditorPicturePhase::reading;
    }));
    // Gives a late result for a the chance to arrive. It must not replace b's state, although a's
    // picture could have been drawn.
    library.settle();
    EXPECT_EQ(area<EditorState>(model()).waveformPicture().phase(), EditorPicturePhase::unavailable);
    auto& services = area<AppServices>(model());
    EXPECT_TRUE(services.plainWaveform.empty());

    // The same race the other way round: now the failing sample is left behind, and its late
    // failure must not undo the ready picture of a.
    focus.select(b, false, false, false);
    focus.select(a, false, false, false);
    ASSERT_TRUE(pumpUntil(library.queue, [&] {
        return area<EditorState>(model()).waveformPicture().phase() != EditorPicturePhase::reading;
    }));
    library.settle();
    EXPECT_EQ(area<EditorState>(model()).waveformPicture().phase(), EditorPicturePhase::ready);
    EXPECT_EQ(services.plainWaveform.size(), 2u * 65536);

    // Losing the focus empties the samples of the picture along with its phase, so no old waveform
    // stays behind.
    focus.select(std::nullopt, false, false, false);
    EXPECT_EQ(area<EditorState>(model()).waveformPicture().phase(), EditorPicturePhase::nothing);
    EXPECT_TRUE(services.plainWaveform.empty());
}

TEST_F(FocusTest, CueEditsUndoAndRedoThroughTheCueEditor) {
    area<FocusCoordinator>(model()).select(a, false, false, false);
    auto& cues = area<CueCoordinator>(model());
    // Cue numbers count from 1, as the playCue(1) further down shows by playing the sole cue. With
    // no cues, neither 0 nor 1 plays anything.
    cues.playCue(0);
    cues.playCue(1);
    EXPECT_TRUE(player().requests.empty());

    const auto first = cues.addCue(1000);
    ASSERT_TRUE(first);
    auto& editorState = area<EditorState>(model());
    // A new cue becomes the selected one at once.
    EXPECT_EQ(editorState.selectedCueID(), first->id);
    auto& undo = area<UndoCoordinator>(model());
    EXPECT_EQ(undo.undoList().undoable().back().name, "Add Cue");
    EXPECT_EQ(record(a).cueCount, 1);
    undo.undoLastEdit();
    EXPECT_TRUE(editorState.cues().empty());
    undo.redoLastEdit();
    ASSERT_EQ(editorState.cues().size(), 1u);
    // The redo inserts the cue anew, so this undo has to delete that row rather than rely on the
    // id the first insert gave. The store is asked because an emptied editor list alone would not
    // reveal a leftover row.
    undo.undoLastEdit();
    EXPECT_TRUE(area<AppServices>(model()).store->cues().cues(a).empty());  // the row the redo made

    const auto cue = cues.addCue(5);
    ASSERT_TRUE(cue);
    // A time before the start lands on frame 0. 1.00002 seconds is frame 44100.88, and the
    // expected 44100 shows that the fraction is cut off, since rounding would give 44101.
    for (const auto& [seconds, frame] : std::vector<std::pair<double, std::int64_t>>{{-2, 0}, {1.00002, 44100}}) {
        cues.moveCue(cue->id, seconds);
        EXPECT_EQ(editorState.cues().at(0).positionFrames, frame) << seconds;
    }
    const auto steps = undo.undoList().undoable().size();
    cues.moveCue(cue->id, 1.00002);  // already there: no step
    EXPECT_EQ(undo.undoList().undoable().size(), steps);

    cues.playCue(1);
    // The one request is this playCue: adding, moving and undoing cues made no sound.
    ASSERT_EQ(player().requests.size(), 1u);
    EXPECT_DOUBLE_EQ(player().requests[0].start, 1.0);
    cues.removeCue(cue->id);
    // The removed cue was the selected one, so its id must not linger in the selection.
    EXPECT_EQ(editorState.selectedCueID(), std::nullopt);
    EXPECT_EQ(undo.undoList().undoable().back().name, "Remove Cue");
}

TEST_F(FocusTest, AddingAtTheMarkerClearsItAndWithoutOneAddsAtTheStart) {
    area<FocusCoordinator>(model()).select(a, false, false, false);
    auto& editorState = area<EditorState>(model());
    editorState.setStartMarkerFrame(700);
    // The first call uses frame 700 and consumes the marker, so the second finds none and falls
    // back to frame 0.
    area<CueCoordinator>(model()).addCueAtMarker();
    EXPECT_EQ(editorState.startMarkerFrame(), std::nullopt);
    area<CueCoordinator>(model()).addCueAtMarker();
    std::vector<std::int64_t> frames;
    for (const CuePoint& cue : editorState.cues()) frames.push_back(cue.positionFrames);
    // The list is in frame order, although the cue at 700 was added first.
    EXPECT_EQ(frames, (std::vector<std::int64_t>{0, 700}));
}

TEST_F(FocusTest, TheCueNoteSaysWhereTheCuesStay) {
    auto& focus = area<FocusCoordinator>(model());
    focus.select(c, false, false, false);
    EXPECT_EQ(area<CueCoordinator>(model()).cueFileNote(), std::nullopt);  // a FLAC file without cues
    // The note appears with the first cue: a file that cannot hold cues is worth a remark just
    // when there are cues to keep elsewhere.
    area<CueCoordinator>(model()).addCue(10);
    EXPECT_EQ(area<CueCoordinator>(model()).cueFileNote(), "Only WAV files can hold cues, so these stay in Tessmere.");

    // Marks a as a drive sample directly in the cache; no drive is involved.
    area<LibraryCache>(model()).usbSampleIDs.insert(a);
    focus.select(a, false, false, false);
    area<CueCoordinator>(model()).addCue(10);
    EXPECT_EQ(area<CueCoordinator>(model()).cueFileNote(),
              "Files on a USB drive are never changed, so these cues stay in Tessmere.");

    focus.select(b, false, false, false);
    EXPECT_EQ(area<CueCoordinator>(model()).cueFileNote(), std::nullopt);
    // The outcome is handed in directly, so no file has to fail. Its reason ends up in the
    // brackets of the note, and b gets the note even though it has no cues.
    area<CueCoordinator>(model()).handleCueSync(CueFileSync::Outcome::failed(b, "disk full"));
    EXPECT_EQ(area<CueCoordinator>(model()).cueFileNote(),
              "Could not save cues into the file (disk full). They are kept in Tessmere.");
    // A later successful write for the same sample removes its issue, and the note goes with it.
    area<CueCoordinator>(model()).handleCueSync(CueFileSync::Outcome::written(b));
    EXPECT_EQ(area<CueCoordinator>(model()).cueFileNote(), std::nullopt);
    EXPECT_TRUE(area<CueCoordinator>(model()).cueSyncIssues().empty());
}

TEST_F(FocusTest, SetEditStoresOneTrimAndAuditions) {
    auto& focus = area<FocusCoordinator>(model());
    focus.select(a, false, false, false);
    // A sample without a trim reads as having the default edit, which is why setting that edit
    // next is no change.
    EXPECT_EQ(focus.selectedEdit(), SampleEdit{});
    focus.setEdit(SampleEdit{}, true);  // the edit it has: nothing
    EXPECT_EQ(area<EditorState>(model()).trim(a), std::nullopt);
    EXPECT_TRUE(player().requests.empty());

    SampleEdit reversed;
    reversed.reverse = true;
    // With false the edit is stored without being played.
    focus.setEdit(reversed, false);
    // The new trim spans the whole sample, 0 to 10 seconds, because an edit alone cuts nothing
    // off.
    EXPECT_EQ(area<EditorState>(model()).trim(a), SampleTrim(0, 10, 0, reversed));
    EXPECT_EQ(area<UndoCoordinator>(model()).undoList().nextUndo()->name, "Edit Sound");

    SampleEdit stored;
    stored.gainDB = 12;
    const SampleTrim trim(1, 3, 0.2, stored);
    // Replaces the trim in the editor state directly, so the 12 dB edit is in place without a step
    // or a playback of its own.
    area<EditorState>(model()).replaceTrims({{a, trim}});
    SampleEdit louder;
    louder.gainDB = 40;
    focus.setEdit(louder, true);
    EXPECT_EQ(area<EditorState>(model()).trim(a), trim);  // clamped to the stored edit: unchanged
    // Unlike the equal edit at the top, this one is still auditioned: 40 dB differs from the
    // stored 12 dB as asked for, even though clamping leaves the trim unchanged.
    EXPECT_EQ(player().requests.size(), 1u);
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// The store checks a tag against the recording's length it holds.
class TimelineTagTest : public FocusTest {
protected:
    void SetUp() override {
        FocusTest::SetUp();
        // Runs after the base SetUp, which has to provide the library file first. It covers every
        // sample, so spans within 0 to 10 seconds are accepted for a, b and c alike.
        test::runSQL(library.file(), "UPDATE samples SET duration = 10");
    }
};

TEST_F(TimelineTagTest, AddUndoRedoUndoDeletesTheRowTheRedoMade) {
    area<TimelineTagCoordinator>(model()).addSoundTag(a, "Birds", ClosedRange{1, 2});
    auto& services = area<AppServices>(model());
    const auto tags = services.store->soundTags().soundTags(a);
    ASSERT_EQ(tags.size(), 1u);
    // The new tag is selected by the id the store gave it.
    EXPECT_EQ(area<EditorState>(model()).selectedSoundTagID(), tags[0].id);
    auto& undo = area<UndoCoordinator>(model());
    EXPECT_EQ(undo.undoList().undoable().back().name, "Add Tag");
    ASSERT_EQ(player().requests.size(), 1u);  // the new span plays
    EXPECT_EQ(player().requests[0].start, 1);
    EXPECT_EQ(player().requests[0].end, 2);

    undo.undoLastEdit();
    EXPECT_TRUE(services.store->soundTags().soundTags(a).empty());
    undo.redoLastEdit();
    const auto again = services.store->soundTags().soundTags(a);
    ASSERT_EQ(again.size(), 1u);
    // The redo inserts a new row under a new id, so a step that remembered the first id would
    // delete nothing at the next undo.
    EXPECT_NE(again[0].id, tags[0].id);
    undo.undoLastEdit();
    EXPECT_TRUE(services.store->soundTags().soundTags(a).empty());
}

TEST_F(TimelineTagTest, ARefusedTagSaysSoAndRecordsNoStep) {
    test::runSQL(library.file(), "UPDATE samples SET duration = 0");  // a length the library does not know
    // SetUp had given a length of 10 seconds; with 0 the store cannot place 1 to 2 inside the
    // recording and refuses.
    area<TimelineTagCoordinator>(model()).addSoundTag(a, "Birds", ClosedRange{1, 2});
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorMessage(),
              "The tag could not be saved. The recording was not changed.");
    // A step for a tag that was not stored would leave an undo with nothing to take back.
    EXPECT_TRUE(area<UndoCoordinator>(model()).undoList().undoable().empty());
}

TEST_F(TimelineTagTest, RemovingAndRenamingAreStepsAndTheSameNameIsNone) {
    area<FocusCoordinator>(model()).select(a, false, false, false);
    auto& timelineTags = area<TimelineTagCoordinator>(model());
    timelineTags.addSoundTag(a, "Birds", ClosedRange{1, 2});
    auto& editorState = area<EditorState>(model());
    // A copy, not a reference, because the removal below changes the list it comes from.
    const SoundTag tag = editorState.selectedSoundTags().at(0);
    timelineTags.renameSoundTag(tag, "Birds");
    // The one step is the add; renaming to the same name left no trace.
    EXPECT_EQ(area<UndoCoordinator>(model()).undoList().undoable().size(), 1u);
    timelineTags.removeSoundTag(tag);
    EXPECT_TRUE(editorState.selectedSoundTags().empty());
    EXPECT_EQ(editorState.selectedSoundTagID(), std::nullopt);
    area<UndoCoordinator>(model()).undoLastEdit();
    ASSERT_EQ(editorState.selectedSoundTags().size(), 1u);
    // Undoing a removal inserts the tag again under a new id, and the selection has to follow that
    // id rather than the old one.
    EXPECT_NE(editorState.selectedSoundTags()[0].id, tag.id);
    EXPECT_EQ(editorState.selectedSoundTagID(), editorState.selectedSoundTags()[0].id);
}

TEST_F(TimelineTagTest, ASpeciesDismissalRebuildsNoSnapshotASoundDismissalDoes) {
    // Lets earlier snapshot requests finish, since one still running would spoil the check after
    // the species dismissal.
    library.settle();
    area<TimelineTagCoordinator>(model()).dismissSpeciesTimestamp(a, "Turdus merula", TimeSpan{1, 2});
    EXPECT_FALSE(area<LibraryCache>(model()).snapshotRequests.isRunning());
    EXPECT_EQ(area<UndoCoordinator>(model()).undoList().undoable().back().name, "Dismiss Timestamp");
    area<TimelineTagCoordinator>(model()).dismissSoundTimestamp(a, "Birds", TimeSpan{1, 2});
    // Checked before the queue is drained, while the request made by the sound dismissal is still
    // open.
    EXPECT_TRUE(area<LibraryCache>(model()).snapshotRequests.isRunning());
    EXPECT_EQ(area<AppServices>(model()).store->soundTags().dismissedSoundSpans(a).count("Birds"), 1u);
    area<UndoCoordinator>(model()).undoLastEdit();
    EXPECT_TRUE(area<AppServices>(model()).store->soundTags().dismissedSoundSpans(a).empty());
    // Ends the snapshot work before the fixture is taken down.
    library.settle();
}

TEST_F(TimelineTagTest, AnUndoTheStoreRefusesSaysSoAndKeepsTheDismissal) {
    area<TimelineTagCoordinator>(model()).dismissSpeciesTimestamp(a, "Turdus merula", TimeSpan{1, 2});
    // Created after the dismissal, the trigger lets its insert stand and makes SQLite abort the
    // delete that the undo needs.
    test::runSQL(library.file(),
                 "CREATE TRIGGER refuse BEFORE DELETE ON dismissed_species_spans BEGIN SELECT RAISE(ABORT, 'no'); END");
    auto& undo = area<UndoCoordinator>(model());
    undo.undoLastEdit();
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorMessage(),
              "The timestamp could not be brought back. The recording was not changed.");
    // SQLite's own text, here 'no', is not passed on as a detail.
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorDetail(), std::nullopt);
    EXPECT_TRUE(undo.undoList().undoable().empty());  // the step has moved all the same
    // The step has gone to the redo list even though the store still holds the dismissal.
    EXPECT_EQ(undo.undoList().redoable().size(), 1u);
}

TEST_F(TimelineTagTest, PlayingATagPlaysItsSpanThroughTheTrimsEdit) {
    SampleEdit louder;
    louder.gainDB = 30;  // past what a stored edit may hold
    area<EditorState>(model()).replaceTrims({{a, SampleTrim(0.5, 8, 0.2, louder)}});
    // The tag is made up and not in the store: playing takes the span and the sample from the
    // value it is given.
    area<TimelineTagCoordinator>(model()).playTag(SoundTag{7, a, "Birds", 1.5, 2.5}, a);
    ASSERT_EQ(player().requests.size(), 1u);
    const Request& played = player().requests[0];
    EXPECT_TRUE(played.region);
    // The span is the tag's 1.5 to 2.5, not the trim's 0.5 to 8. Of the trim just the edit is
    // used, and its 30 dB is clamped first.
    EXPECT_EQ(played.start, 1.5);
    EXPECT_EQ(played.end, 2.5);
    EXPECT_EQ(played.fadeIn, 0.003);
    EXPECT_EQ(played.fadeOut, 0.003);
    EXPECT_EQ(played.startAt, std::nullopt);
    EXPECT_EQ(played.edit, louder.clamped());
    EXPECT_EQ(played.tailSeconds, 0);
    auto& playbackStore = area<PlaybackStore>(model());
    EXPECT_EQ(playbackStore.preview(), a);
    // Playing a tag counts as hearing the sample, so its timer starts along with the preview.
    EXPECT_TRUE(playbackStore.timers().contains(a));

    // Another sample's tag ends the first one's heard timer.
    area<TimelineTagCoordinator>(model()).playTag(SoundTag{8, b, "Birds", 0, 1}, b);
    EXPECT_FALSE(playbackStore.timers().contains(a));
    EXPECT_TRUE(playbackStore.timers().contains(b));
    EXPECT_EQ(playbackStore.preview(), b);
    EXPECT_EQ(player().requests.back().edit, std::nullopt);  // b has no trim
}

TEST_F(TimelineTagTest, ATagOfAnUnreadableFilePlaysNothing) {
    // The file goes while its record stays, so the loss has to be noticed at the moment of
    // playing.
    std::filesystem::remove(library.data / "Sounds" / "c.flac");
    area<TimelineTagCoordinator>(model()).playTag(SoundTag{7, c, "Birds", 1, 2}, c);
    EXPECT_TRUE(player().requests.empty());
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorMessage(),
              "c is not available. Put the file back or connect its drive, then Rescan.");
    // A refused playback leaves neither a preview nor a heard timer behind.
    EXPECT_EQ(area<PlaybackStore>(model()).preview(), std::nullopt);
    EXPECT_TRUE(area<PlaybackStore>(model()).timers().empty());
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// The tag timeline of the editor: drags, the rail's selection and deletion,
// and the sound a new tag gets. The focused sample is a.
class TagRailTest : public TimelineTagTest {
protected:
    // The base goes first, so the library and its 10-second lengths are ready when a takes the
    // focus.
    void SetUp() override {
        TimelineTagTest::SetUp();
        area<FocusCoordinator>(model()).select(a, false, false, false);
    }

    // A drag with the tag tool on the open drawer.
    void drag(const std::function<void(SampleEditorDrawer&)>& moves) {
        // Opens the drawer and picks the tag tool before the moves run, as a user would. The drag
        // is left pending, and the test ends it with finishSoundTagDrag.
        area<EditorState>(model()).updateDrawer([&](SampleEditorDrawer& drawer) {
            drawer.open();
            drawer.select(WaveformTool::tag);
            moves(drawer);
        });
    }

    // A detection of `sound` over a segment of the recording.
    void detect(int idx, const std::string& sound, double start, double end) {
        // Both rows share this sample and index: the segment holds the time span and the sound row
        // names what was heard in it. The score is the same for every detection, so just their
        // lengths tell them apart.
        const std::string values = std::to_string(a) + ", " + std::to_string(idx);
        test::runSQL(library.file(), "INSERT INTO sample_segments(sample_id, idx, start, end, embedding) VALUES(" +
                                         values + ", " + std::to_string(start) + ", " + std::to_string(end) +
                                         ", x'0000')");
        test::runSQL(library.file(), "INSERT INTO segment_sounds(sample_id, idx, sound, score) VALUES(" + values +
                                         ", '" + sound + "', 0.9)");
    }

    SoundTag onlyTag() {
        const auto tags = area<AppServices>(model()).store->soundTags().soundTags(a);
        // An EXPECT, because gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one. With no tags, the empty tag below avoids indexing an empty
        // list.
        EXPECT_EQ(tags.size(), 1u);
        return tags.empty() ? SoundTag{0, 0, "", 0, 0} : tags[0];
    }
};

TEST_F(TagRailTest, ADragDrawsATagOrResizesOneAndAShortOneNothing) {
    drag([](SampleEditorDrawer& drawer) {
        drawer.beginTagDrag(1);
        // A drag of 0.05 seconds is too short for a tag. Finishing it ends the drag quietly: no
        // row, no step and no error message.
        drawer.moveTagDrag(1.05);
    });
    auto& timelineTags = area<TimelineTagCoordinator>(model());
    timelineTags.finishSoundTagDrag();
    auto& editorState = area<EditorState>(model());
    EXPECT_FALSE(editorState.drawer().tagDrag);
    EXPECT_TRUE(area<AppServices>(model()).store->soundTags().soundTags(a).empty());
    auto& undo = area<UndoCoordinator>(model());
    EXPECT_TRUE(undo.undoList().undoable().empty());
    EXPECT_EQ(area<MessagesCoordinator>(model()).errorMessage(), std::nullopt);

    drag([](SampleEditorDrawer& drawer) {
        drawer.beginTagDrag(3);
        drawer.moveTagDrag(1);  // drawn backwards
    });
    timelineTags.finishSoundTagDrag();
    const SoundTag drawn = onlyTag();
    // Nothing has been chosen or detected, so the tag gets the fallback sound. Its span comes out
    // in order, 1 to 3, although the drag ran from 3 to 1.
    EXPECT_EQ(drawn.sound, "Birds");
    EXPECT_EQ(drawn.span(), (TimeSpan{1, 3}));
    EXPECT_EQ(undo.undoList().undoable().back().name, "Add Tag");

    drag([&drawn](SampleEditorDrawer& drawer) {
        drawer.beginTagResize(drawn.id, TagEdge::end, 3, ClosedRange{1, 3});
        // The end is held at the recording's length, so 25 becomes 10.
        drawer.moveTagDrag(25);  // past the end of the recording
    });
    // Drawing the tag has already played it, so the list is emptied to count the resize alone.
    player().requests.clear();
    timelineTags.finishSoundTagDrag();
    EXPECT_EQ(onlyTag().span(), (TimeSpan{1, 10}));
    // A resize changes the row in place and keeps the id, unlike the redo of an added tag, which
    // makes a new row.
    EXPECT_EQ(onlyTag().id, drawn.id);
    EXPECT_EQ(editorState.selectedSoundTagID(), drawn.id);
    EXPECT_EQ(undo.undoList().undoable().back().name, "Move Tag");
    ASSERT_EQ(player().requests.size(), 1u);  // the new span plays
    EXPECT_EQ(player().requests[0].end, 10);
    undo.undoLastEdit();
    EXPECT_EQ(editorState.selectedSoundTags().at(0).span(), (TimeSpan{1, 3}));
    undo.redoLastEdit();
    EXPECT_EQ(onlyTag().span(), (TimeSpan{1, 10}));

    // Without a focused sample the drag is dropped.
    drag([](SampleEditorDrawer& drawer) {
        // From 5 to 7 seconds is long enough for a tag, so the missing focus is the sole reason
        // that none is made.
        drawer.beginTagDrag(5);
        drawer.moveTagDrag(7);
    });
    area<FocusCoordinator>(model()).select(std::nullopt, false, false, false);
    // Counted after the focus is cleared, so the comparison covers the finished drag and nothing
    // else.
    const auto steps = undo.undoList().undoable().size();
    timelineTags.finishSoundTagDrag();
    EXPECT_FALSE(editorState.drawer().tagDrag);
    EXPECT_EQ(undo.undoList().undoable().size(), steps);
}

TEST_F(TagRailTest, ANewTagsSoundIsTheChosenOneElseTheMostHeardAllowedOne) {
    struct Row {
        const char* name;
        std::optional<std::string> chosen;
        std::vector<std::tuple<std::string, double, double>> heard;
        const char* sound;
    };
    // Time heard decides: Rain with 6 seconds beats Wind with 1. If the most heard sound may not
    // label, the choice goes straight to "Birds" and not to the runner-up, so Rain's single second
    // does not count in the third row. A chosen sound that is not allowed is ignored, and the
    // detections decide as if none had been chosen.
    const std::vector<Row> rows{
        {"nothing heard", std::nullopt, {}, "Birds"},
        {"the most heard", std::nullopt, {{"Wind", 6, 7}, {"Rain", 0, 6}}, "Rain"},
        {"the most heard may not label", std::nullopt, {{"Ambience", 0, 6}, {"Rain", 6, 7}}, "Birds"},
        {"the chosen one", "Wind", {{"Rain", 0, 6}}, "Wind"},
        {"a chosen one no longer allowed", "Sparkles", {{"Rain", 0, 6}}, "Rain"},
    };
    for (const Row& row : rows) {
        // Each row starts without detections, which also lets the segment index begin at 0 again.
        // The sounds go before the segments they refer to.
        test::runSQL(library.file(), "DELETE FROM segment_sounds");
        test::runSQL(library.file(), "DELETE FROM sample_segments");
        int idx = 0;
        for (const auto& [sound, start, end] : row.heard) detect(idx++, sound, start, end);
        area<EditorState>(model()).setChosenSoundTagSound(row.chosen);
        EXPECT_EQ(area<TimelineTagCoordinator>(model()).soundTagSound(a), row.sound) << row.name;
    }
}

TEST_F(TagRailTest, SelectingARailTagPlaysItOrPlacesTheMarker) {
    auto& timelineTags = area<TimelineTagCoordinator>(model());
    timelineTags.addSoundTag(a, "Rain", ClosedRange{2, 4});
    const SoundTag stored = onlyTag();
    // Adding the tag has already played it, so the list is emptied to count the selections alone.
    player().requests.clear();

    const EditorTag detected{EditorTagKind::detectedSound, "Wind", std::nullopt, TimeSpan{5, 6}, std::nullopt};
    // A detection has no row of its own, so the user tag selected by the add is let go. The marker
    // goes to 5 * 44100 = 220500, and playback starts there.
    timelineTags.selectEditorTag(detected);
    auto& editorState = area<EditorState>(model());
    EXPECT_EQ(editorState.selectedTag(), detected);
    EXPECT_EQ(editorState.selectedSoundTagID(), std::nullopt);
    EXPECT_EQ(editorState.startMarkerFrame(), 5 * 44100);
    ASSERT_EQ(player().requests.size(), 1u);
    EXPECT_EQ(player().requests[0].start, 5);

    // A user tag plays its stored span, which the rail may show clipped.
    const EditorTag mine{EditorTagKind::manualSound, "Rain", std::nullopt, TimeSpan{2, 3}, stored.id};
    timelineTags.selectEditorTag(mine);
    EXPECT_EQ(editorState.selectedSoundTagID(), stored.id);
    ASSERT_EQ(player().requests.size(), 2u);
    EXPECT_EQ(player().requests[1].start, 2);
    // The rail's copy ends at 3 and the stored tag at 4: the id leads to the stored span, and that
    // is what plays.
    EXPECT_EQ(player().requests[1].end, 4);

    const EditorTag unknown{EditorTagKind::manualSound, "Rain", std::nullopt, TimeSpan{2, 3}, stored.id + 100};
    // The unknown id is still selected, but without a stored span there is nothing to play, so the
    // count stays at 2.
    timelineTags.selectEditorTag(unknown);
    EXPECT_EQ(editorState.selectedSoundTagID(), stored.id + 100);
    EXPECT_EQ(player().requests.size(), 2u);
}

TEST_F(TagRailTest, TheSelectionStaysOnlyWhileTheRailShowsTheSameTag) {
    const EditorTag mine{EditorTagKind::manualSound, "Rain", std::nullopt, TimeSpan{2, 3}, 9};
    auto& editorState = area<EditorState>(model());
    // A selected user tag is held in two places, the rail tag and the id of its row, and both must
    // be cleared together when the tag goes.
    editorState.setSelectedTag(mine);
    editorState.setSelectedSoundTagID(9);
    EditorTag renamedCommon = mine;
    renamedCommon.common = "Light rain";  // not part of what makes it the same tag
    area<TimelineTagCoordinator>(model()).reconcileEditorTagSelection({renamedCommon});
    EXPECT_EQ(editorState.selectedTag(), mine);
    EXPECT_EQ(editorState.selectedSoundTagID(), 9);

    EditorTag moved = mine;
    // The end moves from 3 to 3.5, and the span is part of what identifies a tag, so the rail no
    // longer shows the selected one.
    moved.span = TimeSpan{2, 3.5};
    area<TimelineTagCoordinator>(model()).reconcileEditorTagSelection({moved});
    EXPECT_EQ(editorState.selectedTag(), std::nullopt);
    EXPECT_EQ(editorState.selectedSoundTagID(), std::nullopt);

    // Another sound tag's selection is not this one's to clear.
    editorState.setSelectedTag(mine);
    // The rail tag carries id 9 while the selected id is 4, so clearing the first must leave the
    // second alone.
    editorState.setSelectedSoundTagID(4);
    area<TimelineTagCoordinator>(model()).reconcileEditorTagSelection({});
    EXPECT_EQ(editorState.selectedTag(), std::nullopt);
    EXPECT_EQ(editorState.selectedSoundTagID(), 4);
}

TEST_F(TagRailTest, DeletingFromTheRailDismissesOrRemovesByKind) {
    auto& store = *area<AppServices>(model()).store;
    const EditorTag sound{EditorTagKind::detectedSound, "Wind", std::nullopt, TimeSpan{5, 6}, std::nullopt};
    // Selected first, so that the dismissal has a selection to clear.
    area<EditorState>(model()).setSelectedTag(sound);
    area<TimelineTagCoordinator>(model()).dismissEditorTag(sound);
    EXPECT_EQ(store.soundTags().dismissedSoundSpans(a).count("Wind"), 1u);
    EXPECT_EQ(area<EditorState>(model()).selectedTag(), std::nullopt);
    EXPECT_EQ(area<UndoCoordinator>(model()).undoList().undoable().back().name, "Dismiss Timestamp");

    const EditorTag species{EditorTagKind::species, "Turdus merula", "Blackbird", TimeSpan{1, 2}, std::nullopt};
    area<TimelineTagCoordinator>(model()).dismissEditorTag(species);
    // The species dismissal adds a second step to that of the sound.
    EXPECT_EQ(area<UndoCoordinator>(model()).undoList().undoable().size(), 2u);

    // A user tag the editor has not loaded is removed by its id.
    const std::int64_t row = store.soundTags().addSoundTag(a, "Rain", 2, 4);
    ASSERT_TRUE(area<EditorState>(model()).selectedSoundTags().empty());
    const EditorTag mine{EditorTagKind::manualSound, "Rain", std::nullopt, TimeSpan{2, 4}, row};
    area<TimelineTagCoordinator>(model()).dismissEditorTag(mine);
    EXPECT_TRUE(store.soundTags().soundTags(a).empty());
    EXPECT_EQ(area<UndoCoordinator>(model()).undoList().undoable().back().name, "Remove Tag");

    const auto steps = area<UndoCoordinator>(model()).undoList().undoable().size();
    EditorTag withoutRow = mine;
    // A user tag without a row id names nothing that could be removed, so the call leaves no step.
    withoutRow.tagID.reset();
    area<TimelineTagCoordinator>(model()).dismissEditorTag(withoutRow);
    // Without a focused sample a dismissal has no recording to apply to, so it adds no step
    // either.
    area<FocusCoordinator>(model()).select(std::nullopt, false, false, false);
    area<TimelineTagCoordinator>(model()).dismissEditorTag(sound);
    EXPECT_EQ(area<UndoCoordinator>(model()).undoList().undoable().size(), steps);
    // The sound dismissal has asked for a new snapshot; that work ends here, before the fixture is
    // taken down.
    library.settle();
}

}  // namespace
}  // namespace velk
