// `velkdev species-occurrences` and `velkdev species-jobs` end to end, over a
// library made here and a detector label list of our own.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibrarySpecies.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "../VelkdevRun.hpp"

namespace velk {
namespace {

// Builds a small library directly through the store and then reads it back through velkdev, so
// what the commands print can be traced to the rows written here. The constructor writes a label
// list, three recordings and the species windows of the first one, and the store is closed before
// a test starts its command. The tests then cover the merged occurrences, the recordings still to
// be heard and the errors for bad arguments.
class VelkdevSpeciesStoreTest : public ::testing::Test {
protected:
    VelkdevSpeciesStoreTest()
        : models_("TESSMERE_MODELS_DIR", (dir_ / "models").c_str()),
          guard_("TESSMERE_LAUNCH_GUARD_DIR", (dir_ / "guard").c_str()) {
        std::filesystem::create_directories(dir_ / "models");
        std::filesystem::create_directories(dir_ / "library");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement. "Unlisted one", saved below, is left out of the list, and its kind is
        // therefore null in the output.
        std::ofstream(dir_ / "models" / "species_labels.txt")
            << "Turdus merula\tEurasian Blackbird\tAves\tPasseriformes\nBufo bufo\tCommon Toad\tAmphibia\tAnura\n";
        LibraryStore store(dir_ / "library" / "library.sqlite");
        SQLiteDB& db = store.writeConnection();
        // The samples below refer to this root by its id, and its path becomes the front of the
        // paths that the jobs report.
        db.run("INSERT INTO roots(id, path) VALUES(1, '/field')");
        // Recordings 1 and 2 last 600 s and recording 3 only 10 s, which is what sets it apart in
        // the jobs test.
        for (int id = 1; id <= 3; ++id)
            db.run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, duration, status) "
                   "VALUES(?, 1, ?, ?, 'wav', 1, 0, ?, 'ok')",
                   {id, "walk" + std::to_string(id) + ".wav", "walk" + std::to_string(id), id == 3 ? 10.0 : 600.0});
        // Only recording 1 gets results. The windows 0-3 and 3-6 touch and share a species, and
        // the confidences lie on both sides of the default minimum.
        store.species().saveSpecies(1,
                                     {{0, 3, "Turdus merula", "Eurasian Blackbird", 0.9f},
                                      {3, 6, "Turdus merula", "Eurasian Blackbird", 0.95f},
                                      {20, 23, "Unlisted one", "Stranger", 0.85f},
                                      {30, 33, "Bufo bufo", "Common Toad", 0.7f}},
                                     std::nullopt);
    }

    std::string library() const { return (dir_ / "library").string(); }

    test::TempDir dir_{"species-store"};
    test::ScopedEnv models_;
    test::ScopedEnv guard_;
};

TEST_F(VelkdevSpeciesStoreTest, OccurrencesPerIDWithKindsFromTheLabelList) {
    const auto ran = test::runVelkdev({"species-occurrences", "--library", library(), "1", "2"});
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 2u);
    // The text can be compared whole because nlohmann::json sorts its keys. The touching windows
    // become one span from 0 to 6 whose best window is the 0.95 one, and the toad at 0.7 falls
    // below the default minimum while 0.85 passes. A float 0.95f merely widened to double would
    // print as 0.949999988079071 and fail here.
    EXPECT_EQ(ran.lines[0].dump(),
              R"({"id":1,"occurrences":[)"
              R"({"best":{"confidence":0.95,"end":6.0,"start":3.0},"common":"Eurasian Blackbird","kind":"bird",)"
              R"("scientific":"Turdus merula","spans":[[0.0,6.0]],"windows":2},)"
              R"({"best":{"confidence":0.85,"end":23.0,"start":20.0},"common":"Stranger","kind":null,)"
              R"("scientific":"Unlisted one","spans":[[20.0,23.0]],"windows":1}]})");
    // A recording without saved species gets an empty list, not an error.
    EXPECT_EQ(ran.lines[1].dump(), R"({"id":2,"occurrences":[]})");

    // A minimum of 0.5 lets in the toad at 0.7, which comes last both by time and by confidence.
    const auto lower = test::runVelkdev({"species-occurrences", "--library", library(), "--minimum", "0.5", "1"});
    ASSERT_EQ(lower.lines.size(), 1u);
    ASSERT_EQ(lower.lines[0]["occurrences"].size(), 3u);
    EXPECT_EQ(lower.lines[0]["occurrences"][2]["kind"], "frog");
}

TEST_F(VelkdevSpeciesStoreTest, JobsListTheRecordingsStillToHear) {
    const auto ran = test::runVelkdev({"species-jobs", "--library", library()});
    EXPECT_EQ(ran.status, 0);
    ASSERT_EQ(ran.lines.size(), 1u);
    // Recording 1 already has saved results and recording 3 is too short at 10 s, so only
    // recording 2 is left.
    EXPECT_EQ(ran.lines[0].dump(), R"({"jobs":[{"duration":600.0,"id":2,"name":"walk2","path":"/field/walk2.wav"}]})");
}

TEST_F(VelkdevSpeciesStoreTest, MistakesPrintAnErrorAndFail) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } cases[] = {
        {{"species-jobs", "--library", (dir_ / "nowhere").string()}, "No library at "},
        {{"species-occurrences", "--library", library(), "one"}, "Not a whole number: one"},
        {{"species-occurrences", "1"}, "--library is required."},
        {{"species-occurrences", "--library", library(), "--minimum", "high", "1"}, "Not a number: high"},
    };
    for (const auto& c : cases) {
        const auto ran = test::runVelkdev(c.arguments);
        EXPECT_NE(ran.status, 0) << c.arguments[0];
        ASSERT_EQ(ran.lines.size(), 1u) << c.arguments[0];
        // `rfind` with position 0 can match only at the very start, so this is a prefix test. The
        // first message goes on after the expected words.
        EXPECT_EQ(ran.lines[0]["error"].get<std::string>().rfind(c.error, 0), 0u) << ran.lines[0].dump();
    }
}

}  // namespace
}  // namespace velk
