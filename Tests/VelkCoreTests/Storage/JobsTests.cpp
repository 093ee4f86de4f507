/*
 * Exercises how a library store hands out indexing work and takes the results back: pages of
 * pending jobs, resetting rows made by another model, writing one sample's outcome, and counting
 * plays and grabs. Tests seed rows through the fixture, call the store or a SampleWrite, and
 * mostly read the samples table back with plain SQL, so the check does not lean on the store's own
 * reads. Where a test freezes the store it does so near its end, because writes made after that
 * throw.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/SampleWrite.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

using namespace velk;

namespace {

class JobsTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    // Keeps the order the jobs came in, so comparing the result checks the paging order as well as
    // which rows were chosen.
    std::vector<std::int64_t> ids(const std::vector<IndexJob>& jobs) {
        std::vector<std::int64_t> out;
        for (const auto& job : jobs) out.push_back(job.id);
        return out;
    }
    // Puts a "|" after each of five columns, so one string comparison covers the whole outcome of
    // a row. NULL reads as "-", or -1 for indexed_at. The embedding is the exception: SQLite's
    // hex() turns NULL into an empty string, so a missing one shows as nothing between two bars.
    // An id without a row makes at(0) throw.
    std::string rowText(std::int64_t id) {
        return db().query("SELECT status, COALESCE(model_version, '-'), COALESCE(hex(embedding), '-'), "
                          "COALESCE(error, '-'), COALESCE(indexed_at, -1) FROM samples WHERE id = ?",
                          {id}, [](Row& row) {
                              std::string out;
                              for (int i = 0; i < 5; ++i) out += row.text(i) + "|";
                              return out;
                          })
            .at(0);
    }
};

}  // namespace

TEST_F(JobsTest, PendingJobsPageInIdOrderAfterTheGivenId) {
    addRoot(1, "/lib");
    addRoot(2, "/drive/", true);
    // The ok and failed rows added next take ids 4 and 5, between pending ones, so a page that
    // ignored the status would show it.
    for (std::int64_t id : {3, 6, 7, 9}) addSample({.id = id, .status = "pending"});
    addSample({.id = 4, .status = "ok"});
    addSample({.id = 5, .status = "failed"});
    // The first argument limits the page and the second is an exclusive lower bound: after 5 with
    // room for two come 6 and 7. Passing the last id received, 7, then continues with 9 and
    // repeats nothing.
    EXPECT_EQ(ids(store->samples().pendingJobs(2, 5)), (std::vector<std::int64_t>{6, 7}));
    EXPECT_EQ(ids(store->samples().pendingJobs(2, 7)), (std::vector<std::int64_t>{9}));
    EXPECT_EQ(ids(store->samples().pendingJobs(100, 0)), (std::vector<std::int64_t>{3, 6, 7, 9}));
    EXPECT_TRUE(store->samples().pendingJobs(0, 0).empty());
    EXPECT_EQ(store->samples().pendingCount(), 4);
    EXPECT_EQ(store->samples().failedCount(), 1);

    // The job's fields, on a root whose path ends in "/" and is transient.
    addSample({.id = 20, .rootID = 2, .relPath = "Field/rain.wav", .status = "pending", .size = 4321});
    addSample({.id = 21, .rootID = 2, .relPath = "x.wav", .status = "pending"});
    db().run("UPDATE samples SET category_manual = 'Field recording', regular_sample = 1 WHERE id = 20");
    // Differs from the text of row 20 only in its first letter's case, and must not count as a
    // field recording.
    db().run("UPDATE samples SET category_manual = 'field recording' WHERE id = 21");
    auto jobs = store->samples().pendingJobs(2, 19);
    ASSERT_EQ(jobs.size(), 2u);
    // The root already ends in "/", so the url must not get a second one. The check on s3.wav
    // below covers the other case, a root "/lib" that needs the slash added.
    EXPECT_EQ(jobs[0], (IndexJob{.id = 20, .url = "/drive/Field/rain.wav", .fileSize = 4321, .isFieldRecording = true,
                                 .readsCategoryTag = true, .isRegularSample = true}));
    EXPECT_FALSE(jobs[1].isFieldRecording);
    EXPECT_EQ(store->samples().pendingJobs(1, 0).front().url, std::filesystem::path("/lib/s3.wav"));

    // A row whose root is gone is not work (inner join).
    db().exec("PRAGMA foreign_keys = OFF; DELETE FROM roots WHERE id = 2; PRAGMA foreign_keys = ON;");
    // The pending rows above 9 are 20 and 21, both of root 2. With foreign keys off the delete
    // leaves them behind as orphans, and the join has to drop them.
    EXPECT_EQ(ids(store->samples().pendingJobs(100, 9)), std::vector<std::int64_t>{});
}

TEST_F(JobsTest, PendingPageUsesTheStateIndexWithoutSorting) {
    std::string plan;
    // The statement is spelled out here, so the plan says something about the store's paging only
    // while both texts agree. Column 3 of SQLite's query plan rows holds the readable description.
    db().forEach("EXPLAIN QUERY PLAN SELECT s.id, r.path, s.rel_path, s.category_manual, r.transient, "
                 "s.regular_sample, s.size FROM samples s JOIN roots r ON r.id = s.root_id\n"
                 "WHERE s.status = 'pending' AND s.id > ? ORDER BY s.id LIMIT ?",
                 {0, 10}, [&](Row& row) { plan += row.text(3) + "\n"; });
    // One index answers both the status equality and the id range, so rows already come out in id
    // order. A temporary B-tree in the plan would mean that SQLite sorts them for every page.
    EXPECT_NE(plan.find("SEARCH s USING INDEX samples_state (status=? AND id>?)"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

TEST_F(JobsTest, MarkStaleCountsAndResetsOkRowsOfAnotherOrNoModel) {
    addRoot(1, "/lib");
    for (std::int64_t id = 1; id <= 4; ++id) addSample({.id = id, .status = id == 4 ? "failed" : "ok"});
    db().run("UPDATE samples SET model_version = 'v' WHERE id = 1");
    // Now row 1 has the wanted model, row 2 another, row 3 none, and row 4 another but a failed
    // status. Only 2 and 3 may be reset, which gives the count of 2.
    db().run("UPDATE samples SET model_version = 'w' WHERE id IN (2, 4)");
    EXPECT_EQ(store->samples().markStale("v"), 2);
    auto statuses = db().query("SELECT status FROM samples ORDER BY id", [](Row& row) { return row.text(0); });
    EXPECT_EQ(statuses, (std::vector<std::string>{"ok", "pending", "pending", "failed"}));
    EXPECT_EQ(store->samples().markStale("v"), 0);
    store->freezeWrites();
    EXPECT_EQ(store->samples().markStale("v"), 0);  // nothing to write, so no error
    // Row 1 is still ok under "v", so asking for "x" leaves something to write and the freeze
    // shows.
    EXPECT_THROW(store->samples().markStale("x"), DBError);
}

TEST_F(JobsTest, ApplyWritesEachOutcomeAndRefusesAWidthTheModelDoesNotMake) {
    addRoot(1, "/lib");
    for (std::int64_t id = 1; id <= 3; ++id) addSample({.id = id, .status = "pending"});

    std::vector<float> wide(768, 0.5f);
    SampleWrite first{1, SampleWrite::Indexed{wide, "clap-1", 100.0}};
    EXPECT_EQ(first.status(), SampleStatus::ok);
    EXPECT_TRUE(first.apply(db()));
    // No model row was added by the test: applying the first indexed outcome recorded the width,
    // and later vectors of the same model are held to it.
    EXPECT_EQ(db().scalarInt("SELECT dim FROM models WHERE id = 'clap-1'"), 768);
    auto blob = db().query("SELECT embedding FROM samples WHERE id = 1", [](Row& row) { return row.blob(0); }).at(0);
    EXPECT_EQ(blob, VectorCodec::encodeFloat16(wide));

    // Taken before the refused write, to show that the error leaves no half-changed row.
    const std::string before = rowText(2);
    SampleWrite narrow{2, SampleWrite::Indexed{std::vector<float>(512, 1.0f), "clap-1", 200.0}};
    try {
        narrow.apply(db());
        FAIL() << "no width error";
    } catch (const SampleWriteError& error) {
        EXPECT_STREQ(error.what(),
                     "The sound was not indexed: the model makes vectors of 768 values and this one has 512.");
        EXPECT_EQ(error.expected(), 768);
        EXPECT_EQ(error.found(), 512);
        EXPECT_EQ(error.modelVersion(), "clap-1");
    }
    EXPECT_EQ(rowText(2), before);

    SampleWrite failed{2, SampleWrite::Failed{"Unreadable", 300.0}};
    EXPECT_EQ(failed.status(), SampleStatus::failed);
    EXPECT_TRUE(failed.apply(db()));
    EXPECT_EQ(rowText(2), "failed|-||Unreadable|300.0|");

    // Indexing again clears the error.
    EXPECT_TRUE((SampleWrite{2, SampleWrite::Indexed{std::vector<float>(768, 1.0f), "clap-1", 400.0}}.apply(db())));
    // Only the two ends are compared, since the middle is the embedding: 768 half-precision values
    // of 2 bytes, or 3,072 hex digits. The tail of 9 characters shows the error back at NULL and
    // the new time.
    EXPECT_EQ(rowText(2).substr(0, 10), "ok|clap-1|");
    EXPECT_EQ(rowText(2).substr(rowText(2).size() - 9), "|-|400.0|");

    SampleWrite missing{3, SampleWrite::Missing{}};
    EXPECT_EQ(missing.status(), SampleStatus::missing);
    EXPECT_TRUE(missing.apply(db()));
    // This outcome carries no time, so indexed_at stays NULL and reads as -1.
    EXPECT_EQ(rowText(3), "missing|-||-|-1|");

    // An id without a row is reported by a false result, not by an exception.
    EXPECT_FALSE((SampleWrite{99, SampleWrite::Missing{}}.apply(db())));
    EXPECT_FALSE((SampleWrite{99, SampleWrite::Indexed{wide, "clap-1", 1.0}}.apply(db())));
    store->freezeWrites();
    EXPECT_THROW(missing.apply(db()), DBError);
}

TEST_F(JobsTest, PlaysGrabsAndUsage) {
    addRoot(1, "/lib");
    addSample({.id = 1});
    EXPECT_EQ(store->samples().usage(1), (LibrarySamples::Usage{0, std::nullopt}));
    store->samples().recordGrab(1, 50.5);
    // An earlier time than the first grab: it still counts, but the last use stays at the later
    // 50.5.
    store->samples().recordGrab(1, 20.0);
    EXPECT_EQ(store->samples().usage(1), (LibrarySamples::Usage{2, 50.5}));

    store->samples().recordPlay(1, 70.0);
    store->samples().recordPlay(1, 80.0);
    auto record = store->samples().sample(1);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->playCount, 2);
    EXPECT_EQ(record->lastPlayed, 80.0);
    EXPECT_EQ(record->useCount, 2);
    EXPECT_EQ(record->lastUsed, 50.5);
    store->freezeWrites();
    EXPECT_THROW(store->samples().recordGrab(1, 1.0), DBError);
    EXPECT_THROW(store->samples().recordPlay(1, 1.0), DBError);
}
