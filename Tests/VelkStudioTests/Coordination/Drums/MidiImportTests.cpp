// MIDI files into the melody and the drums with a scripted chooser: the
// remembered checkbox, sounds kept by position, the tempo lines and their
// undo, the newest import winning, and the files that cannot be read.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../ModelFixture.hpp"
#include "../ModelLibrary.hpp"
#include "TestSupport/MidiBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/Project/ProjectSettings.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Drums/MidiImportCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace velk {
namespace {

using test::MidiBuilder;
using test::MidiTrackBuilder;
using test::TempDir;

// `tracks` tracks of one note each (a quarter note from the start), at
// `bpm` when given.
std::string song(int tracks, std::optional<double> bpm) {
    // The 96 is the number of ticks in a quarter note, which is why the note that ends at tick 96
    // below is one quarter long.
    MidiBuilder file(1, 96);
    for (int i = 0; i < tracks; ++i) {
        MidiTrackBuilder track;
        // MIDI stores a tempo as microseconds per quarter note, so 120 BPM becomes 500000. For
        // 97.5 the cast cuts 615384.6 down to 615384, which reads back as slightly more than 97.5;
        // the tempo test expects exactly 97.5, so the import has to round.
        if (i == 0 && bpm) track.tempo(0, static_cast<std::uint32_t>(60'000'000.0 / *bpm));
        // Parts differ in name and pitch: part 1 plays note 60, part 2 plays 61.
        track.name(0, "Part " + std::to_string(i + 1)).on(0, 0, 60 + i, 100).off(96, 0, 60 + i).end();
        file.track(track);
    }
    return file.bytes();
}

// The path under /music points to no file made here. These tests use the records as library
// entries, for track sounds and the selection, and never write the audio itself.
SampleRecord importSample(std::int64_t id) {
    SampleRecord made{};
    made.id = id;
    made.rootID = 1;
    made.rootPath = "/music";
    made.relPath = "i" + std::to_string(id) + ".wav";
    made.name = "i" + std::to_string(id);
    made.ext = "wav";
    made.status = SampleStatus::ok;
    made.duration = 1;
    return made;
}

class MidiImportTest : public test::ModelFixture {
protected:
    void SetUp() override {
        AppModelOptions options;
        options.preferences = preferences;
        options.player = player;
        options.effects = effects;
        options.drumMachine = drums;
        // The recording platform stands in for the file chooser: it returns the scripted answers
        // and keeps what each panel was asked to show.
        options.platform = platform;
        options.dataFolder = files.path();
        model = makeAppModel(queue, options);
        std::vector<SampleRecord> records;
        for (std::int64_t id = 1; id <= 4; ++id) records.push_back(importSample(id));
        // Fills the library with samples 1 to 4, which the melody tracks and the selection below
        // refer to.
        area<LibraryDataCoordinator>(*model).modifySampleByID([&](SampleTable& table) { table = SampleTable(records); });
    }

    std::filesystem::path write(const std::string& name, const std::string& bytes) {
        // Writing under the same name replaces the earlier file. The tempo cases rely on this,
        // since they use song.mid for each tempo in turn.
        FileBytes::writeAtomically(files / name, bytes);
        return files / name;
    }
    MidiImportCoordinator& import() { return area<MidiImportCoordinator>(*model); }
    // Runs the queue until the import has applied or failed.
    void settle() { ASSERT_TRUE(test::pumpUntil(queue, [&] { return !import().isImporting(); })); }
    const MelodyPattern& melody() { return area<MelodyState>(*model).pattern(); }
    std::optional<std::string> error() { return area<MessagesCoordinator>(*model).errorMessage(); }
    std::string status() { return area<MessagesCoordinator>(*model).statusMessage(); }
    std::optional<double> tempo() { return area<PlaybackCoordinator>(*model).project().bpm; }

    // Declared before the model, so the folder that also serves as its data folder is removed only
    // after the model is gone.
    TempDir files{"midi"};
    std::shared_ptr<RecordingAppPlatform> platform = std::make_shared<RecordingAppPlatform>();
    std::shared_ptr<AppModel> model;
};

TEST_F(MidiImportTest, TheCheckboxStartsOnAndIsRememberedPerTargetOnlyWhenAFileIsChosen) {
    const auto file = write("song.mid", song(1, std::nullopt));
    // One answer for each of the four choosers, in order: cancelled, a file with the box cleared,
    // then cancelled for the melody and for the drums. Only the second one leads to an import.
    platform->midiAnswers = {std::nullopt, MidiFileChoice{file, false}, std::nullopt, std::nullopt};
    import().chooseMidiFile(false);  // cancelled
    EXPECT_FALSE(preferences->contains(MidiImportCoordinator::melodyTempoKey));
    import().chooseMidiFile(false);
    // The import finishes through the queue, so its result is read only after this. A failed
    // assertion inside `settle` leaves that helper alone, and the test itself runs on.
    settle();
    import().chooseMidiFile(false);
    import().chooseMidiFile(true);
    ASSERT_EQ(platform->midiPanels.size(), 4u);
    // Panel 0 shows the default. Panel 2 shows the cleared box that came with the chosen file, and
    // panel 3 is still checked because the drums have a key of their own.
    EXPECT_TRUE(platform->midiPanels[0].checked);
    EXPECT_FALSE(platform->midiPanels[2].checked);
    EXPECT_TRUE(platform->midiPanels[3].checked) << "the drums remember their own";
    EXPECT_EQ(platform->midiPanels[0].prompt, "Open");
    EXPECT_EQ(platform->midiPanels[0].message, MidiImportCoordinator::melodyMessage);
    EXPECT_EQ(platform->midiPanels[3].message, MidiImportCoordinator::drumMessage);
    EXPECT_EQ(platform->midiPanels[0].checkboxTitle, "Also set the project tempo to the tempo in the file");
    EXPECT_EQ(melody().tracks.size(), 1u);
    // The drum chooser was opened but cancelled, so nothing was stored for it.
    EXPECT_FALSE(preferences->contains(MidiImportCoordinator::drumTempoKey));
}

TEST_F(MidiImportTest, TheMenuBarOpensBothChoosersAndAddsTheSelectionToTheMelody) {
    const auto menus = makeAppModelMenus(*model);
    // Checked before this test selects a sample, so adding to the melody is offered without
    // waiting for a selection.
    for (const char* command : {"openMidi", "openDrumMidi", "addToMelody"}) EXPECT_TRUE(menus->canPerform(command));
    menus->perform("openMidi", "");
    menus->perform("openDrumMidi", "");
    ASSERT_EQ(platform->midiPanels.size(), 2u);
    EXPECT_EQ(platform->midiPanels[0].message, MidiImportCoordinator::melodyMessage);
    EXPECT_EQ(platform->midiPanels[1].message, MidiImportCoordinator::drumMessage);
    // The command carries no sample of its own and takes the selected one, so the selection has to
    // come first.
    area<SelectionState>(*model).select(3);
    menus->perform("addToMelody", "");
    ASSERT_EQ(melody().tracks.size(), 1u);
    EXPECT_EQ(melody().tracks[0].sampleID, 3);
}

TEST_F(MidiImportTest, AMelodyKeepsItsSoundsByPositionAndItsLength) {
    MelodyPattern three;
    // Samples 1, 2 and 3 get the root notes 51, 52 and 53, so a track that took over the wrong
    // sound or root would show.
    for (std::int64_t id = 1; id <= 3; ++id) three.addTrack(id, "t", 50 + id);
    three.bars = 8;
    area<MelodyState>(*model).setPattern(three);
    import().importMidi(write("song.mid", song(2, std::nullopt)), false, false);
    settle();
    // Two parts meet three tracks: the first two positions keep their sample and root note and
    // receive the file's notes, and the third track goes away. The length stays at 8 bars though
    // the file holds a single quarter note.
    ASSERT_EQ(melody().tracks.size(), 2u);
    EXPECT_EQ(melody().bars, 8);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(melody().tracks[i].sampleID, three.tracks[i].sampleID);
        EXPECT_EQ(melody().tracks[i].rootNote, three.tracks[i].rootNote);
        EXPECT_EQ(melody().tracks[i].notes.size(), 1u);
    }
    EXPECT_EQ(area<MelodyState>(*model).session().selectedTrack, melody().tracks[0].id);
    EXPECT_TRUE(area<MelodyState>(*model).isOpen());
}

TEST_F(MidiImportTest, TheTempoLineNamesTheTempoAndUndoBringsTheOldOneBack) {
    struct Case {
        std::optional<double> bpm;
        std::string line;
    };
    // A whole tempo is written without decimals, and 97.5 keeps its one. A file without a tempo
    // gets a line of its own, so that the checked box does not seem to have been ignored.
    const std::vector<Case> cases{{120, "Project tempo set to 120 BPM from song.mid"},
                                  {97.5, "Project tempo set to 97.5 BPM from song.mid"},
                                  {std::nullopt, "song.mid names no tempo, so the project tempo is unchanged"}};
    for (const bool drumsTarget : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line);
            // Changes a copy of the current project so that its other settings stay. The 90
            // differs from both tempos in the files, so a change and its undo can both be seen.
            ProjectSettings project = area<PlaybackCoordinator>(*model).project();
            project.bpm = 90;
            area<PlaybackCoordinator>(*model).setProject(project);
            import().importMidi(write("song.mid", song(1, c.bpm)), true, drumsTarget);
            settle();
            EXPECT_EQ(status(), c.line);
            EXPECT_EQ(tempo(), c.bpm.value_or(90));
            // A single undo takes back the import together with its tempo. In the case without a
            // tempo it must leave the 90 alone.
            area<UndoCoordinator>(*model).undoLastEdit();
            EXPECT_EQ(tempo(), 90);
        }
    }
}

TEST_F(MidiImportTest, ADrumImportStopsTheEngineAndStartsAfresh) {
    // Puts the drums in the middle of things, with a playing step, a preset and a later bar on
    // show, so that each reset below has something to clear.
    area<PlaybackStore>(*model).setTransport(SequencerTransport::playing(5, std::nullopt));
    area<DrumState>(*model).updateSession([](DrumSession& s) { s.document.presetID = "four-on-the-floor"; });
    area<DrumState>(*model).setPattern(DrumPattern({}, 0, 4));
    // Bars count from 0, so this shows the fourth. The pattern is set before it because it has to
    // have that bar.
    area<DrumState>(*model).showBar(3);
    import().importMidi(write("beat.mid", song(2, std::nullopt)), false, true);
    settle();
    // The first call must be the stop, so that the engine is not still playing the old pattern
    // when the new one arrives.
    EXPECT_EQ(drums->calls.front(), "stop");
    EXPECT_EQ(area<DrumState>(*model).bar(), 0);
    // The imported tracks no longer match the preset, so its id is dropped.
    EXPECT_EQ(area<DrumState>(*model).session().document.presetID, std::nullopt);
    EXPECT_EQ(area<PlaybackStore>(*model).transport().drumStep(), std::nullopt);
    EXPECT_EQ(area<DrumState>(*model).pattern().tracks.size(), 2u);
    EXPECT_TRUE(area<DrumState>(*model).isOpen());
    EXPECT_EQ(area<UndoCoordinator>(*model).undoList().undoable().back().name, "Open Drum MIDI File");
}

// The queue is not run between the two calls, so the first import is still pending when the second
// begins.
TEST_F(MidiImportTest, OnlyTheNewestOfTwoImportsApplies) {
    import().importMidi(write("first.mid", song(3, std::nullopt)), false, false);
    import().importMidi(write("second.mid", song(1, std::nullopt)), false, false);
    settle();
    // Gives a late result of the first import the chance to arrive. If it were applied, there
    // would be three tracks, or a second undo step.
    queue.runPending();
    EXPECT_EQ(melody().tracks.size(), 1u);
    EXPECT_EQ(area<UndoCoordinator>(*model).undoList().undoable().size(), 1u);
}

TEST_F(MidiImportTest, FilesThatCannotBeReadChangeNothingAndSayWhy) {
    struct Case {
        std::string name;
        std::string bytes;
        std::string message;
    };
    std::string big = song(1, std::nullopt);
    // Padding a good file with zeros to 33 MiB keeps its beginning readable, so the size is what
    // the message has to name.
    big.resize(33 * 1024 * 1024, '\0');
    // The cases fail at different stages: by size, by content, by the kind of time, for lack of
    // notes and for lack of a file. In frames.mid the top bit of the time division is set, which
    // in the MIDI format means frames instead of ticks per beat. The song.mid here is well formed
    // but has no tracks.
    const std::vector<Case> cases{
        {"big.mid", big, "Could not open big.mid. This MIDI file is too large to open here. The file was not changed."},
        {"notes.mid", "shopping list",
         "Could not open notes.mid. This is not a MIDI file Tessmere can read. The file was not changed."},
        {"frames.mid", MidiBuilder(0, 0xE728).track(MidiTrackBuilder().on(0, 0, 60, 100).end()).bytes(),
         "Could not open frames.mid. This MIDI file keeps time in frames rather than beats, which Tessmere cannot "
         "place on a grid. The file was not changed."},
        {"song.mid", MidiBuilder(1, 96).bytes(), "song.mid has no notes."},
        // The system's reasons come in plain words, inside the one sentence.
        {"gone.mid", "", "Could not open gone.mid. It is no longer there. The file was not changed."}};
    for (const bool drumsTarget : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // The missing file is never written; only its path is handed to the import.
            const bool onDisk = c.name != "gone.mid";
            import().importMidi(onDisk ? write(c.name, c.bytes) : files / c.name, true, drumsTarget);
            settle();
            // The error is not cleared between cases. That is enough here because each message
            // names its own file, so one left from the case before cannot match.
            EXPECT_EQ(error(), c.message);
            // The model is shared by both targets and the five files, so a change that slipped
            // through in one case would also fail those after it.
            EXPECT_TRUE(melody().tracks.empty());
            EXPECT_TRUE(area<DrumState>(*model).pattern().tracks.empty());
            EXPECT_TRUE(area<UndoCoordinator>(*model).undoList().undoable().empty());
        }
    }
}

}  // namespace
}  // namespace velk
