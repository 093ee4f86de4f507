// `velkdev squid` and `velkdev device-values` end to end, on files and a
// library made here.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "../VelkdevRun.hpp"

namespace velk::squidcommand {
namespace {

using nlohmann::json;

// Writes device settings into a WAV file and reads them back, then stores settings per sample and
// device in a library database and lists them. Both commands print what is held after the change
// and not what was asked for, so the tests can see values being fixed, limited or dropped. The
// file and the library are made anew in a temporary folder for each test.
TEST(VelkdevSquid, ReadsAndWritesPrintWhatTheFileHolds) {
    test::TempDir dir;
    const auto wav = dir / "Kick.wav";
    // The 200 zero bytes are 100 samples of 16-bit mono sound, a valid WAV with no settings in it.
    test::writeFile(wav, test::RiffBuilder::wav(test::WavFormat::pcm(16, 1, 44100), std::string(200, '\0')));
    test::writeFile(dir / "note.txt", "text");

    const auto none = test::runVelkdev({"squid", "read", wav.string()});
    ASSERT_EQ(none.lines.size(), 1u);
    // A file without settings is a normal reading, not an error. The keys stay in the output and
    // hold null.
    EXPECT_EQ(none.lines[0], json::parse(R"({"file":")" + wav.string() +
                                         R"(","reading":"noSettings","version":null,"hasPitch":null,)"
                                         R"("values":null,"message":null})"));

    const auto written =
        test::runVelkdev({"squid", "write", wav.string(), "--values", R"({"speed":70,"level":40})", "--channel", "7"});
    EXPECT_EQ(written.status, 0);
    ASSERT_EQ(written.lines.size(), 1u);
    EXPECT_EQ(written.lines[0]["reading"], "settings");
    EXPECT_EQ(written.lines[0]["version"], 119);
    EXPECT_EQ(written.lines[0]["hasPitch"], true);
    EXPECT_EQ(written.lines[0]["values"]["level"], 40);
    EXPECT_EQ(written.lines[0]["values"]["speed"], 50);  // fixed on channel 7
    // Only two values were passed, yet the full set of 14 is printed, so the rest are filled in by
    // the command.
    EXPECT_EQ(written.lines[0]["values"].size(), 14u);

    // The text file exists and can be read, so the refusal is about its format.
    const auto refused = test::runVelkdev({"squid", "write", (dir / "note.txt").string(), "--values", R"({"level":4})"});
    EXPECT_NE(refused.status, 0);
    ASSERT_EQ(refused.lines.size(), 1u);
    EXPECT_EQ(refused.lines[0], json::parse(R"({"error":"The file is not a WAV file the Squid can take settings in."})"));
}

TEST(VelkdevDeviceValues, StoresEachSetAndListsThemAll) {
    test::TempDir dir;
    {
        // The inner block closes the store before the command opens the same database.
        LibraryStore store(dir / "library.sqlite");
        auto& db = store.writeConnection();
        // The samples below point at root 1, which is the id the first row of a new table gets.
        db.run("INSERT INTO roots(path) VALUES('/music')");
        for (int id = 1; id <= 3; ++id)
            db.run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime) VALUES(?, 1, ?, ?, 'wav', 1, 0)",
                   {id, "s" + std::to_string(id) + ".wav", "s" + std::to_string(id)});
    }
    // Each set option is sample id, device and JSON, parted by colons. The colons inside the JSON
    // belong to the third part.
    const auto ran = test::runVelkdev({"device-values", "--library", dir.path().string(), "--set",
                                       R"(3:alm-squid-salmple:{"level":40,"grain":2})", "--set",
                                       R"(1:alm-squid-salmple:{"reverse":1})", "--set", R"(9:alm-squid-salmple:{"level":5})",
                                       "--set", R"(1:other:{"level":500})"});
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    // Three things change on the way in: grain is dropped, level 500 is cut to 99, and sample 9 is
    // left out since the library holds only samples 1 to 3.
    EXPECT_EQ(ran.lines[0], json::parse(R"({"values":{"1":{"alm-squid-salmple":{"reverse":1},"other":{"level":99}},)"
                                        R"("3":{"alm-squid-salmple":{"level":40}}}})"));

    // An empty object clears the values of that device. Once both devices of sample 1 are cleared,
    // the sample is gone from the list, while sample 3 is untouched.
    const auto cleared = test::runVelkdev({"device-values", "--library", dir.path().string(), "--set",
                                           "1:alm-squid-salmple:{}", "--set", "1:other:{}"});
    EXPECT_EQ(cleared.lines.at(0), json::parse(R"({"values":{"3":{"alm-squid-salmple":{"level":40}}}})"));

    // The device part is left out here, which the command must report as an error.
    const auto bad = test::runVelkdev({"device-values", "--library", dir.path().string(), "--set", "3:{\"level\":4}"});
    EXPECT_NE(bad.status, 0);
    EXPECT_TRUE(bad.lines.at(0).contains("error"));
}

}  // namespace
}  // namespace velk::squidcommand
