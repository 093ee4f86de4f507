/*
 * Moves a whole root or one folder below it through store->relocation(), with real directories on
 * disk and sample and joined-file rows inserted by SQL. A whole root keeps its row and gets a new
 * path, while a sub-folder becomes a root of its own and its samples' paths are shortened. A
 * refused move raises RelocationProblem with a Case, a database failure raises DBError, and after
 * either one the tests compare roots and placements with what was there before.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "StoreTestSupport.hpp"
#include "VelkCore/Features/Library/Relocation/FolderRelocation.hpp"
#include "VelkCore/Features/Library/Relocation/RelocationRecords.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRelocation.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/SampleNames.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velk::test {
namespace {

using Case = RelocationProblem::Case;

// The fixture's root lives at vol/Samples on volume UUID-A; its rows are
// written directly, so the folder itself stays empty unless a test fills it.
class RelocationStoreTest : public StoreFixture {
protected:
    // A root of 0 stands for the fixture's root. The fingerprint is "fp-" plus the relative path,
    // so a test can work out which fingerprint finds which row.
    std::int64_t addRow(const std::string& rel, std::int64_t root = 0) {
        db().run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime, fingerprint, status) "
                 "VALUES(?, ?, ?, 'wav', 1, 0, ?, 'ok')",
                 {root ? root : rootID, rel, SampleNames::baseName(rel), "fp-" + rel});
        return db().lastInsertRowID();
    }
    // Writes the joined file and one part of it. The move has to change the path in both tables,
    // and joinedPaths() reads it from the parts.
    void recordJoined(const std::string& path) {
        db().run("INSERT INTO joined_files(path, fingerprint, verified) VALUES(?, 'd', 1)", {path});
        db().run("INSERT INTO joined_parts(joined_path, ordinal, source_path, name, source_start, start_frame, "
                 "end_frame) VALUES(?, 0, 'src.wav', 'src', 0, 0, 10)",
                 {path});
    }
    // Leaves volume_id unset, so the folder can be judged by its path alone and not by whether a
    // drive is connected.
    std::int64_t rootWithoutVolume(const std::string& path) {
        db().run("INSERT INTO roots(path) VALUES(?)", {path});
        return db().lastInsertRowID();
    }
    std::string folder(const std::string& name) {
        std::filesystem::create_directories(volume / name);
        return (volume / name).native();
    }
    // Relative path to (root id, sample id) of every sample row.
    std::map<std::string, std::pair<std::int64_t, std::int64_t>> placements() {
        // Keyed by relative path alone: the same path under two roots would leave one entry, so
        // tests that use this need distinct paths.
        std::map<std::string, std::pair<std::int64_t, std::int64_t>> out;
        db().forEach("SELECT rel_path, root_id, id FROM samples", [&](Row& row) {
            out[row.text(0)] = {row.int_(1), row.int_(2)};
        });
        return out;
    }
    std::vector<std::string> joinedPaths() {
        return db().query("SELECT joined_path FROM joined_parts ORDER BY joined_path",
                          [](Row& row) { return row.text(0); });
    }
    // Catches only RelocationProblem, so a DBError still fails the test as an exception. When
    // nothing is thrown the failure is recorded here, and the value returned is one that no test
    // in this file expects.
    template <class F>
    Case problemOf(F&& body) {
        try {
            body();
        } catch (const RelocationProblem& problem) {
            return problem.which();
        }
        ADD_FAILURE() << "no problem raised";
        return Case::storeFailure;
    }
};

TEST_F(RelocationStoreTest, AWholeRootKeepsItsIdAndSamplesAndJoinedFilesFollow) {
    const auto a = addRow("a.wav");
    const auto b = addRow("Sub/b.wav");
    recordJoined((rootPath / "J/joined.wav").native());
    recordJoined((volume / "SamplesX/other.wav").native());  // a sibling folder, not below the root
    const auto moved = folder("Moved");

    // The trailing slash is dropped from the stored path. The last number in the result is the
    // count passed in, not the joined files moved: here it is 2 although only one joined file
    // follows. The next test passes 1 while two samples move, and gets 1 back.
    const auto result = store->relocation().relocateRoot(rootID, moved + "/", 2, locator);
    EXPECT_EQ(result, (RelocationResult{rootID, rootID, "", "Samples", rootPath.native(), moved, 2, 2}));
    const auto root = store->rootFolders().root(rootID);
    EXPECT_EQ(root->path, moved);
    EXPECT_EQ(root->volumeID, "UUID-A");
    EXPECT_EQ(root->relativePath, "Moved");
    EXPECT_EQ(placements(), (std::map<std::string, std::pair<std::int64_t, std::int64_t>>{
                                {"a.wav", {rootID, a}}, {"Sub/b.wav", {rootID, b}}}));
    EXPECT_EQ(joinedPaths(), (std::vector<std::string>{moved + "/J/joined.wav",
                                                       (volume / "SamplesX/other.wav").native()}));
}

TEST_F(RelocationStoreTest, ASubFolderBecomesANewRootWithShortenedPaths) {
    const auto kick = addRow("Drums/Kicks/k1.wav");
    const auto snare = addRow("Drums/s.wav");
    const auto other = addRow("Drums2/x.wav");
    const auto bass = addRow("Bass/b.wav");
    recordJoined((rootPath / "Drums/j.wav").native());
    const auto moved = folder("NewDrums");

    // "Drums" is given without a slash and comes back as "Drums/". Matching on the slash keeps
    // Drums2/x.wav in the old root. Moved rows lose that prefix, so Drums/Kicks/k1.wav becomes
    // Kicks/k1.wav, and they keep their sample ids.
    const auto result = store->relocation().relocateFolder(rootID, "Drums", moved, 1, locator);
    const auto newRoot = result.rootID;
    EXPECT_NE(newRoot, rootID);
    EXPECT_EQ(result, (RelocationResult{rootID, newRoot, "Drums/", "Drums", (rootPath / "Drums").native(), moved,
                                        2, 1}));
    EXPECT_EQ(placements(), (std::map<std::string, std::pair<std::int64_t, std::int64_t>>{
                                {"Kicks/k1.wav", {newRoot, kick}},
                                {"s.wav", {newRoot, snare}},
                                {"Drums2/x.wav", {rootID, other}},
                                {"Bass/b.wav", {rootID, bass}}}));
    EXPECT_EQ(store->rootFolders().root(newRoot)->relativePath, "NewDrums");
    EXPECT_EQ(joinedPaths(), std::vector<std::string>{moved + "/j.wav"});
}

TEST_F(RelocationStoreTest, RefusalsChangeNothing) {
    addRow("Drums/k.wav");
    const auto elsewhere = folder("Elsewhere");
    writeFile(volume / "file.wav", "x");
    std::filesystem::create_directories(rootPath / "Inside");
    const auto before = placements();

    EXPECT_EQ(problemOf([&] { store->relocation().relocateRoot(rootID, rootPath.native(), 0, locator); }), Case::alreadyInLibrary);
    EXPECT_EQ(problemOf([&] { store->relocation().relocateRoot(rootID, (rootPath / "Inside").native(), 0, locator); }),
              Case::insideLibrary);
    EXPECT_EQ(problemOf([&] { store->relocation().relocateRoot(rootID, (volume / "file.wav").native(), 0, locator); }),
              Case::notAFolder);
    // A stored folder is missing when the root id is unknown, or when no sample row lies below the
    // prefix, as with "Bass/" here.
    EXPECT_EQ(problemOf([&] { store->relocation().relocateRoot(999, elsewhere, 0, locator); }), Case::storedFolderMissing);
    EXPECT_EQ(problemOf([&] { store->relocation().relocateFolder(rootID, "Bass/", elsewhere, 0, locator); }),
              Case::storedFolderMissing);
    EXPECT_EQ(problemOf([&] { store->relocation().relocateFolder(rootID, "Drums/", rootPath.native(), 0, locator); }),
              Case::alreadyInLibrary);

    const auto transient = store->rootFolders().addRoot(folder("Card"), true, locator).id;
    // A transient root cannot be moved at all: the target is a free folder, the same one used just
    // above, and the answer is still alreadyInLibrary.
    EXPECT_EQ(problemOf([&] { store->relocation().relocateRoot(transient, elsewhere, 0, locator); }), Case::alreadyInLibrary);
    // The transient root counts among the folders already in the library.
    EXPECT_EQ(problemOf([&] { store->relocation().relocateFolder(rootID, "Drums/", folder("Card/In"), 0, locator); }),
              Case::insideLibrary);

    EXPECT_EQ(placements(), before);
    // The transient root added above still exists, but roots() leaves it out, so one root is the
    // right count.
    EXPECT_EQ(store->rootFolders().roots().size(), 1u);
    EXPECT_EQ(store->rootFolders().root(rootID)->path, rootPath.native());
}

TEST_F(RelocationStoreTest, AnOldPlaceStillHoldingSoundsIsRefusedButOtherFilesAreNot) {
    addRow("Drums/k.wav");
    const auto moved = folder("Moved");
    // The row says Drums/k.wav but the file lies in Drums/Deep, so the old place is searched at
    // every depth for sounds, not just for the files the library knows. Moving the whole root
    // meets the same file and is refused too.
    writeFile(rootPath / "Drums/Deep/k.wav", "still here");
    EXPECT_EQ(problemOf([&] { store->relocation().relocateFolder(rootID, "Drums/", moved, 1, locator); }),
              Case::oldFolderStillHasSounds);
    EXPECT_EQ(problemOf([&] { store->relocation().relocateRoot(rootID, moved, 1, locator); }), Case::oldFolderStillHasSounds);

    std::filesystem::remove_all(rootPath / "Drums");
    // The old folder exists again but holds only a text file, which shows that its mere presence
    // does not block the move.
    writeFile(rootPath / "Drums/notes.txt", "only text");
    EXPECT_EQ(store->relocation().relocateFolder(rootID, "Drums/", moved, 1, locator).soundCount, 1);
}

TEST_F(RelocationStoreTest, TheWholeFileSystemIsRefusedEvenInALibraryOfOneRoot) {
    addRow("Drums/k.wav");
    ASSERT_EQ(store->rootFolders().roots().size(), 1u);
    // "/" contains the library's only root instead of lying inside it, and that counts as
    // alreadyInLibrary, not insideLibrary.
    EXPECT_EQ(problemOf([&] { store->relocation().relocateRoot(rootID, "/", 0, locator); }), Case::alreadyInLibrary);
    EXPECT_EQ(problemOf([&] { store->relocation().relocateFolder(rootID, "Drums/", "/", 0, locator); }), Case::alreadyInLibrary);
    EXPECT_EQ(store->rootFolders().root(rootID)->path, rootPath.native());
}

TEST_F(RelocationStoreTest, AFailureInsideTheTransactionChangesNothing) {
    const auto k = addRow("Drums/k.wav");
    // The trigger fires once per updated row, so without a joined file below Drums nothing would
    // fail and both moves would go through.
    recordJoined((rootPath / "Drums/j.wav").native());
    const auto moved = folder("Moved");
    db().exec("CREATE TEMP TRIGGER fail_move BEFORE UPDATE ON joined_files BEGIN SELECT RAISE(ABORT, 'injected'); END");

    // By the time joined_files is updated, a new root or rewritten sample paths may already be in
    // place. The checks below therefore cover roots, samples and joined paths, which must all be
    // undone together.
    EXPECT_THROW(store->relocation().relocateFolder(rootID, "Drums/", moved, 1, locator), DBError);
    EXPECT_THROW(store->relocation().relocateRoot(rootID, moved, 1, locator), DBError);
    EXPECT_EQ(store->rootFolders().roots().size(), 1u);
    EXPECT_EQ(store->rootFolders().root(rootID)->path, rootPath.native());
    EXPECT_EQ(placements(), (std::map<std::string, std::pair<std::int64_t, std::int64_t>>{{"Drums/k.wav", {rootID, k}}}));
    EXPECT_EQ(joinedPaths(), std::vector<std::string>{(rootPath / "Drums/j.wav").native()});
}

TEST_F(RelocationStoreTest, CountsUseThePrefixRange) {
    // "Drums.wav" and "Drums2/c.wav" are the near misses: '.' sorts just before '/' and '2' after
    // it, so neither falls among the texts that start with "Drums/". An empty folder means the
    // whole root.
    for (const char* rel : {"Drums/a.wav", "Drums/Kicks/b.wav", "Drums2/c.wav", "Drums.wav", "Bass/d.wav"}) addRow(rel);
    EXPECT_EQ(store->relocation().folderSampleCount(rootID, ""), 5);
    EXPECT_EQ(store->relocation().folderSampleCount(rootID, "Drums"), 2);
    EXPECT_EQ(store->relocation().folderSampleCount(rootID, "Drums/"), 2);
    EXPECT_EQ(store->relocation().folderSampleCount(rootID, "Drums/Kicks/"), 1);
    EXPECT_EQ(store->relocation().folderSampleCount(rootID + 1, ""), 0);
}

TEST_F(RelocationStoreTest, FingerprintsAreLookedUpFiveHundredAtATime) {
    std::vector<std::string> fingerprints;
    for (int i = 0; i < 1200; ++i) fingerprints.push_back("fp-" + std::to_string(i) + ".wav");
    const auto id = addRow("7.wav");
    // The two stored rows match in different batches, index 7 in the first and 1100 in the third,
    // so the results of separate queries must be joined.
    addRow("1100.wav");
    std::vector<std::size_t> boundCounts;
    // Counts the question marks in each lookup statement, one per bound fingerprint: 1200 are
    // split into 500, 500 and 200.
    db().setStatementObserver([&](std::string_view sql) {
        if (sql.find("WHERE fingerprint IN") != std::string_view::npos) {
            boundCounts.push_back(static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '?')));
        }
    });
    auto found = store->relocation().samplesByFingerprints(fingerprints);
    // The observer refers to a local vector and db() outlives this test body, so it is removed as
    // soon as the lookup is done.
    db().setStatementObserver({});
    EXPECT_EQ(boundCounts, (std::vector<std::size_t>{500, 500, 200}));
    std::sort(found.begin(), found.end(), [](const auto& x, const auto& y) { return x.sampleID < y.sampleID; });
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0], (StoredFingerprintMatch{id, rootID, "7.wav", "fp-7.wav"}));
    EXPECT_TRUE(store->relocation().samplesByFingerprints({}).empty());
}

TEST_F(RelocationStoreTest, MissingFoldersLeaveOutDisconnectedDrivesAndSortByName) {
    addRow("a.wav");
    addRow("b.wav");
    // Gone from a mounted volume: missing, with its count.
    std::filesystem::remove_all(rootPath);
    // On a drive that is not connected: away, not missing.
    db().run("INSERT INTO roots(path, volume_id, relative_path) VALUES('/media/card/Pack', 'UUID-GONE', 'Pack')");
    // Without a volume identity, and gone.
    const auto pack10 = rootWithoutVolume("/nowhere/Pack 10");
    // Added after "Pack 10" on purpose for the check: neither insertion order nor plain text
    // order, where "Pack 10" comes before "Pack 2", gives the expected list. The numbers in the
    // names have to be compared as numbers.
    const auto pack2 = rootWithoutVolume("/nowhere/Pack 2");
    // Present.
    rootWithoutVolume(folder("Here"));

    // Only three of the five roots are listed. The fixture's root reports its two sample rows, and
    // the two packs without samples are listed with 0 rather than left out.
    const auto missing = store->relocation().missingAddedFolders(locator);
    EXPECT_EQ(missing, (std::vector<MissingFolder>{{pack2, "Pack 2", "/nowhere/Pack 2", 0},
                                                   {pack10, "Pack 10", "/nowhere/Pack 10", 0},
                                                   {rootID, "Samples", rootPath.native(), 2}}));
}

}  // namespace
}  // namespace velk::test
