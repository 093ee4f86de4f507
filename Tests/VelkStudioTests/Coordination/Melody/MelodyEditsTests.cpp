// The melody's edits on a recording engine: adding samples as tracks, the
// names of the steps, auditions after a move, the note after the last, the
// sound's name and the panel.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../ModelFixture.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Melody/MelodyCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace velk {
namespace {

// The path, name and track label that the tests expect all derive from the id: id 3 gives "m3.wav"
// and "m3". The pitch stays optional, so a record can stand for a sample whose pitch was not
// detected.
SampleRecord melodySample(std::int64_t id, std::optional<double> pitchHz) {
    SampleRecord made{};
    made.id = id;
    made.rootID = 1;
    made.rootPath = "/music";
    made.relPath = "m" + std::to_string(id) + ".wav";
    made.name = "m" + std::to_string(id);
    made.ext = "wav";
    made.status = SampleStatus::ok;
    made.duration = 2.0;
    made.pitchHz = pitchHz;
    return made;
}

MelodyNote note(std::string id, std::int64_t pitch, double start, double length) {
    return MelodyNote{std::move(id), pitch, start, length, 1};
}

// Each test starts with a new model whose sample table holds ids 1 to 8, with a detected pitch on
// sample 1 alone. Id 99 is outside that range and serves as the unknown sample throughout.
class MelodyEditsTest : public test::ModelFixture {
protected:
    void SetUp() override {
        model = make();
        std::vector<SampleRecord> records;
        for (std::int64_t id = 1; id <= 8; ++id) records.push_back(melodySample(id, std::nullopt));
        records[0].pitchHz = 220;
        // The whole table is replaced, so nothing from an earlier table can mix with these eight
        // records.
        area<LibraryDataCoordinator>(*model).modifySampleByID([&](SampleTable& table) { table = SampleTable(records); });
    }

    MelodyCoordinator& edits() { return area<MelodyCoordinator>(*model); }
    MelodyState& state() { return area<MelodyState>(*model); }
    // The reference follows later edits. A test that needs the pattern as it was must copy it
    // before it makes the edit.
    const MelodyPattern& pattern() { return state().pattern(); }
    // Names come oldest first, so back() is the latest step. They are copied out, which lets a
    // list be compared after further edits.
    std::vector<std::string> undoNames() {
        std::vector<std::string> names;
        for (const auto& step : area<UndoCoordinator>(*model).undoList().undoable()) names.push_back(step.name);
        return names;
    }
    std::optional<std::string> error() { return area<MessagesCoordinator>(*model).errorMessage(); }
    // One track of sample 2 holding these notes, shown, its notes as given.
    std::string oneTrack(std::vector<MelodyNote> notes, std::int64_t bars = 4) {
        // Track 2 gets root note 60, the value rootNote gives a sample without a detected pitch.
        // The id is made by addTrack, so callers take it from the return value.
        MelodyPattern made;
        made.addTrack(2, "m2", 60);
        made.tracks[0].notes = std::move(notes);
        made.bars = bars;
        // Writing to the state directly bypasses the coordinator and records no undo step. Tests
        // can therefore count steps from zero after this, or call it again midway without
        // disturbing the count.
        state().setPattern(made);
        // The note edits act on the shown track, so without this selection they would have no
        // track to work on.
        state().updateSession([&](MelodySession& s) { s.selectedTrack = made.tracks[0].id; });
        return made.tracks[0].id;
    }

    std::shared_ptr<AppModel> model;
};

TEST_F(MelodyEditsTest, AddingSamplesFillsFourTracksAndCountsWhatWasLeftOut) {
    // Five known samples meet a limit of four tracks: 1 to 4 become tracks and 5 is counted as
    // left out. All four additions form one undo step, and the last track added becomes the shown
    // one.
    edits().addToMelody({1, 2, 3, 4, 5});
    ASSERT_EQ(pattern().tracks.size(), 4u);
    EXPECT_EQ(state().session().selectedTrack, pattern().tracks[3].id);
    EXPECT_TRUE(state().isOpen());
    EXPECT_EQ(error(), std::optional<std::string>("The melody holds 4 sounds. 1 were left out."));
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Add Melody Tracks"});
    EXPECT_EQ(pattern().tracks[0].label, "m1");

    // A full melody: every known sample is left out, unknown ones are not counted.
    area<MessagesCoordinator>(*model).showFailure("");
    // The first track is shown beforehand so that the check for the fourth proves the call moved
    // the selection, even though it added nothing.
    state().updateSession([&](MelodySession& s) { s.selectedTrack = pattern().tracks[0].id; });
    // Samples 6 and 7 exist and are counted, 99 does not and is skipped, hence "2 were left out".
    // No track is added, so the undo list keeps its single step.
    edits().addToMelody({6, 7, 99});
    EXPECT_EQ(state().session().selectedTrack, pattern().tracks[3].id);
    EXPECT_EQ(error(), std::optional<std::string>("The melody holds 4 sounds. 2 were left out."));
    EXPECT_EQ(undoNames().size(), 1u);
}

TEST_F(MelodyEditsTest, AnUnknownSampleAloneChangesNothingButShowsTheLastTrack) {
    edits().addToMelody({1, 2});
    // Closing the panel and showing the first track put both away from the expected end state. The
    // later checks then show that the call itself opened the panel and chose the last track.
    edits().setMelodyOpen(false);
    state().updateSession([&](MelodySession& s) { s.selectedTrack = pattern().tracks[0].id; });
    // This has to be a copy, since a reference would change along with the pattern and the
    // comparison would always hold.
    const MelodyPattern before = pattern();
    edits().addToMelody({99});
    EXPECT_EQ(pattern(), before);
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Add Melody Tracks"});
    EXPECT_EQ(state().session().selectedTrack, pattern().tracks[1].id);
    EXPECT_TRUE(state().isOpen());
    EXPECT_EQ(error(), std::nullopt);
}

TEST_F(MelodyEditsTest, ASampleSoundsUnshiftedAtItsDetectedPitch) {
    struct Case {
        std::int64_t sample;
        std::int64_t root;
    };
    // MIDI note numbers count semitones from A4, 440 Hz, at 69. For 220 Hz that gives 69 + 12 *
    // log2(220 / 440) = 57. Sample 2 has no pitch and 99 is unknown, and both fall back to 60.
    for (const Case c : {Case{1, 57}, Case{2, 60}, Case{99, 60}}) EXPECT_EQ(edits().rootNote(c.sample), c.root);
    edits().addToMelody({1});
    EXPECT_EQ(pattern().tracks[0].rootNote, 57);
}

TEST_F(MelodyEditsTest, AMoveAuditionsUpToFourDistinctPitchesAndAStoppedMovePlaysNothing) {
    std::vector<MelodyNote> notes;
    // Raised by one semitone these become 61, 65, 65, 68, 73 and 77. The repeated 65 sounds once
    // and the list stops at four pitches, so 77 is moved but not heard.
    const std::vector<std::int64_t> pitches{60, 64, 64, 67, 72, 76};
    for (std::size_t i = 0; i < pitches.size(); ++i)
        notes.push_back(note("n" + std::to_string(i), pitches[i], 2.0 * static_cast<double>(i), 1));
    const std::string track = oneTrack(notes);
    std::set<std::string> all;
    for (const auto& n : notes) all.insert(n.id);
    state().setSelectedNotes(all);

    // A shift of zero changes nothing, so it must neither record a step nor make a sound.
    edits().transposeSelectedMelodyNotes(0);
    EXPECT_TRUE(undoNames().empty());
    EXPECT_TRUE(drums->auditions.empty());

    edits().transposeSelectedMelodyNotes(1);
    using A = RecordingDrumMachine::Audition;
    EXPECT_EQ(drums->auditions, (std::vector<A>{{track, 61, 1.5}, {track, 65, 1.5}, {track, 68, 1.5}, {track, 73, 1.5}}));
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Move Notes Up"});

    // 127 is the highest MIDI note, so a move up is stopped and leaves no step and no audition.
    // The move down by two is possible, and the step's name follows the direction of the shift.
    oneTrack({note("top", 127, 0, 1)});
    state().setSelectedNotes({"top"});
    // The recorder keeps every audition until it is cleared. Without this the four from the first
    // move would still be there and the emptiness check would fail.
    drums->auditions.clear();
    edits().transposeSelectedMelodyNotes(1);
    EXPECT_TRUE(drums->auditions.empty());
    EXPECT_EQ(undoNames().size(), 1u);
    edits().transposeSelectedMelodyNotes(-2);
    EXPECT_EQ(undoNames().back(), "Move Notes Down");
}

TEST_F(MelodyEditsTest, TheNoteAfterTheLastStartsWhereTheFirstOfTheLatestEndsOrSaysTheMelodyIsFull) {
    // Both notes end at 6: a runs from 4 for 2, b from 2 for 4. The tie goes to a, so the new note
    // starts at 6 with a's pitch 62 and length 2, not b's 65 and 4.
    const std::string track = oneTrack({note("a", 62, 4, 2), note("b", 65, 2, 4)});
    edits().addMelodyNoteAfterLast();
    ASSERT_EQ(pattern().tracks[0].notes.size(), 3u);
    // The new note's id is generated, so the note is found by ruling out the two known ids. The
    // pointer refers into the pattern's own list and holds until the next edit of the notes.
    const MelodyNote* added = nullptr;
    for (const auto& n : pattern().tracks[0].notes)
        if (n.id != "a" && n.id != "b") added = &n;
    ASSERT_TRUE(added);
    EXPECT_EQ(added->start, 6);
    EXPECT_EQ(added->pitch, 62);
    EXPECT_EQ(added->length, 2);
    EXPECT_EQ(state().selectedNotes(), std::set<std::string>{added->id});
    EXPECT_EQ(drums->auditions, (std::vector<RecordingDrumMachine::Audition>{{track, 62, 1.5}}));
    EXPECT_EQ(undoNames(), std::vector<std::string>{"Add Note"});

    // With one bar, a note from 14 to 16 reaches the end of the melody and leaves no room after
    // it. The edit then reports through the status line and changes neither notes, selection nor
    // undo list.
    oneTrack({note("end", 60, 14, 2)}, 1);
    // Both the selection and the recorded auditions are emptied first, so that finding them empty
    // afterwards shows the refused edit left them alone.
    state().setSelectedNotes({});
    drums->auditions.clear();
    edits().addMelodyNoteAfterLast();
    EXPECT_EQ(area<MessagesCoordinator>(*model).statusMessage(),
              "The melody is full: add a bar to make room for another note.");
    EXPECT_TRUE(state().selectedNotes().empty());
    EXPECT_TRUE(drums->auditions.empty());
    EXPECT_EQ(undoNames().size(), 1u);
}

TEST_F(MelodyEditsTest, EditsNameTheirStepsAndUnchangedValuesRecordNone) {
    const std::string track = oneTrack({note("a", 60, 0, 1), note("b", 62, 2, 1), note("c", 64, 4, 1)});
    // One selected note gives "Delete Note", two give "Delete Notes".
    state().setSelectedNotes({"a"});
    edits().deleteSelectedMelodyNotes();
    state().setSelectedNotes({"b", "c"});
    edits().deleteSelectedMelodyNotes();
    EXPECT_TRUE(state().selectedNotes().empty());
    // The track already has this volume, so no step appears for the call in the list below. The
    // later change to 0.5 does record one.
    edits().setMelodyVolume(track, pattern().tracks[0].volume);
    edits().toggleMelodyMute(track);
    edits().toggleMelodyMute(track);
    edits().toggleMelodySolo(track);
    edits().setMelodyVolume(track, 0.5f);
    edits().setMelodyBars(2);
    // Swapping the sound also replaces the root note and the label: sample 1 brings 57 and "m1" in
    // place of 60 and "m2". They belong to one step, so a single undo brings sample 2 back.
    edits().setMelodySample(track, 1);
    EXPECT_EQ(undoNames(), (std::vector<std::string>{"Delete Note", "Delete Notes", "Mute Track", "Unmute Track",
                                                     "Solo Track", "Change Track Volume", "Change Melody Length",
                                                     "Swap Melody Sound"}));
    EXPECT_EQ(pattern().tracks[0].sampleID, 1);
    EXPECT_EQ(pattern().tracks[0].rootNote, 57);
    EXPECT_EQ(pattern().tracks[0].label, "m1");
    area<UndoCoordinator>(*model).undoLastEdit();
    EXPECT_EQ(pattern().tracks[0].sampleID, 2) << "the swap is one step";
}

TEST_F(MelodyEditsTest, RemovingTheOnlyTrackLeavesNothingSelected) {
    const std::string track = oneTrack({note("a", 60, 0, 1)});
    state().setSelectedNotes({"a"});
    edits().removeMelodyTrack(track);
    EXPECT_TRUE(pattern().tracks.empty());
    EXPECT_EQ(state().session().selectedTrack, std::nullopt);
    EXPECT_TRUE(state().selectedNotes().empty());
    // With no track left the result is a null pointer, so callers have to check it before use.
    EXPECT_EQ(edits().currentMelodyTrack(), nullptr);
}

TEST_F(MelodyEditsTest, SelectingATrackShowsItAndClearsTheNotesEvenWhenShownAlready) {
    edits().addToMelody({1, 2});
    const std::string first = pattern().tracks[0].id;
    const std::string second = pattern().tracks[1].id;
    // addToMelody has already recorded a step, so the count is compared with this baseline, not
    // with zero.
    const auto steps = undoNames().size();
    // The second track is shown after the adding. The three rounds therefore cover a change of
    // track, a choice of the track already shown, and a change back.
    for (const std::string& id : {first, first, second}) {
        SCOPED_TRACE(id);
        state().setSelectedNotes({"n"});
        int told = 0;
        // Reading session() in the first function subscribes to it, and the second counts the
        // notices. The named local keeps the observation alive while the track is selected.
        const Observation seen = Observation::track([&] { (void)state().session(); }, [&] { ++told; });
        edits().selectMelodyTrack(id);
        EXPECT_EQ(state().session().selectedTrack, id);
        EXPECT_EQ(edits().currentMelodyTrack()->id, id);
        EXPECT_TRUE(state().selectedNotes().empty());
        EXPECT_EQ(told, 1) << "an in-place change tells its readers";
    }
    EXPECT_EQ(undoNames().size(), steps) << "choosing a tab is no edit";
}

TEST_F(MelodyEditsTest, TheSoundsNameTellsATrimFromAnEdit) {
    edits().addToMelody({2});
    // This is a copy, so changing its sample id further down leaves the melody itself untouched.
    MelodyTrack track = pattern().tracks[0];
    struct Case {
        std::optional<SampleTrim> trim;
        std::string name;
    };
    // The sample lasts 2.0 seconds, so bounds of 0.0003 and 1.9996 count as its full length and
    // the name says "edited". A start of 0.1 is a real cut and says "trimmed", as does a third
    // value of 0.2 even with the full bounds.
    const std::vector<Case> cases{{std::nullopt, "m2"},
                                  {SampleTrim(0.0003, 1.9996, 0), "m2 · edited"},
                                  {SampleTrim(0.1, 1.9996, 0), "m2 · trimmed"},
                                  {SampleTrim(0.0003, 1.9996, 0.2), "m2 · trimmed"}};
    for (const Case& c : cases) {
        area<EditorState>(*model).setTrim(c.trim, 2);
        EXPECT_EQ(edits().melodySampleName(track), c.name);
    }
    // An id that the table does not hold and a track with no id at all are separate cases with
    // their own texts.
    track.sampleID = 99;
    EXPECT_EQ(edits().melodySampleName(track), "Missing sample");
    track.sampleID.reset();
    EXPECT_EQ(edits().melodySampleName(track), "No sound yet");
}

TEST_F(MelodyEditsTest, OpeningWhileTheWorkbenchChoosesABounceTargetFails) {
    // The open drawer and the phase together block the panel. Closing the drawer is enough to lift
    // the block, although the phase stays as it was.
    effects->drawerOpen = true;
    effects->phase = EffectsControls::Activity::choosingBounceTarget;
    EXPECT_FALSE(edits().openMelody());
    EXPECT_FALSE(state().isOpen());
    // A refused opening must not store the open flag either; the flag is written once the panel
    // really opens.
    EXPECT_FALSE(preferences->contains(MelodyState::openKey));
    effects->drawerOpen = false;
    EXPECT_TRUE(edits().openMelody());
    EXPECT_EQ(preferences->boolValue(MelodyState::openKey), true);
}

}  // namespace
}  // namespace velk
