/*
 * Tests the bulk sample reads against SQLite: how an id range is split into shards, how tag names
 * are ranked, which rows each load returns and which road it takes. The fixture sets up three
 * roots; tests that need more write rows straight into the tables with SQL and read them back
 * through the store's sample query or the static bulk functions. lastLoadRoad() describes the
 * latest load, so it has to be checked before the next one. A statement observer on the connection
 * serves two ends: it records the SQL sent, and it forces the one-pass road.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/SampleBulkReads.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

using namespace velk;

namespace {

class BulkReadTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    void SetUp() override {
        addRoot(1, "/lib");
        addRoot(2, "/more");
        // The third argument marks root 3 as a connected drive: its samples come back from
        // loadTransientSamples() and stay out of loadSamples().
        addRoot(3, "/drive", true);
    }

    // Rows 1..count of root 1, written in one transaction.
    void addPlainSamples(SQLiteDB& target, std::int64_t first, std::int64_t count) {
        // Root 1 must already exist in the target and the ids must still be free. One transaction
        // around the whole loop spares SQLite a commit per row, which counts at 50,000 rows.
        target.transaction([&] {
            target.withPrepared("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status) "
                                "VALUES(?, 1, ?, ?, 'wav', 10, 5, 'ok')",
                                [&](PreparedStatement& insert) {
                                    // The ids run from first to first + count - 1, so a call with
                                    // 50'000 and 1 writes just id 50,000.
                                    for (std::int64_t id = first; id < first + count; ++id) {
                                        insert.bindInt(1, id);
                                        insert.bindText(2, "Kicks/k" + std::to_string(id) + ".wav");
                                        insert.bindText(3, "k" + std::to_string(id));
                                        insert.stepAndReset();
                                    }
                                });
        });
    }

    // Sorts a copy, so the caller's vector keeps the order in which it was loaded. Ids are unique,
    // so two lists with the same records end up in the same order and can be compared with ==.
    static std::vector<SampleRecord> byID(std::vector<SampleRecord> records) {
        std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        return records;
    }

    std::string plan(const std::string& sql, const std::vector<SQLValue>& values) {
        std::string out;
        // Column 3 of EXPLAIN QUERY PLAN is the readable detail text. The values must match the
        // placeholders of the statement, even though it is only planned and not run.
        db().forEach("EXPLAIN QUERY PLAN " + sql, values, [&](Row& row) { out += row.text(3) + "\n"; });
        return out;
    }
};

}  // namespace

TEST_F(BulkReadTest, ShardPlanFollowsTheProcessorCount) {
    using Plan = std::vector<SampleBulkReads::IDRange>;
    // Eight processors give four shards here, and 50,000 ids / 4 = 12,500 each. The ranges include
    // both ends and follow on without a gap, so no id is read twice or missed.
    EXPECT_EQ(SampleBulkReads::shardPlan(1, 50'000, 8), (Plan{{1, 12'500}, {12'501, 25'000}, {25'001, 37'500}, {37'501, 50'000}}));
    // 2,999 ids do not halve evenly: the first shard takes 1,500 and the second the remaining
    // 1,499.
    EXPECT_EQ(SampleBulkReads::shardPlan(1, 2'999, 4), (Plan{{1, 1'500}, {1'501, 2'999}}));
    // An empty plan means that splitting is not worthwhile; 1,999 ids are too few for four
    // processors, and so is the single id below.
    EXPECT_EQ(SampleBulkReads::shardPlan(1, 1'999, 4), Plan{});
    EXPECT_EQ(SampleBulkReads::shardPlan(7, 7, 4), Plan{});
    // The shard count follows half the processors, 6 / 2 = 3, but stops at four: 64 processors
    // still give four.
    EXPECT_EQ(SampleBulkReads::shardPlan(1, 100'000, 6).size(), 3u);
    EXPECT_EQ(SampleBulkReads::shardPlan(1, 100'000, 64).size(), 4u);
    // Ids far apart never overflow the arithmetic.
    const auto wide = SampleBulkReads::shardPlan(INT64_MIN, INT64_MAX, 2);
    // The full 64-bit range holds 2^64 ids, and last - first does not fit in a signed 64-bit
    // integer. The two halves must still touch exactly and keep both extreme ends.
    ASSERT_EQ(wide.size(), 2u);
    EXPECT_EQ(wide[0].first, INT64_MIN);
    EXPECT_EQ(wide[1].second, INT64_MAX);
    EXPECT_EQ(wide[0].second + 1, wide[1].first);
}

TEST_F(BulkReadTest, TagVocabularyRanksByNameAndSharesPairs) {
    // The ids are deliberately out of name order, and two names differ only in case, so a rank
    // cannot be mistaken for an id or for insertion order.
    db().run("INSERT INTO tags(id, name, key) VALUES(5, 'beta', 'beta'), (2, 'Alpha', 'alpha1'), (9, 'alpha', 'alpha2'), "
             "(3, 'Gamma', 'gamma')");
    auto vocabulary = SampleBulkReads::loadTagVocabulary(db());
    // Ranks ignore case: a plain byte comparison would put "Gamma" before "alpha". Tag 9 is the
    // second name, hence rank 1.
    EXPECT_EQ(vocabulary.nameByRank, (std::vector<std::string>{"Alpha", "alpha", "beta", "Gamma"}));
    EXPECT_TRUE(vocabulary.dense);
    EXPECT_EQ(vocabulary.maxTagID, 9);
    EXPECT_EQ(vocabulary.rank(9), 1);
    // Id 4 lies inside the range but has no row, while id 10 lies beyond maxTagID. Both must give
    // -1 and not a neighbour's rank.
    EXPECT_EQ(vocabulary.rank(4), -1);
    EXPECT_EQ(vocabulary.rank(10), -1);
    EXPECT_EQ(vocabulary.pairCacheSize, 4);
    // The arguments are ranks, not tag ids, and may come in either order: ranks 3 and 1 give
    // "alpha" before "Gamma".
    EXPECT_EQ(vocabulary.pairArray(3, 1), (std::vector<std::string>{"alpha", "Gamma"}));

    // The dense form ends at a highest id of 65,536. One above it switches to the sparse form,
    // which must answer rank() in the same way, with -1 for unknown ids.
    db().run("INSERT INTO tags(id, name, key) VALUES(65537, 'zeta', 'zeta')");
    auto sparse = SampleBulkReads::loadTagVocabulary(db());
    EXPECT_FALSE(sparse.dense);
    EXPECT_EQ(sparse.rank(65537), 4);
    EXPECT_EQ(sparse.rank(4), -1);
    db().run("DELETE FROM tags WHERE id = 65537");
    db().run("INSERT INTO tags(id, name, key) VALUES(65536, 'zeta', 'zeta')");
    EXPECT_TRUE(SampleBulkReads::loadTagVocabulary(db()).dense);
}

TEST_F(BulkReadTest, AttachingReadsEachTableOnceAndSkipsRowsOutsideTheList) {
    for (std::int64_t id : {1, 2, 3}) addSample({.id = id});
    addSample({.id = 4, .rootID = 3});  // a connected drive's sample
    db().run("INSERT INTO tags(id, name, key) VALUES(1, 'b', 'b'), (2, 'a', 'a'), (3, 'c', 'c')");
    // The rows are out of tag order, one names tag 77, which does not exist, and one belongs to
    // sample 4, which loadSamples() leaves out. Attaching must step over such rows without
    // shifting later ones onto the wrong record.
    db().run("INSERT INTO sample_tags(sample_id, tag_id) VALUES(1, 1), (1, 2), (2, 3), (2, 1), (2, 2), (3, 77), (4, 1)");
    db().run("INSERT INTO usage_events(sample_id, ts) VALUES(1, 10), (1, 30), (4, 99)");
    db().run("INSERT INTO cue_points(sample_id, position_frames) VALUES(2, 0), (2, 10)");
    db().run("INSERT INTO sample_moods(sample_id, mood, z) VALUES(3, 'Dark', 1), (3, 'Calm', 1)");
    db().run("INSERT INTO segment_sounds(sample_id, idx, sound, score) VALUES(1, 0, 'Rain', 1), (1, 1, 'Rain', 1)");
    auto records = store->sampleQuery().loadSamples();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].tags, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(records[1].tags, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(records[2].tags.empty());  // its only tag has no tags row
    // Two events at 10 and 30 give a count of 2 and the later time. Sample 4's event at 99 must
    // not leak in.
    EXPECT_EQ(records[0].useCount, 2);
    EXPECT_EQ(records[0].lastUsed, 30.0);
    EXPECT_EQ(records[1].useCount, 0);
    EXPECT_EQ(records[1].cueCount, 2);
    EXPECT_EQ(records[2].autoMoods, (MoodSet{"Calm", "Dark"}));
    // Two segments of the same sound are reported once.
    EXPECT_EQ(records[0].sounds(), std::vector<std::string>{"Rain"});

    auto transient = store->sampleQuery().loadTransientSamples();
    ASSERT_EQ(transient.size(), 1u);
    EXPECT_EQ(transient[0].useCount, 1);
    EXPECT_EQ(transient[0].tags, std::vector<std::string>{"b"});
}

TEST_F(BulkReadTest, StatusesAndRootsOfEachLoad) {
    addSample({.id = 1, .status = "ok"});
    addSample({.id = 2, .status = "missing"});
    addSample({.id = 3, .status = "failed"});
    addSample({.id = 4, .rootID = 3, .status = "missing"});
    addSample({.id = 5, .rootID = 3, .status = "pending"});
    auto ids = [](const std::vector<SampleRecord>& records) {
        std::vector<std::int64_t> out;
        for (const auto& record : records) out.push_back(record.id);
        return out;
    };
    // A missing file stays in the library list while a failed one does not. For the connected
    // drive it is the other way for missing: only the pending sample 5 is left.
    EXPECT_EQ(ids(store->sampleQuery().loadSamples()), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(ids(store->sampleQuery().loadTransientSamples()), (std::vector<std::int64_t>{5}));
    EXPECT_EQ(store->sampleQuery().lastLoadRoad(), LibrarySampleQuery::LoadRoad::onePass);

    // Dropping a table makes an attaching read fail after the samples table itself is still
    // readable. It comes last because every later load in this test would throw.
    db().exec("DROP TABLE sample_moods");
    EXPECT_THROW(store->sampleQuery().loadSamples(), DBError);
    EXPECT_TRUE(store->sampleQuery().loadSamplesOrEmpty().empty());
    const auto lines = Log::recentLines(5);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().category, "storage");
    // rfind with position 0 matches only at the start, so the message may carry further text after
    // the table name.
    EXPECT_EQ(lines.back().message.rfind("Could not read the library: SQL error: no such table: sample_moods", 0), 0u)
        << lines.back().message;
}

TEST_F(BulkReadTest, FiftyThousandRowsTakeTheShardsAndFewerOnePass) {
    // One row short of the limit; the single row added below brings the count to 50,000 and
    // changes the road.
    addPlainSamples(db(), 1, 49'999);
    EXPECT_EQ(store->sampleQuery().loadSamples().size(), 49'999u);
    EXPECT_EQ(store->sampleQuery().lastLoadRoad(), LibrarySampleQuery::LoadRoad::onePass);
    addPlainSamples(db(), 50'000, 1);
    auto records = store->sampleQuery().loadSamples();
    EXPECT_EQ(store->sampleQuery().lastLoadRoad(), LibrarySampleQuery::LoadRoad::sharded);
    ASSERT_EQ(records.size(), 50'000u);
    // Shards must be joined in id order, since this compares positions without sorting first.
    for (std::size_t i = 0; i < records.size(); ++i) ASSERT_EQ(records[i].id, static_cast<std::int64_t>(i + 1));
    // The insert sets no category column, so "Kick" is derived on load for a row stored as
    // Kicks/k50000.wav.
    EXPECT_EQ(records.back().resolvedCategory, std::optional<std::string>("Kick"));

    // The reader that asks with the same rule: no parameters and a large
    // expected count.
    auto queried = store->sampleQuery().querySamples({.roots = LibrarySampleQuery::SampleFilter::Roots::added}, std::nullopt, 50'000, db());
    EXPECT_EQ(queried.size(), 50'000u);

    // A statement observer keeps the read on the caller's connection.
    db().setStatementObserver([](std::string_view) {});
    EXPECT_EQ(store->sampleQuery().loadSamples().size(), 50'000u);
    EXPECT_EQ(store->sampleQuery().lastLoadRoad(), LibrarySampleQuery::LoadRoad::onePass);
    // The observer has to go before the next step, or it would force the one-pass road by itself
    // and the check on the removed file would prove nothing.
    db().setStatementObserver({});

    // When the shards cannot open the file, the one-pass read decides.
    std::filesystem::remove(store->path());
    EXPECT_EQ(store->sampleQuery().loadSamples().size(), 50'000u);
    EXPECT_EQ(store->sampleQuery().lastLoadRoad(), LibrarySampleQuery::LoadRoad::onePass);
}

// A ":memory:" database belongs to the connection that opened it; a second connection would get
// its own empty one. So 50,000 rows, enough for shards in a file, must still be read in one pass.
TEST_F(BulkReadTest, AnInMemoryLibraryIsNeverSharded) {
    LibraryStore memory(":memory:", Schema::steps(test::noVolumes()));
    memory.writeConnection().run("INSERT INTO roots(id, path) VALUES(1, '/lib')");
    addPlainSamples(memory.writeConnection(), 1, 50'000);
    EXPECT_EQ(memory.sampleQuery().loadSamples().size(), 50'000u);
    EXPECT_EQ(memory.sampleQuery().lastLoadRoad(), LibrarySampleQuery::LoadRoad::onePass);
}

TEST_F(BulkReadTest, ShardedAndOnePassGiveTheSameRecordsForARandomLibrary) {
    // A fixed seed makes mt19937 yield the same library on each run. Adding or removing one
    // random() call shifts all values drawn after it.
    std::mt19937 random(2024);
    const char* statuses[] = {"ok", "ok", "ok", "ok", "ok", "ok", "pending", "pending", "missing", "failed"};
    const char* tagNames[] = {"beta", "Alpha", "alpha", "Drums", "dusty", "Warm", "lofi", "x"};
    const char* moods[] = {"Dark", "Calm", "Happy", "Tense"};
    const char* sounds[] = {"Rain", "Dog", "Speech", "Thunder"};
    const char* folders[] = {"Kicks", "Snares/Tight", "Pads", "Misc", ""};
    db().transaction([&] {
        for (int t = 0; t < 8; ++t)
            db().run("INSERT INTO tags(id, name, key) VALUES(?, ?, ?)", {t + 1, tagNames[t], "k" + std::to_string(t)});
        std::int64_t id = 0;
        for (int n = 0; n < 60'000; ++n) {
            id += 1 + static_cast<std::int64_t>(random() % 3);  // gaps, so shards hold different counts
            const std::string folder = folders[random() % 5];
            const std::string rel = (folder.empty() ? "" : folder + "/") + "f" + std::to_string(id) + ".wav";
            // About one row in twenty goes to the connected drive, some 3,000 of 60,000, which
            // keeps the transient load far below the sharding limit.
            const std::int64_t root = random() % 20 == 0 ? 3 : 1 + static_cast<std::int64_t>(random() % 2);
            // Built value by value: GCC 12 misreads a braced list of mixed
            // NULL and set values as uninitialised.
            std::vector<SQLValue> values;
            values.emplace_back(id);
            values.emplace_back(root);
            values.emplace_back(rel);
            values.emplace_back("f" + std::to_string(id));
            values.emplace_back(static_cast<std::int64_t>(random() % 100000));
            values.emplace_back(static_cast<double>(random() % 1000));
            values.emplace_back(statuses[random() % 10]);
            values.push_back(random() % 4 ? SQLValue(static_cast<double>(random() % 500) / 10) : SQLValue());
            values.push_back(random() % 2 ? SQLValue(-static_cast<double>(random() % 60)) : SQLValue());
            values.push_back(random() % 3 ? SQLValue() : SQLValue(static_cast<int>(random() % 2)));
            values.push_back(random() % 2 ? SQLValue(120.0) : SQLValue());
            values.push_back(random() % 5 ? SQLValue() : SQLValue("C major"));
            values.push_back(random() % 4 ? SQLValue() : SQLValue("Kick"));
            values.emplace_back(static_cast<int>(random() % 2));
            // The literal is split because a hex escape takes every hex digit that follows:
            // "\x1fCalm" would swallow the C and the a.
            values.push_back(random() % 10 ? SQLValue() : SQLValue(random() % 2 ? "" : "Dark\x1f" "Calm"));
            values.emplace_back(static_cast<int>(random() % 3));
            values.push_back(random() % 3 ? SQLValue() : SQLValue(5.5));
            db().run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, duration, loudness, "
                     "is_loop, bpm, key_name, category, favorite, moods_manual, play_count, last_played) "
                     "VALUES(?,?,?,?,'wav',?,?,?,?,?,?,?,?,?,?,?,?,?)",
                     values);
            if (random() % 3 == 0) {
                // One to four tags are drawn and may repeat. OR IGNORE drops the repeats, where a
                // plain insert could fail and end the whole transaction.
                for (int t = 0, k = 1 + static_cast<int>(random() % 4); t < k; ++t)
                    db().run("INSERT OR IGNORE INTO sample_tags(sample_id, tag_id) VALUES(?, ?)",
                             {id, 1 + static_cast<int>(random() % 8)});
            }
            if (random() % 5 == 0) db().run("INSERT INTO usage_events(sample_id, ts) VALUES(?, ?)", {id, static_cast<double>(n)});
            if (random() % 7 == 0) db().run("INSERT INTO cue_points(sample_id, position_frames) VALUES(?, 0)", {id});
            if (random() % 4 == 0)
                db().run("INSERT OR IGNORE INTO sample_moods(sample_id, mood, z) VALUES(?, ?, 1)", {id, moods[random() % 4]});
            if (random() % 9 == 0)
                db().run("INSERT OR IGNORE INTO segment_sounds(sample_id, idx, sound, score) VALUES(?, 0, ?, 1)",
                         {id, sounds[random() % 4]});
        }
        // A few dismissals and hand-tagged sounds so the corrections run too.
        db().run("INSERT INTO sample_segments(sample_id, idx, start, end, embedding) "
                 "SELECT sample_id, idx, 0, 10, x'0000' FROM segment_sounds WHERE sample_id % 2 = 0");
        // Samples with an id divisible by 4 get a dismissal over the same 0 to 10 span as their
        // segment; other even ids keep only the segment. Sample 8 has both, sample 6 just the
        // segment.
        db().run("INSERT INTO dismissed_sound_spans(sample_id, sound, start, end) "
                 "SELECT sample_id, sound, 0, 10 FROM segment_sounds WHERE sample_id % 4 = 0");
    });

    auto sharded = store->sampleQuery().loadSamples();
    // Both road checks are needed: if the two loads took the same road, comparing them would show
    // nothing.
    ASSERT_EQ(store->sampleQuery().lastLoadRoad(), LibrarySampleQuery::LoadRoad::sharded);
    db().setStatementObserver([](std::string_view) {});
    auto onePass = store->sampleQuery().loadSamples();
    ASSERT_EQ(store->sampleQuery().lastLoadRoad(), LibrarySampleQuery::LoadRoad::onePass);
    db().setStatementObserver({});
    ASSERT_GT(sharded.size(), 20'000u);
    EXPECT_EQ(byID(sharded), byID(onePass));

    auto transientSharded = store->sampleQuery().loadTransientSamples();
    EXPECT_EQ(store->sampleQuery().lastLoadRoad(), LibrarySampleQuery::LoadRoad::onePass);  // fewer than 50,000 rows
    EXPECT_FALSE(transientSharded.empty());
    for (const auto& record : transientSharded) ASSERT_NE(record.status, SampleStatus::missing);
}

TEST_F(BulkReadTest, PageQueriesUseAnIndexAndNeverSort) {
    // The bulk pages as the reader sends them, with and without a range.
    addSample({.id = 1});
    std::vector<std::string> sent;
    // Set after addSample() so that only the reader's statements are recorded, and cleared before
    // plan() so that its EXPLAIN does not join the list being looped over.
    db().setStatementObserver([&](std::string_view sql) { sent.emplace_back(sql); });
    SampleBulkReads::querySamplesBulkRange({.roots = LibrarySampleQuery::SampleFilter::Roots::added},
                                                 SampleBulkReads::IDRange{1, 9}, {}, false, std::nullopt, db());
    SampleBulkReads::querySamplesBulkRange({}, std::nullopt, {}, false, std::nullopt, db());
    db().setStatementObserver({});
    ASSERT_EQ(sent.size(), 2u);
    for (const auto& page : sent) {
        EXPECT_NE(page.find("ORDER BY s.id LIMIT ?"), std::string::npos) << page;
        EXPECT_EQ(page.find("OFFSET"), std::string::npos) << page;
        // Both pages take a lower id, an upper id and a limit, even the one sent without a range,
        // so the same three values fit each.
        const auto found = plan(page, {1, 100, 10});
        EXPECT_NE(found.find("SEARCH s USING INTEGER PRIMARY KEY (rowid>? AND rowid<?)"), std::string::npos) << found;
        EXPECT_NE(found.find("SEARCH r USING INTEGER PRIMARY KEY (rowid=?)"), std::string::npos) << found;
        // "TEMP B-TREE" in a plan means SQLite sorts or groups in a temporary structure, and
        // "SCAN" means it walks a whole table or index. Either would make each page cost more as
        // the library grows.
        EXPECT_EQ(found.find("TEMP B-TREE"), std::string::npos) << found;
        EXPECT_EQ(found.find("SCAN"), std::string::npos) << found;
    }

    // The auxiliary reads walk their sample indexes in order.
    for (const char* aux : {"SELECT sample_id, tag_id FROM sample_tags WHERE sample_id >= ? AND sample_id <= ? ORDER BY sample_id",
                            "SELECT sample_id, mood FROM sample_moods WHERE sample_id >= ? AND sample_id <= ? ORDER BY sample_id",
                            "SELECT sample_id, COUNT(*), MAX(ts) FROM usage_events WHERE sample_id >= ? AND sample_id <= ? GROUP BY sample_id"}) {
        const auto auxPlan = plan(aux, {1, 100});
        EXPECT_EQ(auxPlan.find("TEMP B-TREE"), std::string::npos) << aux << "\n" << auxPlan;
    }
}
