/*
 * Checks how files made by joining sounds are recorded, each with its digest and with parts that
 * point back to their sources. The fixture syncs two library samples so that they have ids, then
 * writes one joined file for the tests to record. Sources and outputs are passed together, and
 * each region names its source by position in the source list. The last test needs no database: it
 * matches sample records against a given set of joined paths for each root.
 */
#include <gtest/gtest.h>

#include "StoreTestSupport.hpp"
#include "VelkCore/Features/Music/Join/JoinExporter.hpp"
#include "VelkCore/Features/Music/Join/JoinedLibrary.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoins.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::StoreFixture;

class JoinedParts : public StoreFixture {
protected:
    // The two samples have to be on disk before sync, or idOf would have no rows to find. The
    // member joined is declared further down, yet its initialiser runs before this body, so
    // writeFile gets the finished path.
    JoinedParts() {
        write("kick.wav", "kick");
        write("snare.wav", "snare");
        sync();
        fs::create_directories(dir / "out");
        test::writeFile(joined, "joined audio");
    }

    // SQLite cannot bind a table name as a parameter, so it is pasted into the text: pass literals
    // only. COUNT(*) yields a row even for an empty table, which is why the result is dereferenced
    // directly.
    std::int64_t count(const char* table) { return *db().scalarInt(std::string("SELECT COUNT(*) FROM ") + table); }

    fs::path joined = dir / "out" / "Joined 01.wav";
};

TEST_F(JoinedParts, RecordsPartsWithTheirSourcesWhileTheyAreStillThere) {
    const std::vector<JoinSource> sources{
        JoinSource(rootPath / "kick.wav", std::nullopt, std::string("Kick"), idOf("kick.wav")),
        JoinSource(dir / "elsewhere.wav", std::nullopt, std::string("Outside")),  // not in the library
        // The snare's sample lies elsewhere now than when the join started.
        JoinSource(rootPath / "old" / "snare.wav", std::nullopt, std::string("Snare"), idOf("snare.wav")),
    };
    // A region holds the source's position, the start within that source, and the first and last
    // frame bounds in the joined file. {2, 5, 40, 50} thus takes the third source from 5 on and
    // becomes the Snare part with 5, 40, 50.
    const std::vector<JoinedOutput> outputs{{joined, {{0, 0, 0, 10}, {1, 0, 20, 30}, {2, 5, 40, 50}}}};
    store->joins().recordJoinedOutputs(outputs, sources);

    // An id is kept only when its sample still lies at the path the source names. The snare was
    // given an id but its path no longer matches, so the part keeps path and name and loses the
    // link.
    const std::vector<JoinedPart> expected{
        {idOf("kick.wav"), rootPath / "kick.wav", "Kick", 0, 0, 10},
        {std::nullopt, dir / "elsewhere.wav", "Outside", 0, 20, 30},
        {std::nullopt, rootPath / "old" / "snare.wav", "Snare", 5, 40, 50},
    };
    EXPECT_EQ(store->joins().joinedParts(joined), expected);
    EXPECT_EQ(store->joins().joinedParts(joined.native() + "/"), expected);  // a trailing "/" names the same file
    EXPECT_TRUE(store->joins().isJoinedFile(joined));
    EXPECT_EQ(db().query("SELECT fingerprint FROM joined_files", [](Row& row) { return row.text(0); }),
              std::vector<std::string>{FileHash::sha256(joined)});

    // A source deleted later keeps its part, without the link.
    db().run("DELETE FROM samples WHERE id = ?", {idOf("kick.wav")});
    EXPECT_EQ(store->joins().joinedParts(joined).front().sourceID, std::nullopt);
    EXPECT_TRUE(store->joins().joinedParts(dir / "out" / "other.wav").empty());
    EXPECT_FALSE(store->joins().isJoinedFile(dir / "out" / "other.wav"));
}

TEST_F(JoinedParts, AFileChangedBeforeItIsRecordedRecordsNothing) {
    const std::vector<JoinSource> sources{
        JoinSource(rootPath / "kick.wav", std::nullopt, std::nullopt, idOf("kick.wav"))};
    // Rewritten between its snapshot and the transaction: while the sources are looked up.
    db().setStatementObserver([&](std::string_view sql) {
        if (sql.find("JOIN roots") != std::string_view::npos) test::writeFile(joined, "someone else's audio");
    });
    try {
        store->joins().recordJoinedOutputs({{joined, {{0, 0, 0, 10}}}}, sources);
        ADD_FAILURE() << "recorded a file that changed";
    } catch (const JoinError& e) {
        EXPECT_STREQ(e.what(), "The joined file could not be verified. No source file was changed.");
    }
    // Removed before more statements run, as the callback would otherwise rewrite the joined file
    // again during the checks below.
    db().setStatementObserver({});
    EXPECT_EQ(count("joined_files"), 0);

    // A file that does not exist fails in the same way, even with no regions to record.
    EXPECT_THROW(store->joins().recordJoinedOutputs({{dir / "out" / "missing.wav", {}}}, sources), JoinError);
    EXPECT_EQ(count("joined_files"), 0);
}

TEST_F(JoinedParts, AllOutputsOrNone) {
    test::writeFile(dir / "out" / "Joined 02.wav", "second");
    const std::vector<JoinSource> sources{JoinSource(rootPath / "kick.wav")};
    // The second output refers to source 1 while the list holds only source 0. The first output is
    // valid, and must still leave no row behind.
    const std::vector<JoinedOutput> outputs{{joined, {{0, 0, 0, 10}}},
                                            {dir / "out" / "Joined 02.wav", {{1, 0, 0, 10}}}};
    try {
        store->joins().recordJoinedOutputs(outputs, sources);
        ADD_FAILURE() << "recorded a region without a source";
    } catch (const JoinError& e) {
        EXPECT_EQ(e.which(), JoinError::Case::invalidSettings);
    }
    EXPECT_EQ(count("joined_files"), 0);
    EXPECT_EQ(count("joined_parts"), 0);

    // A path recorded before fails the whole recording.
    store->joins().recordJoinedOutputs({outputs[0]}, sources);
    // The new file comes first and the already recorded one second, so a count that stays at 1
    // proves the first insert was rolled back.
    EXPECT_THROW(store->joins().recordJoinedOutputs({{dir / "out" / "Joined 02.wav", {}}, outputs[0]}, sources), DBError);
    EXPECT_EQ(count("joined_files"), 1);
}

// Callers vary only the id, root, relative path and joined mark. The root path is "/lib" even for
// root 2, so the search has to tell roots apart by id.
SampleRecord record(std::int64_t id, std::int64_t root, const std::string& rel, bool joined = false) {
    return SampleRecord{.id = id, .rootID = root, .rootPath = "/lib", .relPath = rel, .name = "s", .ext = "wav",
                        .duration = 1, .sampleRate = 44'100, .channels = 1, .size = 1, .mtime = 0,
                        .status = SampleStatus::ok, .useCount = 0, .cueCount = 0, .isJoined = joined};
}

TEST(JoinedLibrary, FindsUnmarkedJoinedFilesInRecordOrder) {
    const std::vector<SampleRecord> records{
        record(5, 1, "Joined 02.wav"), record(3, 1, "Joined 01.wav"), record(4, 1, "Joined 03.wav", true),
        record(6, 2, "Joined 01.wav"),  // a root without joined files
        record(7, 1, "kick.wav"),
    };
    // The result follows the records, 5 before 3, and is not sorted by id. Record 4 is in the set
    // but already marked, 6 has a matching name under a root the map lacks, and 7 is not in the
    // set.
    EXPECT_EQ(JoinedLibrary::joinedIDs(records, {{1, {"Joined 01.wav", "Joined 02.wav", "Joined 03.wav"}}}),
              (std::vector<std::int64_t>{5, 3}));
    EXPECT_TRUE(JoinedLibrary::joinedIDs(records, {}).empty());
}

}  // namespace
}  // namespace velk
