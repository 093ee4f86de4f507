// `velkdev sequencer-docs` end to end: the documents of a data folder, the
// settings copies of an older version moved in, and its errors.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>

#include "TestSupport/TempDir.hpp"
#include "../VelkdevRun.hpp"
#include "VelkCore/Features/Music/SavedSounds/SequencerDocuments.hpp"
#include "VelkCore/Storage/Documents/DocumentStore.hpp"
#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {
namespace {

using nlohmann::json;
using test::runVelkdev;

// Runs the sequencer-docs command four times against one data folder that starts with a melody
// document, beside a settings file that holds a drum pattern and its preset. The first run only
// looks, the second moves the drum copy into its own document, and the third finds nothing left to
// move. The runs depend on this order because each sees what the one before left on disk. The last
// run names a folder that does not exist and must answer with one error.
TEST(VelkdevSequencerDocs, SummarisesTheDocumentsAndMovesSettingsCopiesIn) {
    test::TempDir dir;
    const auto data = dir.path() / "data";
    std::filesystem::create_directories(data);
    const auto settings = dir.path() / "preferences.json";
    MelodyPattern melody({}, 2);
    melody.addTrack(3, "Keys", 60);
    // The notes start together at different pitches, and both count in the summary.
    melody.addNote(melody.tracks[0].id, 60, 0, 1, 1);
    melody.addNote(melody.tracks[0].id, 64, 0, 1, 1);
    {
        // The block ends this object's life before the command opens the same settings file.
        JSONFilePreferences defaults(settings);
        DrumPattern drums({}, 0.25, 4);
        drums.addTrack(5, "Kick", "Kick");
        defaults.set("drum.pattern", drums.toJson());
        defaults.set("drum.preset", std::string("house"));
    }
    DocumentStore<MelodyDocument>::save(MelodyDocument{melody}, data / "melody.json");

    const auto looked = runVelkdev({"sequencer-docs", "--data", data.string()});
    ASSERT_EQ(looked.status, 0);
    // Without --preferences the drum copy in the settings is not seen, so drums is null while the
    // melody document is summarised.
    EXPECT_EQ(looked.lines.at(0), json::parse(R"({"drums":null,"melody":{"bars":2,"tracks":1,"notes":2},
                                                  "migrated":{"drums":false,"melody":false}})"));

    const auto moved = runVelkdev({"sequencer-docs", "--data", data.string(), "--preferences", settings.string(),
                                   "--migrate"});
    ASSERT_EQ(moved.status, 0);
    // The pattern and the preset are separate settings, and both end up in the one drum document.
    // The settings hold no melody copy, so melody reports no move.
    EXPECT_EQ(moved.lines.at(0), json::parse(R"({"drums":{"presetID":"house","bars":4,"swing":0.25,"tracks":1},
                                                 "melody":{"bars":2,"tracks":1,"notes":2},
                                                 "migrated":{"drums":true,"melody":false}})"));
    EXPECT_TRUE(std::filesystem::exists(data / "drums.json"));
    // The file is read afresh to show that the moved copy is gone from disk, which is why the next
    // run reports no move.
    EXPECT_FALSE(JSONFilePreferences(settings).contains("drum.pattern"));

    const auto again = runVelkdev({"sequencer-docs", "--data", data.string(), "--preferences", settings.string(),
                                   "--migrate"});
    EXPECT_EQ(again.lines.at(0)["migrated"], json::parse(R"({"drums":false,"melody":false})"));

    const auto missing = runVelkdev({"sequencer-docs", "--data", (dir.path() / "none").string()});
    EXPECT_NE(missing.status, 0);
    ASSERT_EQ(missing.lines.size(), 1u);
    EXPECT_TRUE(missing.lines[0]["error"].is_string());
}

}  // namespace
}  // namespace velk
