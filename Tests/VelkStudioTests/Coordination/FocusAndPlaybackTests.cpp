// The focused sample over a small library on disk: selecting, playing
// through the recording player, grabs, cues with undo and the sound edit.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "ModelLibrary.hpp"
#include "SoundEditFixture.hpp"
#include "VelkCore/Features/Music/Editor/EditorTag.hpp"
#include "VelkCore/Features/Music/Editor/SampleEditorDrawer.hpp"
#include "VelkCore/Features/Search/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryCues.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySoundTags.hpp"
#include "VelkCore/Storage/Store/SoundTags.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagCoordinator.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using test::pumpUntil;
using Request = SamplePlayerControls::Request;

// Base of the two fixtures further down. The samples a, b and c, the recording player and the
// model come from SoundEditFixture; the tests drive the model's coordinators and then read its
// state, the store and the player's list of requests.
class FocusTest : public test::SoundEditFixture {
protected:
    // Set in the constructor because GoogleTest builds the fixture before it calls SetUp, so the
    // name is in place by the time any SetUp runs.
    FocusTest() { thirdFile = "c.flac"; }

    // Changes the record held by the model. The length the store checks tags against is a separate
    // matter, which TimelineTagTest sets by SQL.
    void setDuration(std::int64_t id, double seconds) {
        model().libraryData().mutate(id, [seconds](SampleRecord& record) { record.duration = seconds; });
    }
    // Returns a copy, so a test must call it again after an action to see the new values. The id
    // has to be one the library holds, since the result is dereferenced unchecked.
    SampleRecord record(std::int64_t id) { return *model().libraryData().sampleByID()[id]; }
};

// The sweep serves as the witness here: selecting nothing while nothing is selected leaves {a, b},
// the first real selection of a clears it, and selecting a again leaves a new sweep {b} and the
// marker at 500.
TEST_F(FocusTest, SelectingNothingOrTheSameSampleWithoutPlayChangesNothing) {
    model().map().setSweep({a, b});
    model().focus().select(std::nullopt, false, false, false);
    EXPECT_EQ(model().map().sweep(), (std::vector<std::int64_t>{a, b}));

    model().focus().select(a, false, false, false);
    EXPECT_TRUE(model().map().sweep().empty());
    model().editorState().setStartMarkerFrame(500);
    // Set after a became the selected sample, so a second pass through the full selection would
    // empty it and be noticed.
    model().map().setSweep({b});
    model().focus().select(a, false, false, false);
    EXPECT_EQ(model().map().sweep(), std::vector<std::int64_t>{b});
    EXPECT_EQ(model().editorState().startMarkerFrame(), 500);
    EXPECT_TRUE(player().requests.empty());  // autoplay needs play
}

// A repeated selection with play sends a second request but skips the reset of the editor. Only
// the move to another sample puts the viewport back to the whole 0 to 10 seconds and drops the
// marker.
TEST_F(FocusTest, ReselectingWithPlayPlaysAgainButKeepsViewportAndMarker) {
    model().focus().select(a, true, false, false);
    ASSERT_EQ(player().requests.size(), 1u);
    WaveformViewport zoomed(10);
    zoomed.visible = {2, 4};
    model().editorState().setViewport(zoomed);
    // Frame 88200 is 2 seconds at 44100 Hz, the left edge of the zoomed viewport.
    model().editorState().setStartMarkerFrame(88200);
    model().focus().select(a, true, false, false);
    EXPECT_EQ(player().requests.size(), 2u);
    EXPECT_EQ(model().editorState().viewport().visible, (ClosedRange{2, 4}));
    EXPECT_EQ(model().editorState().startMarkerFrame(), 88200);

    model().focus().select(b, false, false, false);
    EXPECT_EQ(model().editorState().startMarkerFrame(), std::nullopt);
    EXPECT_EQ(model().editorState().viewport().visible, (ClosedRange{0, 10}));
    EXPECT_EQ(model().selectionState().selectedIDs(), (SelectionState::IDs{b}));
}

TEST_F(FocusTest, ASegmentMatchPlacesTheMarkerAndPlaysFromItsStart) {
    // The match must be in place before the selection, which reads it to place the marker: 2.5 s *
    // 44100 = frame 110250. Playback starts at the same 2.5 s, not at 0.
    model().search().setSoundSegments({{a, SegmentMatch{2.5, 3.5, 0.9f, std::nullopt, {}}}});
    model().focus().select(a, true, false, false);
    EXPECT_EQ(model().editorState().startMarkerFrame(), 110250);
    ASSERT_EQ(player().requests.size(), 1u);
    EXPECT_EQ(player().requests[0].start, 2.5);
}

// A sample of 0.6 s gets 0.5 s of tail, one of exactly 1.0 s gets none, so the limit itself counts
// as long enough. A length of 0 gets none either, although it is the smallest number.
TEST_F(FocusTest, ShortSamplesPlayWithATail) {
    for (const auto& [seconds, tail] : std::vector<std::pair<double, double>>{{0.6, 0.5}, {1.0, 0}, {0, 0}}) {
        setDuration(b, seconds);
        // Dropping the selection first makes each row a fresh selection of b, which takes up the
        // changed length. Requests pile up over the rows, hence the look at the last one.
        model().focus().select(std::nullopt, false, false, false);
        model().focus().select(b, true, false, false);
        ASSERT_FALSE(player().requests.empty());
        EXPECT_EQ(player().requests.back().tailSeconds, tail) << seconds;
    }
}

TEST_F(FocusTest, TheTagToolIsOnlyForFieldRecordings) {
    // The manual category is what turns b into a field recording for this test; a keeps its own
    // category and stands for the other samples.
    model().libraryData().mutate(b, [](SampleRecord& record) { record.categoryManual = std::string(FieldRecording::categoryName); });
    model().editorState().updateDrawer([](SampleEditorDrawer& drawer) {
        drawer.open();
        drawer.select(WaveformTool::tag);
    });
    // b has to come first: selecting a takes the tool away, and nothing in the test would put it
    // back.
    model().focus().select(b, false, false, false);
    EXPECT_EQ(model().editorState().drawer().tool, WaveformTool::tag);
    model().focus().select(a, false, false, false);
    EXPECT_EQ(model().editorState().drawer().tool, std::nullopt);
}

TEST_F(FocusTest, SelectingRepairsTheCueCountAndRateZeroCountsAs44100) {
    // These rows go straight into the store, past the cue coordinator, so the record's count does
    // not follow them. The record is then set to 3 while the store holds 4, and selecting a must
    // bring the count to 4.
    for (const std::int64_t frame : {100, 200, 300, 400}) model().services().store->cues().insertCue(a, frame, "");
    model().libraryData().mutate(a, [](SampleRecord& record) {
        record.cueCount = 3;
        record.sampleRate = 0;
    });
    model().focus().select(a, false, false, false);
    EXPECT_EQ(record(a).cueCount, 4);
    EXPECT_EQ(model().editorState().cues().size(), 4u);
    // The stored rate of 0 would make the conversion to seconds divide by zero. With 44100 in its
    // place the cue at frame 400 lies at about 0.00907 s.
    EXPECT_EQ(model().focus().nativeRate(), 44100);
    EXPECT_DOUBLE_EQ(model().focus().seconds(model().editorState().cues()[3]), 400.0 / 44100);
}

TEST_F(FocusTest, OfQuickSwitchesOnlyTheLastWaveformShows) {
    // The decoded copy covers one second: a, cut to one second, draws from
    // it; b, ten seconds long, reads its file, which holds no audio.
    auto buffer = AudioPCMBuffer::make(AudioPCMBuffer::SampleFormat::float32, false, 44100, 1, 44100);
    ASSERT_TRUE(buffer);
    // 44100 frames at 44100 Hz are the one second that a is cut to, which lets the picture of a
    // come from this copy.
    buffer->frameLength = 44100;
    player().buffer = std::make_shared<const AudioPCMBuffer>(std::move(*buffer));
    setDuration(a, 1);

    model().focus().select(a, false, false, false);
    // Follows without pumping the queue in between, so the work for a is overtaken before its
    // result can be shown. The second half of the test repeats this with the samples swapped, so
    // that both a failing and a succeeding picture get to be the last.
    model().focus().select(b, false, false, false);
    ASSERT_TRUE(pumpUntil(library.queue,
                          [&] { return model().editorState().waveformPicture().phase() != EditorPicturePhase::reading; }));
    // The wait above ends as soon as the phase leaves reading. Settling before the checks gives a
    // late result of the first selection its chance to overwrite the picture, which is the failure
    // this test is after.
    library.settle();
    EXPECT_EQ(model().editorState().waveformPicture().phase(), EditorPicturePhase::unavailable);
    EXPECT_TRUE(model().services().plainWaveform.empty());

    model().focus().select(b, false, false, false);
    model().focus().select(a, false, false, false);
    ASSERT_TRUE(pumpUntil(library.queue,
                          [&] { return model().editorState().waveformPicture().phase() != EditorPicturePhase::reading; }));
    library.settle();
    EXPECT_EQ(model().editorState().waveformPicture().phase(), EditorPicturePhase::ready);
    EXPECT_EQ(model().services().plainWaveform.size(), 2u * 65536);

    // No pumping is needed here: dropping the selection clears the picture and its data at once.
    model().focus().select(std::nullopt, false, false, false);
    EXPECT_EQ(model().editorState().waveformPicture().phase(), EditorPicturePhase::nothing);
    EXPECT_TRUE(model().services().plainWaveform.empty());
}

// One row of the table below. The fields edit, from, fullFile and duration are the input; region,
// start, end, startAt and withEdit are what the one resulting request must carry. An empty end
// means that the request names no end.
struct TrimCase {
    const char* name;
    SampleEdit edit;
    double from;
    bool fullFile;
    double duration;
    bool region;
    double start;
    std::optional<double> end;
    std::optional<double> startAt;
    bool withEdit;
};

TEST_F(FocusTest, TheWayOfPlayingFollowsTheTrimAndItsEdit) {
    SampleEdit louder;
    louder.gainDB = 3;
    SampleEdit reversed;
    reversed.reverse = true;
    const std::vector<TrimCase> cases{
        {"trim from 0", {}, 0, false, 10, true, 1.0, 2.5, std::nullopt, true},
        {"inside the trim", {}, 2.0, false, 10, true, 1.0, 2.5, 2.0, true},
        {"after a neutral trim", {}, 3.0, false, 10, false, 3.0, std::nullopt, std::nullopt, false},
        {"after a louder trim", louder, 3.0, false, 10, true, 3.0, std::nullopt, std::nullopt, true},
        {"reversed from 2", reversed, 2.0, false, 10, true, 2.0, std::nullopt, std::nullopt, true},
        {"full file from 0", louder, 0, true, 10, false, 0, std::nullopt, std::nullopt, false},
        {"full file from 150 s", louder, 150, true, 200, true, 150, std::nullopt, std::nullopt, true},
    };
    for (const TrimCase& row : cases) {
        setDuration(a, row.duration);
        // The trim is replaced for each row, so no edit carries over from the row before. In the
        // full file rows it stays in place too, which shows that from 0 both its range and its
        // edit are left out.
        model().editorState().replaceTrims({{a, SampleTrim(1.0, 2.5, 0, row.edit)}});
        // Without this the first request would be that of an earlier row.
        player().requests.clear();
        model().playing().playSample(record(a), row.from, row.fullFile, false, 0);
        ASSERT_EQ(player().requests.size(), 1u) << row.name;
        const Request& played = player().requests[0];
        EXPECT_EQ(played.region, row.region) << row.name;
        EXPECT_EQ(played.start, row.start) << row.name;
        EXPECT_EQ(played.end, row.end) << row.name;
        EXPECT_EQ(played.startAt, row.startAt) << row.name;
        EXPECT_EQ(played.edit.has_value(), row.withEdit) << row.name;
        // An edit is compared in its clamped form, since that is how it reaches the player. Rows
        // that expect none have already been checked by the line above.
        if (played.edit) {
            EXPECT_EQ(*played.edit, row.edit.clamped()) << row.name;
        }
        // A region fades in over exactly 0.003 s; its fade-out is only bounded from below, so a
        // longer one passes as well.
        if (played.region) {
            EXPECT_EQ(played.fadeIn, 0.003) << row.name;
            EXPECT_GE(played.fadeOut, 0.003) << row.name;
        }
    }
}

// With a trim of 2 to 6 s in a recording of 10 s: from 0 the whole trim sounds, 6 - 2 = 4; from 3
// its remainder, 6 - 3 = 3; from 7 the rest of the file, 10 - 7 = 3. From 12, past the end, the
// answer is 0 and not -2.
TEST_F(FocusTest, SoundingSecondsCountTheTrimOrTheRestOfTheFile) {
    model().editorState().replaceTrims({{a, SampleTrim(2, 6, 0)}});
    for (const auto& [from, seconds] : std::vector<std::pair<double, double>>{{0, 4}, {3, 3}, {7, 3}, {12, 0}})
        EXPECT_EQ(model().playing().soundingSeconds(record(a), from, false), seconds) << from;
}

TEST_F(FocusTest, AnUnreadableFilePlaysNothingAndSaysWhy) {
    // The file goes only after the library has opened, so the record of b still exists and the
    // play must find out by itself that the file is missing.
    std::filesystem::remove(library.data / "Sounds" / "b.wav");
    model().playing().playSample(record(b), 0, false, true, 0);
    EXPECT_TRUE(player().requests.empty());
    EXPECT_EQ(model().messages().errorMessage(),
              "b is not available. Put the file back or connect its drive, then Rescan.");
    // The preview is what marks a sample as being played, so a play that never started must not
    // leave it set.
    EXPECT_EQ(model().playbackStore().preview(), std::nullopt);
}

TEST_F(FocusTest, APlayerErrorIsShownUnderTheSamplesName) {
    model().playing().playSample(record(a), 0, false, false, 0);
    ASSERT_EQ(player().completions.size(), 1u);
    // The recording player keeps the completion it was given, and calling it by hand plays the
    // part of a decoder that fails after the request was accepted. The message arrives through the
    // queue, hence the settling before the check, and it names the sample without the text of the
    // exception.
    player().completions[0](std::make_exception_ptr(std::runtime_error("decoder")));
    library.settle();
    EXPECT_EQ(model().messages().errorMessage(), "Cannot play a.");
}

TEST_F(FocusTest, LoopPreviewsStepThroughTheCuesAndSelectEach) {
    model().focus().select(a, false, false, false);
    model().playbackStore().setMode(PlaybackMode::loop);
    // At 44100 Hz the frames 22050, 52920 and 132300 are 0.5, 1.2 and 3.0 s. The cues are put into
    // the editor state only; the preview takes them from there.
    const std::vector<CuePoint> cues{{1, a, 22050, ""}, {2, a, 52920, ""}, {3, a, 132300, ""}};
    model().editorState().setCues(cues);
    // Four previews over three cues: the last row shows the step from the third cue back to the
    // first.
    const std::vector<std::pair<double, std::int64_t>> expected{{0.5, 1}, {1.2, 2}, {3.0, 3}, {0.5, 1}};
    for (const auto& [seconds, cue] : expected) {
        player().requests.clear();
        model().playing().startPreview();
        ASSERT_EQ(player().requests.size(), 1u);
        EXPECT_NEAR(player().requests[0].start, seconds, 1e-9);
        EXPECT_EQ(model().editorState().selectedCueID(), cue);
    }
}

TEST_F(FocusTest, GrabsCountOncePerSecondAndTheRecentDragsKeepSixtyFour) {
    double clock = 1000;
    // The clock is read through the model's options; a fresh model over the
    // same library sees it.
    library.model.reset();
    AppModel::Options options;
    options.dataFolder = library.data.path();
    options.platform = library.platform;
    options.indexingWork = library.indexingWork;
    // Captured by reference, so each later change of the local variable is the new time for the
    // model without any further call.
    options.now = [&clock] { return clock; };
    library.model = AppModel::make(library.queue, options);
    library.model->opening().bootstrap();
    // Opening runs through the queue, so the records can be read only after it has been pumped to
    // the end of the opening phase.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return !model().libraryData().libraryPhase().isOpening(); }));
    library.settle();
    const int before = record(a).useCount;
    model().playing().registerGrab(a);
    // The grab at 1000.4 comes 0.4 s after the counted one and is not counted. The next at 1001.6
    // is 1.6 s after the counted grab and 1.2 s after the ignored one, so it counts whichever of
    // the two the second is measured from.
    clock += 0.4;
    model().playing().registerGrab(a);
    EXPECT_EQ(record(a).useCount, before + 1);
    clock += 1.2;
    model().playing().registerGrab(a);
    EXPECT_EQ(record(a).useCount, before + 2);
    EXPECT_EQ(record(a).lastUsed, clock);

    // These are 65 different ids on top of the grabs of a. With room for 64 the oldest drop out
    // first, a and then 1000, which leaves 1001 to 1064 in the order of their grabs.
    for (std::int64_t id = 1000; id < 1065; ++id) model().playing().registerGrab(id);
    const auto& drags = model().services().recentDrags;
    ASSERT_EQ(drags.size(), 64u);
    EXPECT_EQ(drags.front(), 1001);
    EXPECT_EQ(drags.back(), 1064);
}

TEST_F(FocusTest, HoverPlaysAvailableDotsAndIgnoresRowsOutsideTheMap) {
    auto analysis = std::make_shared<AnalysisSnapshot>();
    // The order of the ids gives the rows: row 0 is a and row 1 is b. The values are two per
    // sample, (0, 1) for a and (1, 0) for b.
    analysis->index = VectorIndex({a, b}, std::vector<float>{0, 1, 1, 0}, 2);
    analysis->clusters = {0, 1};
    model().opening().setSnapshot(analysis);
    // Both ends of the range are tried, since a row outside the two known ones must be dropped
    // before it is used as an index.
    model().playing().previewRow(5);
    model().playing().previewRow(-1);
    EXPECT_TRUE(player().requests.empty());
    model().playing().previewRow(1);
    ASSERT_EQ(player().requests.size(), 1u);
    EXPECT_EQ(player().requests[0].sampleID, b);
    EXPECT_EQ(model().playbackStore().preview(), std::nullopt);  // hover plays never count

    model().libraryData().setUnavailableRootIDs({library.rootID});
    model().playing().previewRow(0);
    EXPECT_EQ(player().requests.size(), 1u);
    // The hovered row moves to 0 although a cannot be played with its root unavailable: the row
    // follows the pointer, and only the sound depends on the file.
    EXPECT_EQ(model().playing().hoverRow(), 0);
}

TEST_F(FocusTest, CueEditsUndoAndRedoThroughTheCueEditor) {
    model().focus().select(a, false, false, false);
    // Cues are counted from 1 here: further down playCue(1) plays the only cue. Neither 0 nor a
    // number past the last cue may do anything.
    model().cues().playCue(0);
    model().cues().playCue(1);
    EXPECT_TRUE(player().requests.empty());

    const auto first = model().cues().addCue(1000);
    ASSERT_TRUE(first);
    EXPECT_EQ(model().editorState().selectedCueID(), first->id);
    EXPECT_EQ(model().undo().undoList().undoable().back().name, "Add Cue");
    EXPECT_EQ(record(a).cueCount, 1);
    model().undo().undoLastEdit();
    EXPECT_TRUE(model().editorState().cues().empty());
    model().undo().redoLastEdit();
    ASSERT_EQ(model().editorState().cues().size(), 1u);
    // The redo inserted a row anew, so this undo has to remove that row and not the one from the
    // first insertion. The check below asks the store, where a leftover row would show.
    model().undo().undoLastEdit();
    EXPECT_TRUE(model().services().store->cues().cues(a).empty());  // the row the redo made

    const auto cue = model().cues().addCue(5);
    ASSERT_TRUE(cue);
    // A time before the start is held at frame 0. 1.00002 s * 44100 = 44100.882 becomes frame
    // 44100, so the position is cut down to a whole frame and not rounded to the nearest, which
    // would be 44101.
    for (const auto& [seconds, frame] : std::vector<std::pair<double, std::int64_t>>{{-2, 0}, {1.00002, 44100}}) {
        model().cues().moveCue(cue->id, seconds);
        EXPECT_EQ(model().editorState().cues().at(0).positionFrames, frame) << seconds;
    }
    const auto steps = model().undo().undoList().undoable().size();
    // The comparison is made in frames: the same time gives 44100 again, the cue's present
    // position, so the undo list must not grow.
    model().cues().moveCue(cue->id, 1.00002);  // already there: no step
    EXPECT_EQ(model().undo().undoList().undoable().size(), steps);

    model().cues().playCue(1);
    ASSERT_EQ(player().requests.size(), 1u);
    EXPECT_DOUBLE_EQ(player().requests[0].start, 1.0);
    model().cues().removeCue(cue->id);
    EXPECT_EQ(model().editorState().selectedCueID(), std::nullopt);
    EXPECT_EQ(model().undo().undoList().undoable().back().name, "Remove Cue");
}

TEST_F(FocusTest, AddingAtTheMarkerClearsItAndWithoutOneAddsAtTheStart) {
    model().focus().select(a, false, false, false);
    // The first call adds at 700 and uses up the marker; the second finds none and adds at 0. The
    // expected list {0, 700} also shows that the editor keeps cues by position, not in the order
    // they were added.
    model().editorState().setStartMarkerFrame(700);
    model().cues().addCueAtMarker();
    EXPECT_EQ(model().editorState().startMarkerFrame(), std::nullopt);
    model().cues().addCueAtMarker();
    std::vector<std::int64_t> frames;
    for (const CuePoint& cue : model().editorState().cues()) frames.push_back(cue.positionFrames);
    EXPECT_EQ(frames, (std::vector<std::int64_t>{0, 700}));
}

// The note for a file type that cannot hold cues and the one for a USB drive appear only once the
// sample has a cue. The note about a failed write follows the sync outcome instead.
TEST_F(FocusTest, TheCueNoteSaysWhereTheCuesStay) {
    model().focus().select(c, false, false, false);
    EXPECT_EQ(model().cues().cueFileNote(), std::nullopt);  // a FLAC file without cues
    model().cues().addCue(10);
    EXPECT_EQ(model().cues().cueFileNote(), "Only WAV files can hold cues, so these stay in Tessmere.");

    // Marking a as a USB sample in the cache is enough; no drive is involved.
    model().cache().usbSampleIDs.insert(a);
    model().focus().select(a, false, false, false);
    model().cues().addCue(10);
    EXPECT_EQ(model().cues().cueFileNote(), "Files on a USB drive are never changed, so these cues stay in Tessmere.");

    model().focus().select(b, false, false, false);
    EXPECT_EQ(model().cues().cueFileNote(), std::nullopt);
    // The outcome is handed in directly, so nothing is written to the file. b has no cue in this
    // test, so the note rests on the outcome alone, and the later success for the same sample must
    // remove both the note and the recorded issue.
    model().cues().handleCueSync(CueFileSync::Outcome::failed(b, "disk full"));
    EXPECT_EQ(model().cues().cueFileNote(), "Could not save cues into the file (disk full). They are kept in Tessmere.");
    model().cues().handleCueSync(CueFileSync::Outcome::written(b));
    EXPECT_EQ(model().cues().cueFileNote(), std::nullopt);
    EXPECT_TRUE(model().cues().cueSyncIssues().empty());
}

TEST_F(FocusTest, SetEditStoresOneTrimAndAuditions) {
    model().focus().select(a, false, false, false);
    EXPECT_EQ(model().focus().selectedEdit(), SampleEdit{});
    model().focus().setEdit(SampleEdit{}, true);  // the edit it has: nothing
    // Setting the neutral edit must not create a trim that says nothing, and it does not play
    // either, even though the second argument asks for it.
    EXPECT_EQ(model().editorState().trim(a), std::nullopt);
    EXPECT_TRUE(player().requests.empty());

    SampleEdit reversed;
    reversed.reverse = true;
    model().focus().setEdit(reversed, false);
    // Without a trim to hold the edit, one is made over the whole recording, 0 to 10 s.
    EXPECT_EQ(model().editorState().trim(a), SampleTrim(0, 10, 0, reversed));
    EXPECT_EQ(model().undo().undoList().nextUndo()->name, "Edit Sound");

    SampleEdit stored;
    stored.gainDB = 12;
    const SampleTrim trim(1, 3, 0.2, stored);
    model().editorState().replaceTrims({{a, trim}});
    SampleEdit louder;
    louder.gainDB = 40;
    // A gain of 40 is clamped to 12, which equals the stored edit, so the trim keeps its range and
    // edit. It still plays, unlike the neutral edit above, because there is a trim to hear. The
    // requests were never cleared, so a count of 1 also shows that the call with false played
    // nothing.
    model().focus().setEdit(louder, true);
    EXPECT_EQ(model().editorState().trim(a), trim);  // clamped to the stored edit: unchanged
    EXPECT_EQ(player().requests.size(), 1u);
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// The store checks a tag against the recording's length it holds.
class TimelineTagTest : public FocusTest {
protected:
    // The base has to run first, as it creates the library file that the statement changes.
    // Without a length of 10 in the store, the spans used below could be refused.
    void SetUp() override {
        FocusTest::SetUp();
        test::runSQL(library.file(), "UPDATE samples SET duration = 10");
    }
};

TEST_F(TimelineTagTest, AddUndoRedoUndoDeletesTheRowTheRedoMade) {
    model().timelineTags().addSoundTag(a, "Birds", ClosedRange{1, 2});
    const auto tags = model().services().store->soundTags().soundTags(a);
    ASSERT_EQ(tags.size(), 1u);
    EXPECT_EQ(model().editorState().selectedSoundTagID(), tags[0].id);
    EXPECT_EQ(model().undo().undoList().undoable().back().name, "Add Tag");
    ASSERT_EQ(player().requests.size(), 1u);  // the new span plays
    EXPECT_EQ(player().requests[0].start, 1);
    EXPECT_EQ(player().requests[0].end, 2);

    model().undo().undoLastEdit();
    EXPECT_TRUE(model().services().store->soundTags().soundTags(a).empty());
    model().undo().redoLastEdit();
    const auto again = model().services().store->soundTags().soundTags(a);
    ASSERT_EQ(again.size(), 1u);
    // The redo stores the tag under a new id. The step has to remember that id, because an undo
    // that still held the first one would delete nothing and leave the tag behind.
    EXPECT_NE(again[0].id, tags[0].id);
    model().undo().undoLastEdit();
    EXPECT_TRUE(model().services().store->soundTags().soundTags(a).empty());
}

TEST_F(TimelineTagTest, ARefusedTagSaysSoAndRecordsNoStep) {
    test::runSQL(library.file(), "UPDATE samples SET duration = 0");  // a length the library does not know
    model().timelineTags().addSoundTag(a, "Birds", ClosedRange{1, 2});
    EXPECT_EQ(model().messages().errorMessage(), "The tag could not be saved. The recording was not changed.");
    // A step is recorded only after the store has accepted the tag; otherwise an undo would try to
    // delete a row that was never made.
    EXPECT_TRUE(model().undo().undoList().undoable().empty());
}

TEST_F(TimelineTagTest, RemovingAndRenamingAreStepsAndTheSameNameIsNone) {
    model().focus().select(a, false, false, false);
    model().timelineTags().addSoundTag(a, "Birds", ClosedRange{1, 2});
    // A copy, so its id is still there for comparison once the tag has been removed.
    const SoundTag tag = model().editorState().selectedSoundTags().at(0);
    model().timelineTags().renameSoundTag(tag, "Birds");
    // Only the step of the added tag is there; renaming to the same name added none.
    EXPECT_EQ(model().undo().undoList().undoable().size(), 1u);
    model().timelineTags().removeSoundTag(tag);
    EXPECT_TRUE(model().editorState().selectedSoundTags().empty());
    EXPECT_EQ(model().editorState().selectedSoundTagID(), std::nullopt);
    model().undo().undoLastEdit();
    ASSERT_EQ(model().editorState().selectedSoundTags().size(), 1u);
    EXPECT_NE(model().editorState().selectedSoundTags()[0].id, tag.id);
    // Bringing the tag back gives it a new id, and the selection has to follow to that id, since
    // the old one names no row any more.
    EXPECT_EQ(model().editorState().selectedSoundTagID(), model().editorState().selectedSoundTags()[0].id);
}

TEST_F(TimelineTagTest, ASpeciesDismissalRebuildsNoSnapshotASoundDismissalDoes) {
    // Opening the library may have left a snapshot request running, which would make the first
    // check below fail for a reason of its own.
    library.settle();
    model().timelineTags().dismissSpeciesTimestamp(a, "Turdus merula", TimeSpan{1, 2});
    EXPECT_FALSE(model().cache().snapshotRequests.isRunning());
    EXPECT_EQ(model().undo().undoList().undoable().back().name, "Dismiss Timestamp");
    model().timelineTags().dismissSoundTimestamp(a, "Birds", TimeSpan{1, 2});
    // Checked before the queue is pumped again, while the request started by the dismissal is
    // still under way.
    EXPECT_TRUE(model().cache().snapshotRequests.isRunning());
    EXPECT_EQ(model().services().store->soundTags().dismissedSoundSpans(a).count("Birds"), 1u);
    model().undo().undoLastEdit();
    EXPECT_TRUE(model().services().store->soundTags().dismissedSoundSpans(a).empty());
    // Lets the running snapshot request finish before the fixture is taken down.
    library.settle();
}

TEST_F(TimelineTagTest, AnUndoTheStoreRefusesSaysSoAndKeepsTheDismissal) {
    model().timelineTags().dismissSpeciesTimestamp(a, "Turdus merula", TimeSpan{1, 2});
    // Taking back the dismissal means deleting its row. In SQLite, RAISE(ABORT) makes the
    // statement fail and rolls back what it changed, so the row stays.
    test::runSQL(library.file(),
                 "CREATE TRIGGER refuse BEFORE DELETE ON dismissed_species_spans BEGIN SELECT RAISE(ABORT, 'no'); END");
    model().undo().undoLastEdit();
    EXPECT_EQ(model().messages().errorMessage(), "The timestamp could not be brought back. The recording was not changed.");
    EXPECT_EQ(model().messages().errorDetail(), std::nullopt);
    EXPECT_TRUE(model().undo().undoList().undoable().empty());  // the step has moved all the same
    // The undo list moves the step whether or not the store followed, so after the refusal it
    // stands under redo.
    EXPECT_EQ(model().undo().undoList().redoable().size(), 1u);
}

TEST_F(TimelineTagTest, PlayingATagPlaysItsSpanThroughTheTrimsEdit) {
    SampleEdit louder;
    louder.gainDB = 30;  // past what a stored edit may hold
    model().editorState().replaceTrims({{a, SampleTrim(0.5, 8, 0.2, louder)}});
    // The tag's id 7 was never stored: the span comes from the value passed in. The range played
    // is the tag's 1.5 to 2.5 s, not the trim's 0.5 to 8, and the trim adds only its edit,
    // clamped.
    model().timelineTags().playTag(SoundTag{7, a, "Birds", 1.5, 2.5}, a);
    ASSERT_EQ(player().requests.size(), 1u);
    const Request& played = player().requests[0];
    EXPECT_TRUE(played.region);
    EXPECT_EQ(played.start, 1.5);
    EXPECT_EQ(played.end, 2.5);
    EXPECT_EQ(played.fadeIn, 0.003);
    EXPECT_EQ(played.fadeOut, 0.003);
    EXPECT_EQ(played.startAt, std::nullopt);
    EXPECT_EQ(played.edit, louder.clamped());
    EXPECT_EQ(played.tailSeconds, 0);
    EXPECT_EQ(model().playbackStore().preview(), a);
    EXPECT_TRUE(model().playbackStore().timers().contains(a));

    // Another sample's tag ends the first one's heard timer.
    model().timelineTags().playTag(SoundTag{8, b, "Birds", 0, 1}, b);
    // One heard timer at a time: starting b must end the timer of a, or a sample that has stopped
    // sounding could still come to count as heard.
    EXPECT_FALSE(model().playbackStore().timers().contains(a));
    EXPECT_TRUE(model().playbackStore().timers().contains(b));
    EXPECT_EQ(model().playbackStore().preview(), b);
    EXPECT_EQ(player().requests.back().edit, std::nullopt);  // b has no trim
}

TEST_F(TimelineTagTest, ATagOfAnUnreadableFilePlaysNothing) {
    std::filesystem::remove(library.data / "Sounds" / "c.flac");
    model().timelineTags().playTag(SoundTag{7, c, "Birds", 1, 2}, c);
    EXPECT_TRUE(player().requests.empty());
    EXPECT_EQ(model().messages().errorMessage(), "c is not available. Put the file back or connect its drive, then Rescan.");
    EXPECT_EQ(model().playbackStore().preview(), std::nullopt);
    // Apart from the missing sound, the failed play must leave no timer behind, as a sample that
    // never sounded cannot have been heard.
    EXPECT_TRUE(model().playbackStore().timers().empty());
}

}  // namespace
}  // namespace velk

namespace velk {
namespace {

// The tag timeline of the editor: drags, the rail's selection and deletion,
// and the sound a new tag gets. The focused sample is a.
class TagRailTest : public TimelineTagTest {
protected:
    // The focus comes last, after the base has set up the library and the lengths in the store.
    // Finishing a drag needs a focused sample to put the tag on.
    void SetUp() override {
        TimelineTagTest::SetUp();
        model().focus().select(a, false, false, false);
    }

    // A drag with the tag tool on the open drawer.
    void drag(const std::function<void(SampleEditorDrawer&)>& moves) {
        // The drag is left open on purpose: the moves only change the drawer, and the test itself
        // calls finishSoundTagDrag to turn them into a tag.
        model().editorState().updateDrawer([&](SampleEditorDrawer& drawer) {
            drawer.open();
            drawer.select(WaveformTool::tag);
            moves(drawer);
        });
    }

    // A detection of `sound` over a segment of the recording.
    void detect(int idx, const std::string& sound, double start, double end) {
        // Sample and index together tie the row in segment_sounds to its segment, so each
        // detection of a test needs an index of its own.
        const std::string values = std::to_string(a) + ", " + std::to_string(idx);
        test::runSQL(library.file(), "INSERT INTO sample_segments(sample_id, idx, start, end, embedding) VALUES(" +
                                         values + ", " + std::to_string(start) + ", " + std::to_string(end) + ", x'0000')");
        test::runSQL(library.file(), "INSERT INTO segment_sounds(sample_id, idx, sound, score) VALUES(" + values +
                                         ", '" + sound + "', 0.9)");
    }

    SoundTag onlyTag() {
        const auto tags = model().services().store->soundTags().soundTags(a);
        // An EXPECT, because GoogleTest allows the ASSERT macros only in functions that return
        // void. The empty tag below keeps a failed count from turning into a read past the end of
        // the list.
        EXPECT_EQ(tags.size(), 1u);
        return tags.empty() ? SoundTag{0, 0, "", 0, 0} : tags[0];
    }
};

TEST_F(TagRailTest, ADragDrawsATagOrResizesOneAndAShortOneNothing) {
    drag([](SampleEditorDrawer& drawer) {
        drawer.beginTagDrag(1);
        // 1 to 1.05 s is a drag of 0.05 s, treated as a slip of the hand: no tag, no step and no
        // error message.
        drawer.moveTagDrag(1.05);
    });
    model().timelineTags().finishSoundTagDrag();
    EXPECT_FALSE(model().editorState().drawer().tagDrag);
    EXPECT_TRUE(model().services().store->soundTags().soundTags(a).empty());
    EXPECT_TRUE(model().undo().undoList().undoable().empty());
    EXPECT_EQ(model().messages().errorMessage(), std::nullopt);

    drag([](SampleEditorDrawer& drawer) {
        drawer.beginTagDrag(3);
        drawer.moveTagDrag(1);  // drawn backwards
    });
    model().timelineTags().finishSoundTagDrag();
    const SoundTag drawn = onlyTag();
    EXPECT_EQ(drawn.sound, "Birds");
    // The drag ran from 3 to 1, and the ends are put in order before the tag is stored.
    EXPECT_EQ(drawn.span(), (TimeSpan{1, 3}));
    EXPECT_EQ(model().undo().undoList().undoable().back().name, "Add Tag");

    drag([&drawn](SampleEditorDrawer& drawer) {
        // Takes hold of the end edge at 3 s; the original span goes along, so the start at 1 stays
        // put while the end moves.
        drawer.beginTagResize(drawn.id, TagEdge::end, 3, ClosedRange{1, 3});
        drawer.moveTagDrag(25);  // past the end of the recording
    });
    player().requests.clear();
    model().timelineTags().finishSoundTagDrag();
    // The end dragged to 25 is held at the recording's length of 10. A resize changes the same
    // row, so unlike a redone insertion it keeps the id, and the selection needs no new one.
    EXPECT_EQ(onlyTag().span(), (TimeSpan{1, 10}));
    EXPECT_EQ(onlyTag().id, drawn.id);
    EXPECT_EQ(model().editorState().selectedSoundTagID(), drawn.id);
    EXPECT_EQ(model().undo().undoList().undoable().back().name, "Move Tag");
    ASSERT_EQ(player().requests.size(), 1u);  // the new span plays
    EXPECT_EQ(player().requests[0].end, 10);
    model().undo().undoLastEdit();
    EXPECT_EQ(model().editorState().selectedSoundTags().at(0).span(), (TimeSpan{1, 3}));
    model().undo().redoLastEdit();
    EXPECT_EQ(onlyTag().span(), (TimeSpan{1, 10}));

    // Without a focused sample the drag is dropped.
    drag([](SampleEditorDrawer& drawer) {
        drawer.beginTagDrag(5);
        drawer.moveTagDrag(7);
    });
    // The focus goes while the drag is still open, so finishing it has no sample to write to; it
    // must still clear the drag and add no step.
    model().focus().select(std::nullopt, false, false, false);
    const auto steps = model().undo().undoList().undoable().size();
    model().timelineTags().finishSoundTagDrag();
    EXPECT_FALSE(model().editorState().drawer().tagDrag);
    EXPECT_EQ(model().undo().undoList().undoable().size(), steps);
}

TEST_F(TagRailTest, ANewTagsSoundIsTheChosenOneElseTheMostHeardAllowedOne) {
    struct Row {
        const char* name;
        std::optional<std::string> chosen;
        std::vector<std::tuple<std::string, double, double>> heard;
        const char* sound;
    };
    // Heard time decides: Rain with 6 s beats Wind with 1 s. If the most heard sound may not
    // label, the answer is the default Birds and not the runner-up, as the third row shows with
    // Rain second. A chosen sound wins over what was heard unless it is no longer allowed, and
    // then the heard one counts again.
    const std::vector<Row> rows{
        {"nothing heard", std::nullopt, {}, "Birds"},
        {"the most heard", std::nullopt, {{"Wind", 6, 7}, {"Rain", 0, 6}}, "Rain"},
        {"the most heard may not label", std::nullopt, {{"Ambience", 0, 6}, {"Rain", 6, 7}}, "Birds"},
        {"the chosen one", "Wind", {{"Rain", 0, 6}}, "Wind"},
        {"a chosen one no longer allowed", "Sparkles", {{"Rain", 0, 6}}, "Rain"},
    };
    for (const Row& row : rows) {
        // Both tables are emptied for each row, or the detections of earlier rows would add to the
        // heard time and clash with the indexes that start again at 0.
        test::runSQL(library.file(), "DELETE FROM segment_sounds");
        test::runSQL(library.file(), "DELETE FROM sample_segments");
        int idx = 0;
        for (const auto& [sound, start, end] : row.heard) detect(idx++, sound, start, end);
        model().editorState().setChosenSoundTagSound(row.chosen);
        EXPECT_EQ(model().timelineTags().soundTagSound(a), row.sound) << row.name;
    }
}

TEST_F(TagRailTest, SelectingARailTagPlaysItOrPlacesTheMarker) {
    model().timelineTags().addSoundTag(a, "Rain", ClosedRange{2, 4});
    const SoundTag stored = onlyTag();
    player().requests.clear();

    const EditorTag detected{EditorTagKind::detectedSound, "Wind", std::nullopt, TimeSpan{5, 6}, std::nullopt};
    model().timelineTags().selectEditorTag(detected);
    EXPECT_EQ(model().editorState().selectedTag(), detected);
    // Adding the stored tag had selected its id, so this shows that choosing a detection, which
    // has no row, takes that selection away.
    EXPECT_EQ(model().editorState().selectedSoundTagID(), std::nullopt);
    EXPECT_EQ(model().editorState().startMarkerFrame(), 5 * 44100);
    ASSERT_EQ(player().requests.size(), 1u);
    EXPECT_EQ(player().requests[0].start, 5);

    // A user tag plays its stored span, which the rail may show clipped.
    const EditorTag mine{EditorTagKind::manualSound, "Rain", std::nullopt, TimeSpan{2, 3}, stored.id};
    model().timelineTags().selectEditorTag(mine);
    EXPECT_EQ(model().editorState().selectedSoundTagID(), stored.id);
    ASSERT_EQ(player().requests.size(), 2u);
    EXPECT_EQ(player().requests[1].start, 2);
    EXPECT_EQ(player().requests[1].end, 4);

    // The id names no stored tag. It becomes the selected one all the same, but with no stored
    // span to look up nothing plays, so the count stays at 2.
    const EditorTag unknown{EditorTagKind::manualSound, "Rain", std::nullopt, TimeSpan{2, 3}, stored.id + 100};
    model().timelineTags().selectEditorTag(unknown);
    EXPECT_EQ(model().editorState().selectedSoundTagID(), stored.id + 100);
    EXPECT_EQ(player().requests.size(), 2u);
}

TEST_F(TagRailTest, TheSelectionStaysOnlyWhileTheRailShowsTheSameTag) {
    const EditorTag mine{EditorTagKind::manualSound, "Rain", std::nullopt, TimeSpan{2, 3}, 9};
    model().editorState().setSelectedTag(mine);
    model().editorState().setSelectedSoundTagID(9);
    // Reconciling gets the tags the rail shows now and keeps the selection only if one of them is
    // the same tag. The common name may differ; a changed span, as in the next block, makes it
    // another tag.
    EditorTag renamedCommon = mine;
    renamedCommon.common = "Light rain";  // not part of what makes it the same tag
    model().timelineTags().reconcileEditorTagSelection({renamedCommon});
    EXPECT_EQ(model().editorState().selectedTag(), mine);
    EXPECT_EQ(model().editorState().selectedSoundTagID(), 9);

    EditorTag moved = mine;
    moved.span = TimeSpan{2, 3.5};
    model().timelineTags().reconcileEditorTagSelection({moved});
    EXPECT_EQ(model().editorState().selectedTag(), std::nullopt);
    EXPECT_EQ(model().editorState().selectedSoundTagID(), std::nullopt);

    // Another sound tag's selection is not this one's to clear.
    model().editorState().setSelectedTag(mine);
    // The selected rail tag belongs to row 9 while the selected sound tag is row 4. With an empty
    // rail the first selection goes, and the second stays because its id is a different one.
    model().editorState().setSelectedSoundTagID(4);
    model().timelineTags().reconcileEditorTagSelection({});
    EXPECT_EQ(model().editorState().selectedTag(), std::nullopt);
    EXPECT_EQ(model().editorState().selectedSoundTagID(), 4);
}

TEST_F(TagRailTest, DeletingFromTheRailDismissesOrRemovesByKind) {
    auto& store = *model().services().store;
    const EditorTag sound{EditorTagKind::detectedSound, "Wind", std::nullopt, TimeSpan{5, 6}, std::nullopt};
    model().editorState().setSelectedTag(sound);
    model().timelineTags().dismissEditorTag(sound);
    // A detection has no tag row to delete, so deleting it from the rail stores its span as
    // dismissed for that sound.
    EXPECT_EQ(store.soundTags().dismissedSoundSpans(a).count("Wind"), 1u);
    EXPECT_EQ(model().editorState().selectedTag(), std::nullopt);
    EXPECT_EQ(model().undo().undoList().undoable().back().name, "Dismiss Timestamp");

    const EditorTag species{EditorTagKind::species, "Turdus merula", "Blackbird", TimeSpan{1, 2}, std::nullopt};
    model().timelineTags().dismissEditorTag(species);
    EXPECT_EQ(model().undo().undoList().undoable().size(), 2u);

    // A user tag the editor has not loaded is removed by its id.
    const std::int64_t row = store.soundTags().addSoundTag(a, "Rain", 2, 4);
    // The row went straight into the store, so the editor state knows nothing of it. This guards
    // the premise that the removal has only the id to go by.
    ASSERT_TRUE(model().editorState().selectedSoundTags().empty());
    const EditorTag mine{EditorTagKind::manualSound, "Rain", std::nullopt, TimeSpan{2, 4}, row};
    model().timelineTags().dismissEditorTag(mine);
    EXPECT_TRUE(store.soundTags().soundTags(a).empty());
    EXPECT_EQ(model().undo().undoList().undoable().back().name, "Remove Tag");

    const auto steps = model().undo().undoList().undoable().size();
    // Two deletions that must do nothing: a user tag without a row id has nothing to remove, and
    // without a focused sample there is no recording to dismiss the detection for.
    EditorTag withoutRow = mine;
    withoutRow.tagID.reset();
    model().timelineTags().dismissEditorTag(withoutRow);
    model().focus().select(std::nullopt, false, false, false);
    model().timelineTags().dismissEditorTag(sound);
    EXPECT_EQ(model().undo().undoList().undoable().size(), steps);
    // The dismissed sound started a rebuild of the snapshot, which has to finish before the
    // fixture goes away.
    library.settle();
}

}  // namespace
}  // namespace velk
