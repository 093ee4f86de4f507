// `velkdev pack` and `velkdev training-export` end to end over a library made
// here: the report they print, or the error sentence with exit status 1.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "../VelkdevRun.hpp"

namespace velk::packcommand {
namespace {

namespace fs = std::filesystem;
using test::RiffBuilder;
using test::WavFormat;

// Gives each test its own library with one usable sample, one whose file is missing, and a
// collection holding both. The constructor body builds it after the members below are set up, so
// the folder exists and the environment variable is set by then.
class VelkdevPack : public ::testing::Test {
protected:
    VelkdevPack() {
        // The pack is written into an existing folder; the error case in the first test shows that
        // a missing one is refused.
        fs::create_directories(dir / "packs");
        // 441 frames at 44100 Hz last 0.01 seconds, the duration stored in the sample's row below.
        test::writeFile(dir / "music" / "kick.wav",
                        RiffBuilder::wav(WavFormat::pcm(16, 1, 44100), RiffBuilder::pcm16(std::vector<std::int16_t>(441, 7))));
        // Local to the constructor, so the store is closed before a test starts velkdev on the
        // same file.
        LibraryStore store(dir / "library.sqlite");
        auto& db = store.writeConnection();
        db.run("INSERT INTO roots(path) VALUES(?)", {(dir / "music").string()});
        // The kick has a category and an embedding, which makes it the one row of the training
        // export. No mark of a manual choice is stored with it, so it counts as automatic.
        db.run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, duration, model_version, "
               "embedding, category) VALUES(1, 1, 'kick.wav', 'kick', 'wav', 1, 0, 'ok', 0.01, "
               "'laion-clap-htsat-v2', ?, 'Kick')",
               {VectorCodec::encodeFloat16(std::vector<float>{0.5f, 0.25f})});
        // This sample has no file on disk, which gives the pack its one skip. It also has no
        // category or embedding, and none of the training export's counts include it.
        db.run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status) "
               "VALUES(2, 1, 'gone.wav', 'gone', 'wav', 1, 0, 'ok')");
        // The first collection in a fresh library gets id 1, the value the tests pass to
        // --collection.
        store.collections().createCollection("Drums", std::vector<std::int64_t>{1, 2}, std::nullopt);
    }

    // Must stay above the next member, whose initializer uses it: members are set up in the order
    // they are declared.
    test::TempDir dir;
    // Points at a folder that is not created here, and the velkdev processes started by the tests
    // inherit the setting.
    test::ScopedEnv noModels{"TESSMERE_MODELS_DIR", (dir / "models").c_str()};
};

}  // namespace

TEST_F(VelkdevPack, PrintsThePacksReportOrTheErrorSentence) {
    // The values after --format are two formats followed by the destination, which comes last.
    const auto run = test::runProgram(VELKDEV_PROGRAM, {"pack", "--library", dir.path().string(), "--collection", "1",
                                                        "--format", "original", "flac-16-source",
                                                        (dir / "packs").string()});
    ASSERT_EQ(run.status, 0);
    // The raw text is compared, so key order, spacing and the final newline all count. One sample
    // in two formats makes two files, and the missing file is reported once with a null format
    // instead of once for each format.
    EXPECT_EQ(run.text,
              nlohmann::ordered_json({{"url", (dir / "packs" / "Drums").string()},
                                      {"sampleCount", 1},
                                      {"fileCount", 2},
                                      {"formats", {{{"id", "original"}, {"count", 1}}, {{"id", "flac-16-source"}, {"count", 1}}}},
                                      {"heldBack", 0},
                                      {"coverIncluded", false},
                                      {"descriptionIncluded", false},
                                      {"skips", {{{"name", "gone"}, {"reason", "the file is not found"}, {"format", nullptr}}}},
                                      {"emptySubCollections", nlohmann::ordered_json::array()}})
                      .dump() +
                  "\n");
    // The folder carries the format's readable title, not the id given on the command line.
    EXPECT_TRUE(fs::exists(dir / "packs" / "Drums" / "FLAC 16-bit (source rate)" / "kick.flac"));

    const auto missing = test::runVelkdev({"pack", "--library", dir.path().string(), "--collection", "1", "--format",
                                           "original", (dir / "nowhere").string()});
    EXPECT_NE(missing.status, 0);
    ASSERT_EQ(missing.lines.size(), 1u);
    EXPECT_EQ(missing.lines[0]["error"],
              "The pack could not be written: that folder no longer exists. Nothing in your library was changed.");
}

TEST_F(VelkdevPack, TrainingExportPrintsItsSummaryOrTheErrorSentence) {
    // Set before velkdev starts so that it inherits the zone. The folder name uses local time
    // without the offset: 09:15 at +01:00 is 08:15 in UTC, hence the ending 0815.
    test::ScopedEnv zone("TZ", "UTC0");
    const auto run = test::runProgram(VELKDEV_PROGRAM, {"training-export", "--library", dir.path().string(),
                                                        (dir / "packs").string(), "--date", "2025-03-04T09:15:00+01:00"});
    ASSERT_EQ(run.status, 0);
    // The rows are the sum of manual and automatic ones, here 0 and 1.
    EXPECT_EQ(run.text,
              nlohmann::ordered_json({{"folder", (dir / "packs" / "velk-training-export-2025-03-04-0815").string()},
                                      {"rows", 1},
                                      {"manual", 0},
                                      {"automatic", 1},
                                      {"skippedUncategorized", 0},
                                      {"skippedFieldRecordings", 0},
                                      {"skippedAutomatic", 0}})
                      .dump() +
                  "\n");

    // The parent "nowhere" is missing too, so the export folder cannot be made and the system's
    // own reason ends the sentence. The error is reported even though --manual-only would leave no
    // rows from this library.
    const auto missing = test::runVelkdev(
        {"training-export", "--library", dir.path().string(), (dir / "nowhere" / "deeper").string(), "--manual-only"});
    EXPECT_NE(missing.status, 0);
    ASSERT_EQ(missing.lines.size(), 1u);
    EXPECT_EQ(missing.lines[0]["error"], "Could not create the export folder: No such file or directory");
}

}  // namespace velk::packcommand
