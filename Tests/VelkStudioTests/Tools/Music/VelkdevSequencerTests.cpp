// velkdev sequencer end to end: a script of drum edits, undo and project
// setters on a small library, and the refusal of an unknown operation.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>
#include <vector>

#include "TestSupport/MidiBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

using nlohmann::json;

class VelkdevSequencerTest : public testing::Test {
protected:
    void SetUp() override { addStandInFiles(dir.path(), {"kick.wav", "snare.wav", "hat.wav"}); }

    test::VelkdevRun run(const json& script) {
        const auto file = dir.path() / "script.json";
        // The stream is a temporary, destroyed at the end of this statement, so the script is
        // flushed and closed before the command reads it.
        std::ofstream(file) << script.dump();
        return test::runVelkdev({"sequencer", "--library", dir.path().string(), file.string()});
    }

    test::TempDir dir{"velkdev-sequencer"};
};

// The script is one continuous session, so an operation added in the middle shifts the line
// numbers that the checks below use.
TEST_F(VelkdevSequencerTest, AScriptPrintsTheSequencerAfterEveryOperation) {
    const auto ran = run(json::array({
        {{"op", "addToDrums"}, {"ids", {3, 1}}},
        {{"op", "addToDrums"}, {"ids", {2}}, {"at", 1}},
        {{"op", "toggleDrumStep"}, {"track", 0}, {"step", 63}},
        {{"op", "beginGesture"}, {"name", "Change Track Volume"}},
        {{"op", "setDrumVolume"}, {"track", 0}, {"volume", 0.5}},
        {{"op", "setDrumVolume"}, {"track", 0}, {"volume", 0.25}},
        {{"op", "endGesture"}},
        {{"op", "undo"}},
        {{"op", "redo"}},
        {{"op", "setProjectBPM"}, {"bpm", -5}},
        {{"op", "wait"}, {"seconds", 0.5}},
    }));
    ASSERT_EQ(ran.status, 0);
    // Eleven operations give eleven lines; the check has to stop the test before the lines are
    // indexed.
    ASSERT_EQ(ran.lines.size(), 11u);
    const json& first = ran.lines[0];
    EXPECT_EQ(first["op"], "addToDrums");
    ASSERT_EQ(first["drums"]["tracks"].size(), 2u);
    // The tracks follow the order in which the ids were given, not their numeric order. Inserting
    // sample 2 at index 1 then makes the order 3, 2, 1.
    EXPECT_EQ(first["drums"]["tracks"][0]["sampleID"], 3);
    EXPECT_EQ(first["undo"], json::array({"Add Drum Tracks"}));
    EXPECT_EQ(first["open"]["drums"], true);
    // The first push made the engine: volume and tempo, then the pattern.
    EXPECT_EQ(first["engine"][1], "setTempo 120");
    EXPECT_EQ(ran.lines[1]["drums"]["tracks"][1]["sampleID"], 2);
    // Step 63 lies outside the one bar pattern. The run carries on, and the track keeps its 16
    // steps.
    EXPECT_EQ(ran.lines[2]["drums"]["tracks"][0]["steps"].get<std::string>().size(), 16u);

    // The two volume changes between beginGesture and endGesture share one name in the undo list,
    // and one undo moves them to the redo list as one entry.
    EXPECT_EQ(ran.lines[6]["undo"].back(), "Change Track Volume");
    EXPECT_EQ(ran.lines[6]["drums"]["tracks"][0]["volume"], 0.25);
    EXPECT_EQ(ran.lines[7]["redo"], json::array({"Change Track Volume"}));
    EXPECT_NE(ran.lines[7]["drums"]["tracks"][0]["volume"], 0.25);
    EXPECT_EQ(ran.lines[8]["drums"]["tracks"][0]["volume"], 0.25);
    // A negative tempo is not kept, so the project's tempo reads as null.
    EXPECT_EQ(ran.lines[9]["tempo"], nullptr);
    // Waiting sends nothing to the engine, so its list for this line is empty.
    EXPECT_TRUE(ran.lines[10]["engine"].empty());
}

TEST_F(VelkdevSequencerTest, MelodyEditsMidiImportAndTheDocumentsOnDisk) {
    const auto song = dir.path() / "song.mid";
    // Two tracks with one note each in a format 1 file, the format that holds several tracks; the
    // import turns them into two drum tracks.
    FileBytes::writeAtomically(
        song, test::MidiBuilder(1, 96)
                  .track(test::MidiTrackBuilder().tempo(0, 500000).on(0, 0, 60, 100).off(96, 0, 60).end())
                  .track(test::MidiTrackBuilder().on(0, 0, 64, 100).off(96, 0, 64).end())
                  .bytes());
    const auto ran = run(json::array({
        {{"op", "addToMelody"}, {"ids", {1}}},
        {{"op", "addMelodyNoteAfterLast"}},
        {{"op", "wait"}, {"seconds", 0.5}},
        {{"op", "importMidi"}, {"file", song.string()}, {"target", "drums"}, {"setTempo", true}},
        {{"op", "flush"}},
    }));
    ASSERT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 5u);
    EXPECT_EQ(ran.lines[0]["melody"]["tracks"].size(), 1u);
    // Nothing is on disk straight after the edit. Saving comes later: the melody document is there
    // after the half second wait.
    EXPECT_EQ(ran.lines[0]["files"], (json{{"drums", nullptr}, {"melody", nullptr}}));
    EXPECT_EQ(ran.lines[1]["melody"]["tracks"][0]["notes"].size(), 1u);
    // Adding a note also plays it. Track ids are made during the run, so the expected text takes
    // the id from the same line.
    EXPECT_EQ(ran.lines[1]["engine"].back(), "audition " + ran.lines[1]["melody"]["tracks"][0]["id"].get<std::string>() + " 60");
    EXPECT_EQ(ran.lines[2]["files"]["melody"], (json{{"tracks", 1}}));
    EXPECT_EQ(ran.lines[3]["drums"]["tracks"].size(), 2u);
    EXPECT_EQ(ran.lines[3]["status"], "Project tempo set to 120 BPM from song.mid");
    EXPECT_EQ(ran.lines[3]["undo"].back(), "Open Drum MIDI File");
    // No wait follows the import, so it is flush that must have written the drum document by this
    // point.
    EXPECT_EQ(ran.lines[4]["files"]["drums"], (json{{"tracks", 2}, {"presetID", nullptr}}));
    EXPECT_EQ(ran.lines[4]["saveProblem"], nullptr);
}

// The script is valid JSON and only the operation's name is wrong. The answer is one line with the
// error and no sequencer state.
TEST_F(VelkdevSequencerTest, AnUnknownOperationIsRefused) {
    const auto ran = run(json::array({{{"op", "dance"}}}));
    EXPECT_NE(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    EXPECT_EQ(ran.lines[0], (json{{"error", "Unknown operation dance."}}));
}

}  // namespace
}  // namespace velk
