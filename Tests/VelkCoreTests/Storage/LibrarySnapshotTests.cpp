/*
 * Builds library snapshots from a small real database and checks the rows, folder tree, places,
 * trims and search text that come out. The fixture fills one store with two library roots and one
 * transient root, and build() turns it into a snapshot with or without the transient root's
 * samples. Further tests make single side reads fail, build from an empty library, and step
 * through the generation counter that merges overlapping snapshot requests. The expected numbers
 * depend on the sample ids and counts set in the fixture's constructor, so a change there must be
 * carried into the tests.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "SeedRows.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySnapshotReads.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

using namespace velk;
using namespace velk::test;

namespace {

class SnapshotFixture : public ::testing::Test {
protected:
    // Declared before the store: members are destroyed in reverse order, so the library is closed
    // before its directory object goes.
    TempDir dir{"snapshot"};
    std::unique_ptr<LibraryStore> store;
    // The library's own roots, in the order the folder tree is expected in. The transient root is
    // left out.
    std::vector<RootRecord> roots;

    SnapshotFixture() {
        std::filesystem::create_directories(dir / "Pack");
        // A plain file where a root folder is expected: the path exists, yet the root has to count
        // as unavailable.
        writeFile(dir / "file-root", "x");
        store = std::make_unique<LibraryStore>(dir / "library.sqlite");
        auto& db = store->writeConnection();
        const auto pack = rootWithoutVolume(*store, (dir / "Pack").native());
        const auto file = rootWithoutVolume(*store, (dir / "file-root").native());
        const auto drive = rootWithoutVolume(*store, (dir / "Drive").native());
        // The transient mark is what sets samples 10 and 11 apart from the library's samples 1 to
        // 4.
        db.run("UPDATE roots SET transient = 1 WHERE id = ?", {drive});
        insertSamples(db, pack, 1, 3);
        insertSamples(db, file, 4, 1);
        insertSamples(db, drive, 10, 2);
        db.run("UPDATE samples SET rel_path = 'Loops/' || rel_path WHERE id = 2");
        // One place in the library and one on the drive, so a count of 1 shows that the drive's
        // was left out.
        db.run("UPDATE samples SET latitude = 48.5, longitude = 2.25 WHERE id IN (1, 10)");
        db.run("INSERT INTO sample_trims(sample_id, start_seconds, end_seconds, gain_db) VALUES(?, ?, ?, ?)",
               {1, 0.5, 1.5, 30.0});
        // The literal is split because a hex escape takes in the hex digits that follow it, and
        // the C of Crackle is one.
        db.run("INSERT INTO file_meta(sample_id, title, keywords) VALUES(?, ?, ?)",
               {3, "Dusty Groove", "Vinyl\x1F" "Crackle"});
        roots = {{.id = pack, .path = (dir / "Pack").native()}, {.id = file, .path = (dir / "file-root").native()}};
    }

    LibrarySnapshot build(bool drives) {
        // The 7 comes back as metadataRevision(), which shows that the number is passed through.
        return LibrarySnapshot::build(*store, roots, drives, LibrarySortChoice{}, 7);
    }
};

}  // namespace

TEST_F(SnapshotFixture, LibraryAloneAndWithDrives) {
    const auto alone = build(false);
    EXPECT_TRUE(alone.usbSamples.empty());
    EXPECT_EQ(alone.table.count(), 4);
    EXPECT_EQ(alone.libraryRows.population(), 4);
    EXPECT_EQ(alone.unavailableRootIDs, (std::unordered_set<std::int64_t>{roots[1].id}));
    EXPECT_FLOAT_EQ(alone.trims.at(1).edit.gainDB, 12);  // clamped on read
    EXPECT_EQ(alone.trims.at(1).end, 1.5);
    EXPECT_EQ(alone.locations.size(), 1u);  // the drive's place is not the library's
    EXPECT_EQ(alone.locatedRows.population(), 1);
    EXPECT_TRUE(alone.deviceValues.empty());
    EXPECT_EQ(alone.columns.metadataRevision(), 7);
    EXPECT_EQ(alone.columns.rowsWithText("crackle").population(), 1);
    ASSERT_EQ(alone.folderTree.size(), 2u);
    // Samples 1 to 3. Number 2 lies in Loops/, so a root's count takes in its subfolders.
    EXPECT_EQ(alone.folderTree[0].count, 3);
    EXPECT_NE(FolderNode::find(std::to_string(roots[0].id) + "|Loops/", alone.folderTree), nullptr);
    EXPECT_TRUE(alone.folderTree[1].isUnavailable);
    EXPECT_EQ(alone.counts, LibraryCounts::build(alone.table, alone.columns));

    const auto withDrives = build(true);
    EXPECT_EQ(withDrives.usbSamples.size(), 2u);
    EXPECT_EQ(withDrives.table.count(), 6);
    EXPECT_EQ(withDrives.columns.libraryCount(), 4);
    // Row 4 is the first of the drive's samples: they follow the library's rows 0 to 3 and stay
    // out of libraryRows.
    EXPECT_FALSE(withDrives.libraryRows[4]);
    // Sorting a copy leaves the chosen order out of the comparison and checks that each row
    // appears exactly once.
    auto order = withDrives.order;
    std::sort(order.begin(), order.end());
    EXPECT_EQ(order, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5}));
}

TEST_F(SnapshotFixture, AFailedSideReadFailsTheBuild) {
    const auto connection = store->readDB();
    // One source is replaced per round and the others stay real, so the error can only come from
    // the one named by the number.
    for (int failing = 0; failing < 4; ++failing) {
        auto sources = LibrarySnapshotSources::of(*store);
        const auto unreadable = [] { return DBError::sql("no such table"); };
        if (failing == 0) sources.trims = [&](SQLiteDB*) -> SampleTrims { throw unreadable(); };
        if (failing == 1) sources.deviceValues = [&](SQLiteDB*) -> SampleDeviceValues { throw unreadable(); };
        if (failing == 2) sources.locations = [&](SQLiteDB*) -> SampleLocations { throw unreadable(); };
        if (failing == 3) {
            sources.fileMetadataSearchText = [&](SQLiteDB*) -> LibraryColumns::Metadata { throw unreadable(); };
        }
        EXPECT_THROW(LibrarySnapshot::build(connection.get(), sources, roots, false, {}, 0), DBError) << failing;
    }
    // An unreadable table fails the reporting form; the plain form gives an empty map.
    store->writeConnection().exec("DROP TABLE sample_trims");
    EXPECT_THROW(store->snapshotReads().trimsReportingError(), DBError);
    EXPECT_TRUE(store->snapshotReads().trims().empty());
    // The build has to fail here too; otherwise a missing table would look like a library without
    // trims.
    EXPECT_THROW(build(false), DBError);
}

TEST_F(SnapshotFixture, FileMetadataSearchTextIsLowerCasedWithSpaces) {
    // The comparison is exact: the 0x1F between the two keywords has become a space, and the
    // spaces around the words count too, although only the title and keywords were set.
    EXPECT_EQ(store->fileMeta().fileMetadataSearchText().at(3), "dusty groove  vinyl crackle      ");
}

TEST(LibrarySnapshot, EmptyLibraryGivesTheRootsAlone) {
    TempDir dir{"empty-snapshot"};
    LibraryStore store(dir / "library.sqlite");
    EXPECT_TRUE(store.snapshotReads().trimsReportingError().empty());  // an empty table is no error
    // This root has no row in the database. The tree is built from the list handed in, and the
    // folder's name is the last part of its path.
    const std::vector<RootRecord> roots{{.id = 5, .path = (dir / "gone").native()}};
    const auto snapshot = LibrarySnapshot::build(store, roots, true, LibrarySortChoice{}, 0);
    EXPECT_EQ(snapshot.table.count(), 0);
    EXPECT_EQ(snapshot.libraryRows.count, 0);
    EXPECT_TRUE(snapshot.order.empty());
    ASSERT_EQ(snapshot.folderTree.size(), 1u);
    EXPECT_EQ(snapshot.folderTree[0].name, "gone");
    EXPECT_TRUE(snapshot.folderTree[0].isUnavailable);
}

TEST(LibrarySnapshotRequests, GenerationsCoalesce) {
    using Acceptance = LibrarySnapshotRequests::Acceptance;
    LibrarySnapshotRequests requests;
    EXPECT_EQ(requests.request(), 1);
    EXPECT_TRUE(requests.isCurrent(1));
    // Generation 1 is still running, so this request and the next start nothing and only move the
    // wanted generation on to 3.
    EXPECT_EQ(requests.request(), std::nullopt);
    EXPECT_EQ(requests.request(), std::nullopt);
    EXPECT_EQ(requests.accept(1, 0, 0), Acceptance::superseded);
    // Generation 2 is skipped: one further run answers both requests that came in meanwhile.
    EXPECT_EQ(requests.finish(), 3);
    EXPECT_EQ(requests.accept(3, 0, 0), Acceptance::apply);
    // The generation is current, but the last two numbers differ now, so the result asks for a new
    // run instead of being applied.
    EXPECT_EQ(requests.accept(3, 0, 1), Acceptance::restart);
    EXPECT_EQ(requests.request(), std::nullopt);
    // The request just before made 4 the wanted generation, so the same call that gave apply
    // earlier is now superseded.
    EXPECT_EQ(requests.accept(3, 0, 0), Acceptance::superseded);
    EXPECT_EQ(requests.finish(), 4);
    // Nothing was asked for since 4 began, so this finish ends the running state.
    EXPECT_EQ(requests.finish(), std::nullopt);
    EXPECT_FALSE(requests.isRunning());
}
