/*
 * Checks what happens when samples or whole folders are forgotten: the rows samples own in other
 * tables, the id counter kept in meta, the counts shown beforehand and the pages freed in the
 * file. The fixture opens a real store on a temporary file and works through its write connection,
 * where a statement observer shows how long id lists are cut into chunks. Removal leaves freed
 * pages on SQLite's free list; a separate call gives them back and must leave the file alone while
 * writes are stopped. Pruning decisions and message texts are tested on literal values, without a
 * database.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>
#include <vector>

#include "SchemaTestSupport.hpp"
#include "SeedRows.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRemoval.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/StoreSQL.hpp"
#include "VelkCore/Storage/Store/FolderRemovalSummary.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/SavedSoundPruning.hpp"

using namespace velk;

namespace {

// Opens a store with two added folders, so a test can forget the contents of one and check that
// the other keeps its rows. The temporary folder is declared before the store: it must exist when
// the store opens its file, and it is destroyed after the store has closed it.
class Removal : public ::testing::Test {
protected:
    Removal() : store(std::make_unique<LibraryStore>(dir / "library.sqlite", Schema::steps(test::noVolumes()))) {
        root = test::rootWithoutVolume(*store, "/music/Samples");
        other = test::rootWithoutVolume(*store, "/music/Other");
    }
    SQLiteDB& db() { return store->writeConnection(); }
    std::int64_t count(const std::string& sql, const std::vector<SQLValue>& values = {}) {
        return test::countOf(db(), sql, values);
    }
    // Placeholder counts of the observed statements that start with `prefix`.
    std::vector<std::size_t> observe(const std::string& prefix, const std::function<void()>& body) {
        std::vector<std::size_t> seen;
        db().setStatementObserver([&](std::string_view sql) {
            if (sql.starts_with(prefix)) seen.push_back(static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '?')));
        });
        body();
        // The observer refers to the local list, so it has to come off before this function
        // returns. Later statements on the same connection would otherwise write to a vector that
        // is gone.
        db().setStatementObserver({});
        return seen;
    }
    // The second argument is a count, not an end: range(501, 2) gives 501 and 502.
    static std::vector<std::int64_t> range(std::int64_t first, std::int64_t n) {
        std::vector<std::int64_t> ids(static_cast<std::size_t>(n));
        std::iota(ids.begin(), ids.end(), first);
        return ids;
    }

    test::TempDir dir;
    std::unique_ptr<LibraryStore> store;
    std::int64_t root = 0, other = 0;
};

}  // namespace

TEST(SavedSoundPruning, Decisions) {
    auto inLibrary = [](std::int64_t id) { return id == 5; };
    auto existing = [](SampleIDSet rows) {
        return [rows](const SampleIDSet& candidates) {
            SampleIDSet out;
            for (auto id : candidates) {
                if (rows.contains(id)) out.insert(id);
            }
            return out;
        };
    };
    // Saved id 5 is in the library and stays. Id 7 has no row, so it lands in the first list. Id 0
    // has no row either, but it is also the id passed last, and that one is left out of the
    // result.
    EXPECT_EQ(SavedSoundPruning::match({0, 5, 7}, inLibrary, existing({}), 0), (SavedSoundReconciliation{{7}, {}, {}}));
    // Id 4 has a row although the library does not hold it, so it goes to the second list rather
    // than the first. The repeated 4 is listed once.
    EXPECT_EQ(SavedSoundPruning::match({3, 4, 4}, inLibrary, existing({4}), std::nullopt),
              (SavedSoundReconciliation{{3}, {4}, {}}));

    // Starting with 99 tells a lookup called with an empty set apart from a lookup that never ran:
    // only a call can empty it.
    SampleIDSet asked{99};
    auto recorded = SavedSoundPruning::match({}, inLibrary, [&](const SampleIDSet& c) {
        asked = c;
        return SampleIDSet{};
    }, 0);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(recorded, SavedSoundReconciliation{});

    // A lookup that throws must not look like one that found no rows, or saved ids 3 and 7 would
    // count as gone. The exception stops here, its text goes into the result and both lists stay
    // empty.
    auto failed = SavedSoundPruning::match({3, 7}, inLibrary, [](const SampleIDSet&) -> SampleIDSet {
        throw std::runtime_error("SQL error: disk I/O error");
    }, 0);
    EXPECT_TRUE(failed.failed());
    EXPECT_EQ(failed, (SavedSoundReconciliation{{}, {}, "SQL error: disk I/O error"}));

    // Without a set of existing rows nothing is known to be gone, so nothing is removed. With a
    // set, 3 has a row, 5 is in the library and 0 is the id passed last, which leaves 7.
    EXPECT_TRUE(SavedSoundPruning::removed({3, 7}, inLibrary, std::nullopt, 0).empty());
    EXPECT_EQ(SavedSoundPruning::removed({0, 3, 5, 7}, inLibrary, SampleIDSet{3}, 0), SampleIDSet{7});
}

TEST_F(Removal, ExistingIDsAreAskedNineHundredAtATime) {
    test::insertSamples(db(), root, 1, 2000);
    auto ids = range(1, 1801);
    std::vector<std::int64_t> withRepeats = ids;
    // Repeats are dropped before the list is cut. The 1805 entries hold 1802 different ids, which
    // makes 900 + 900 + 2; with the repeats the last statement would have 5 placeholders.
    withRepeats.insert(withRepeats.end(), {5, 5, 1801, 99999});
    SampleIDSet found;
    auto statements = observe("SELECT id FROM samples WHERE id IN", [&] { found = store->samples().existingSampleIDs(withRepeats); });
    EXPECT_EQ(statements, (std::vector<std::size_t>{900, 900, 2}));  // 1801 and 99999 in the last
    EXPECT_EQ(found.size(), 1801u);
    EXPECT_FALSE(found.contains(99999));
    // An empty list must not reach SQLite at all: no SELECT is observed, not even one with an
    // empty IN list.
    EXPECT_TRUE(observe("SELECT", [&] { EXPECT_TRUE(store->samples().existingSampleIDs({}).empty()); }).empty());
}

TEST_F(Removal, ChunksOfFiveHundred) {
    EXPECT_TRUE(StoreSQL::chunkedIDs({}).empty());
    // Ids 1 to 500 and 501 to 1000 fill two chunks and 1001 is left alone in a third. No ids give
    // no chunks, not one empty chunk.
    auto chunks = StoreSQL::chunkedIDs(range(1, 1001));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].size(), 500u);
    EXPECT_EQ(chunks[1].front(), 501);
    EXPECT_EQ(chunks[2], std::vector<std::int64_t>{1001});
}

TEST_F(Removal, ForgettingSamplesClearsEveryOwnedTableInOneTransaction) {
    test::insertSamples(db(), root, 1, 1001);
    test::insertSamples(db(), other, 2001, 3);
    // The ids sit on the edges of the 500-id chunks: 1 and 500 in the first, 501 in the second,
    // 1001 in the last. Id 2001 belongs to the other folder and has to keep its rows.
    for (std::int64_t id : {1, 500, 501, 1001, 2001}) {
        for (const char* table : StoreSQL::sampleOwnedTables) test::insertRow(db(), table, {{"sample_id", id}});
    }
    auto ownedRows = [&](std::int64_t sample) {
        std::int64_t total = 0;
        for (const char* table : StoreSQL::sampleOwnedTables) {
            total += count(std::string("SELECT COUNT(*) FROM ") + table + " WHERE sample_id = ?", {sample});
        }
        return total;
    };
    // The sample got one row in each table of sampleOwnedTables, so 17 is the length of that list.
    // Adding a table to it changes this number here and below.
    ASSERT_EQ(ownedRows(1001), 17);

    auto ids = range(1, 1001);
    ids.push_back(5000);  // no row: counts nothing

    // A failure in the last chunk undoes the first two.
    db().exec("CREATE TEMP TRIGGER refuse BEFORE DELETE ON samples WHEN OLD.id = 1001 "
              "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(store->removal().forgetSamples(ids), DBError);
    // All 1001 + 3 samples are back, including those whose chunks had already been deleted when
    // the trigger fired. The id counter must be undone with them, so meta still has no value.
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples"), 1004);
    EXPECT_EQ(ownedRows(1), 17);
    EXPECT_EQ(store->meta("next_sample_id"), std::nullopt);
    db().exec("DROP TRIGGER refuse");

    std::int64_t deleted = 0;
    auto statements = observe("DELETE FROM samples", [&] { deleted = store->removal().forgetSamples(ids); });
    // The placeholders count ids asked for, 1002 with the unknown 5000, while the return value
    // counts rows that were really deleted, 1001.
    EXPECT_EQ(statements, (std::vector<std::size_t>{500, 500, 2}));
    EXPECT_EQ(deleted, 1001);
    for (std::int64_t id : {1, 500, 501, 1001}) EXPECT_EQ(ownedRows(id), 0) << id;
    EXPECT_EQ(ownedRows(2001), 17);
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples"), 3);

    // Forgotten ids are never handed out again.
    EXPECT_EQ(store->meta("next_sample_id"), "2004");
    // Removing the last three samples leaves the table empty, so the highest row no longer tells
    // which ids were used. The next id is still 2004 because the counter in meta remembers it.
    EXPECT_EQ(store->removal().forgetSamples({2001, 2002, 2003}), 3);
    EXPECT_EQ(store->rootFolders().nextSampleID(), 2004);
    EXPECT_EQ(store->removal().forgetSamples({}), 0);
}

TEST_F(Removal, SummariesCountUserDataOncePerSample) {
    test::insertSamples(db(), root, 1, 4);
    test::insertSamples(db(), other, 10, 2);
    db().run("UPDATE samples SET favorite = 1 WHERE id IN (1, 2, 10)");
    for (std::int64_t tag : {1, 2, 3}) {
        std::string name = "t";
        name += std::to_string(tag);
        test::insertRow(db(), "tags", {{"id", tag}, {"name", name}, {"key", name}});
        test::insertRow(db(), "sample_tags", {{"sample_id", 1}, {"tag_id", tag}});  // three tags, one sample
    }
    for (std::int64_t collection : {1, 2}) test::insertRow(db(), "collection_items", {{"sample_id", 2}, {"collection_id", collection}});
    for (int i = 0; i < 3; ++i) test::insertRow(db(), "cue_points", {{"sample_id", 3}});
    test::insertRow(db(), "cue_points", {{"sample_id", 10}});

    // The numbers are samples, favorites, tagged samples, samples in collections and cue points.
    // Sample 1 has three tags and counts once, and sample 2 is in two collections and counts once.
    // Cue points are counted one by one, so the three on sample 3 give 3.
    EXPECT_EQ(store->removal().removalSummary(root), (FolderRemovalSummary{4, 2, 1, 1, 3}));
    EXPECT_EQ(store->removal().removalSummary(other), (FolderRemovalSummary{2, 1, 0, 0, 1}));
    // A selection may span folders and name ids without a row. 777 adds nothing, favorites 1 and
    // 10 give 2, and cue points are three from sample 3 plus one from sample 10. The vector type
    // is written out because a bare {777} could also be read as a single folder id.
    EXPECT_EQ(store->removal().removalSummary(std::vector<std::int64_t>{1, 3, 10, 777}), (FolderRemovalSummary{3, 2, 1, 0, 4}));
    EXPECT_EQ(store->removal().removalSummary(std::vector<std::int64_t>{}), FolderRemovalSummary{});
    EXPECT_EQ(store->removal().removalSummary(std::vector<std::int64_t>{777}), FolderRemovalSummary{});
    EXPECT_FALSE((FolderRemovalSummary{5, 0, 0, 0, 0}).hasUserData());
    EXPECT_TRUE((FolderRemovalSummary{5, 0, 0, 0, 1}).hasUserData());

    // A library that cannot be read gives nothing.
    db().exec("DROP TABLE cue_points");
    // The empty optional keeps a failed read apart from a summary of zeros, which would claim that
    // nothing is lost.
    EXPECT_EQ(store->removal().removalSummary(root), std::nullopt);
    EXPECT_EQ(store->removal().removalSummary(std::vector<std::int64_t>{1}), std::nullopt);
}

TEST_F(Removal, FolderIsForgottenByRootAndPagesAreGivenBack) {
    test::insertSamples(db(), root, 1, 3000);
    test::insertSamples(db(), other, 5001, 2);
    // Each row gets 600 characters of random hex, about 1.8 million in all, so that deleting the
    // folder empties whole pages and the free list cannot stay at 0.
    db().run("UPDATE samples SET error = hex(randomblob(300)) WHERE root_id = ?", {root});
    store->rootFolders().removeRoot(root);
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples"), 2);
    EXPECT_GT(count("PRAGMA freelist_count"), 0);
    // Forgetting the folder only moves its pages to the free list. The file gives them up in this
    // second step.
    store->removal().reclaimFreedPages();
    EXPECT_EQ(count("PRAGMA freelist_count"), 0);
    EXPECT_GT(store->rootFolders().nextSampleID(), 5002);
}

// After a folder removal the freed pages wait for the vacuum on a worker; a
// library Tessmere stopped writing to by then (frozen), or whose writes wait
// for the file's check, keeps every byte of its file and its log.
TEST(RemovalVacuum, FrozenOrHeldLibraryKeepsItsBytes) {
    struct Case {
        const char* name;
        std::function<void(LibraryStore&)> stopWrites;
        // Lets writes go on again, where they can; the vacuum then runs.
        std::function<void(LibraryStore&)> resume;
    };
    const std::vector<Case> cases = {
        {"frozen", [](LibraryStore& store) { store.freezeWrites(); }, nullptr},
        {"held for the file's check, waiting refused",
         [](LibraryStore& store) {
             // The refusal belongs with the hold. A held write otherwise waits for admission, and
             // here that would have to come from the very thread that is waiting.
             store.writeConnection().holdWrites();
             store.writeConnection().setWaitRefusal([] { return true; });
         },
         [](LibraryStore& store) { store.writeConnection().admitWrites(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        const auto path = dir / "library.sqlite";
        const auto log = dir / "library.sqlite-wal";
        LibraryStore store(path, Schema::steps(test::noVolumes()));
        const auto root = test::rootWithoutVolume(store, "/music/Samples");
        test::rootWithoutVolume(store, "/music/Other");
        test::insertSamples(store.writeConnection(), root, 1, 3000);
        store.writeConnection().run("UPDATE samples SET error = hex(randomblob(300)) WHERE root_id = ?", {root});
        store.rootFolders().removeRoot(root);
        const auto freed = test::countOf(store.writeConnection(), "PRAGMA freelist_count");
        // Without free pages the vacuum would have nothing to do, and unchanged files would prove
        // nothing.
        ASSERT_GT(freed, 0);

        c.stopWrites(store);
        // Both files are compared because in WAL mode a write can land in the log and leave the
        // main file as it was.
        const std::string fileBefore = test::readFile(path), logBefore = test::readFile(log);
        // The refusal is not passed on as an exception: the call returns quietly and the pages
        // stay on the free list for a later call.
        store.removal().reclaimFreedPages();
        EXPECT_TRUE(test::readFile(path) == fileBefore) << "the library file changed";
        EXPECT_TRUE(test::readFile(log) == logBefore) << "the library's log changed";
        EXPECT_EQ(test::countOf(store.writeConnection(), "PRAGMA freelist_count"), freed);

        // A frozen store has no way back in this test, so its case ends here. After an admission
        // the same call does the work it skipped before.
        if (!c.resume) continue;
        c.resume(store);
        store.removal().reclaimFreedPages();
        EXPECT_EQ(test::countOf(store.writeConnection(), "PRAGMA freelist_count"), 0);
    }
}

// Unlike the page reclaim, forgetting samples on a frozen store throws, so the caller learns that
// the rows are still there. Reading them goes on.
TEST_F(Removal, FrozenStoreForgetsNothing) {
    test::insertSamples(db(), root, 1, 2);
    store->freezeWrites();
    EXPECT_THROW(store->removal().forgetSamples({1}), DBError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples"), 2);
}

TEST(FolderRemovalSummary, Sentences) {
    struct Case {
        FolderRemovalSummary summary;
        RemovalScope scope;
        std::string text;
    };
    // Parts with a count of zero are left out, and without any part the sentence has no "with". A
    // count of 1 takes the singular, two parts are joined by "and" without a comma, and thousands
    // are grouped, as in 1,500. The scope decides between "its" and "the".
    const std::vector<Case> cases = {
        {{120, 3, 0, 0, 4}, RemovalScope::folder,
         "Tessmere forgets its 120 samples, with 3 favorites and 4 cue points. The audio files stay where they are."},
        {{1, 0, 0, 0, 0}, RemovalScope::folder, "Tessmere forgets its 1 sample. The audio files stay where they are."},
        {{2, 1, 1, 1, 1}, RemovalScope::notFoundSelection,
         "Tessmere forgets the 2 samples, with 1 favorite, 1 tagged sample, 1 sample in collections, and 1 cue point. "
         "The audio files stay where they are."},
        {{1500, 0, 1200, 2, 0}, RemovalScope::notFoundSelection,
         "Tessmere forgets the 1,500 samples, with 1,200 tagged samples and 2 samples in collections. "
         "The audio files stay where they are."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.summary.message(c.scope), c.text);
    EXPECT_EQ(FolderRemovalSummary::unavailableMessage(RemovalScope::folder),
              "The library could not be read to list what will be forgotten. Removing the folder forgets its tags, "
              "favorites, collections and cue points.");
    EXPECT_EQ(FolderRemovalSummary::unavailableMessage(RemovalScope::notFoundSelection),
              "The library could not be read to list what will be forgotten. Removing the selection forgets its tags, "
              "favorites, collections and cue points. The audio files are not changed.");
}
