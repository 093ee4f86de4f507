/*
 * Writes rows with raw SQL, then checks what the library store makes of them when it reads samples
 * back. A sample can be read singly by id or in bulk, and several tests run the same expectations
 * over both paths, because the two must build equal records. Other tests call the row decoder and
 * the folder category helper directly, without a full read. The rest cover hiding samples in one
 * transaction and listing fingerprints.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/SampleBulkReads.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/SampleRowDecoder.hpp"

using namespace velk;

namespace {

class SampleQueryTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    // Samples in these tests hang under root 1, so it has to exist before a test adds its first
    // sample.
    void SetUp() override { addRoot(1, "/lib"); }

    std::vector<std::string> sent;
    // Starts a new recording of the SQL the connection runs. The callback holds this fixture's
    // address and keeps adding to the list until a test clears the observer with an empty one, so
    // clear it before running statements that should not be recorded.
    void watch() {
        sent.clear();
        db().setStatementObserver([this](std::string_view sql) { sent.emplace_back(sql); });
    }
};

}  // namespace

TEST_F(SampleQueryTest, TagsSortCaseInsensitivelyKeepingTheDatabaseOrderForTies) {
    addSample({.id = 1});
    // Tag ids put Alpha before alpha in the database's order (a case-aware
    // sort would put alpha first).
    db().run("INSERT INTO tags(id, name, key) VALUES(1, 'beta', 'b'), (2, 'Alpha', 'a1'), (3, 'alpha', 'a2')");
    db().run("INSERT INTO sample_tags(sample_id, tag_id) VALUES(1, 1), (1, 2), (1, 3)");
    auto one = store->samples().sample(1);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->tags.size(), 3u);
    // Alpha and alpha are equal once case is ignored, so their ids 2 and 3 decide, and beta comes
    // last although it has the lowest id.
    EXPECT_EQ(one->tags, (std::vector<std::string>{"Alpha", "alpha", "beta"}));
    // The bulk reader ranks equal names by tag id.
    EXPECT_EQ(store->sampleQuery().loadSamples().at(0).tags, (std::vector<std::string>{"Alpha", "alpha", "beta"}));
}

TEST_F(SampleQueryTest, ManualMoodsEmptyTextIsAChoiceAndNullIsNone) {
    addSample({.id = 1});
    addSample({.id = 2});
    addSample({.id = 3});
    db().run("UPDATE samples SET moods_manual = '' WHERE id = 1");
    // The separator appears twice, which leaves an empty piece between the two names. The piece is
    // dropped, so the sample ends with two moods, not three.
    db().run("UPDATE samples SET moods_manual = 'Dark' || char(31) || char(31) || 'Calm' WHERE id = 3");
    // Runs the same checks on single reads and on the bulk read. Indexing by position relies on
    // the bulk read returning samples 1, 2 and 3 in that order.
    for (const auto& records : {std::vector<SampleRecord>{*store->samples().sample(1), *store->samples().sample(2), *store->samples().sample(3)},
                                store->sampleQuery().loadSamples()}) {
        ASSERT_EQ(records.size(), 3u);
        EXPECT_TRUE(records[0].hasManualMoods);
        EXPECT_TRUE(records[0].manualMoods.isEmpty());
        EXPECT_FALSE(records[1].hasManualMoods);
        EXPECT_TRUE(records[2].hasManualMoods);
        EXPECT_EQ(records[2].manualMoods, (MoodSet{"Calm", "Dark"}));
    }
}

// While a side table has no rows, the query puts constants in place of its columns and does not
// touch the table. The record must look the same as if the table had been read and nothing found.
TEST_F(SampleQueryTest, EmptySideTablesCostConstantColumns) {
    addSample({.id = 1});
    watch();
    auto record = store->samples().sample(1);
    db().setStatementObserver({});
    ASSERT_TRUE(record);
    EXPECT_EQ(record->useCount, 0);
    EXPECT_EQ(record->lastUsed, std::nullopt);
    EXPECT_EQ(record->cueCount, 0);
    std::string query;
    for (const auto& sql : sent) {
        // Matching at position 0 only makes this a prefix test. If no statement matches, the query
        // stays empty and the two searches for constants below fail.
        if (sql.rfind("SELECT s.id", 0) == 0) query = sql;
    }
    // The constants 0, NULL and 0 agree with the use count, last use and cue count checked above.
    EXPECT_NE(query.find("s.status, 0, NULL, 0, s.loudness"), std::string::npos) << query;
    EXPECT_NE(query.find("s.hidden, NULL, NULL, NULL, s.moods_manual"), std::string::npos) << query;
    EXPECT_EQ(query.find("usage_events"), std::string::npos);

    // One row in each table must bring the real columns back on the next read through the same
    // store, so a table once found empty cannot be taken as empty for good.
    db().run("INSERT INTO usage_events(sample_id, ts) VALUES(1, 4.5)");
    db().run("INSERT INTO cue_points(sample_id, position_frames) VALUES(1, 9)");
    watch();
    record = store->samples().sample(1);
    db().setStatementObserver({});
    EXPECT_EQ(record->useCount, 1);
    EXPECT_EQ(record->lastUsed, 4.5);
    EXPECT_EQ(record->cueCount, 1);
}

TEST_F(SampleQueryTest, OneSampleReadsEveryColumnAndItsStatusRules) {
    addSample({.id = 1, .relPath = "Drums/Kicks/Big.wav", .status = "missing", .size = 777, .mtime = 12.5});
    addSample({.id = 2, .status = "failed"});
    db().run("UPDATE samples SET duration = 1.5, sample_rate = 48000, channels = 2, loudness = -12, peak = -1, "
             "crest = 9, centroid = 800, is_loop = 0, bpm = 120, bpm_manual = 121, pitch_hz = 440, key_name = 'A minor', "
             "category = 'Snare', favorite = 1, hidden = 1, regular_sample = 1, play_count = 3, last_played = 99 "
             "WHERE id = 1");
    auto record = store->samples().sample(1);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->rootPath, "/lib");
    EXPECT_EQ(record->name, "Big");
    EXPECT_EQ(record->ext, "wav");
    EXPECT_EQ(record->status, SampleStatus::missing);
    EXPECT_EQ(record->duration, 1.5);
    EXPECT_EQ(record->channels, 2);
    EXPECT_EQ(record->size, 777);
    EXPECT_EQ(record->mtime, 12.5);
    // A stored 0 reads as a present false, which differs from an empty optional.
    EXPECT_EQ(record->isLoop, std::optional<bool>(false));
    EXPECT_EQ(record->bpmManual, 121.0);
    EXPECT_EQ(record->keyName, std::optional<std::string>("A minor"));
    EXPECT_TRUE(record->favorite && record->hidden && record->isRegularSample);
    EXPECT_EQ(record->playCount, 3);
    // The category column says Snare, but the file lies in Drums/Kicks.
    EXPECT_EQ(record->resolvedCategory, std::optional<std::string>("Kick"));  // the folder wins
    EXPECT_EQ(store->sampleQuery().loadSamples().at(0), *record);
    // A failed sample gives no record, just like id 3, which does not exist, while the missing
    // sample above is still returned.
    EXPECT_FALSE(store->samples().sample(2));
    EXPECT_FALSE(store->samples().sample(3));

    // NULL and unknown statuses read as pending; the schema forbids both, so
    // read the column straight.
    auto statuses = db().query("SELECT NULL UNION ALL SELECT 'weird' UNION ALL SELECT 'ok'",
                               [](Row& row) { return SampleRows::sampleStatus(row, 0); });
    EXPECT_EQ(statuses, (std::vector<SampleStatus>{SampleStatus::pending, SampleStatus::pending, SampleStatus::ok}));
}

TEST_F(SampleQueryTest, FolderCategoriesAreResolvedOncePerFolder) {
    std::unordered_map<std::string, std::string> folders;
    SampleRecord kick{.id = 1, .rootID = 1, .rootPath = "/lib", .relPath = "Kicks/a.wav", .name = "a", .ext = "wav",
                      .duration = 0, .sampleRate = 0, .channels = 0, .size = 0, .mtime = 0,
                      .status = SampleStatus::ok, .useCount = 0, .cueCount = 0};
    SampleBulkReads::assignResolvedCategory(kick, folders);
    EXPECT_EQ(kick.resolvedCategory, std::optional<std::string>("Kick"));
    // Planting an answer that contradicts the folder's name proves that the map is consulted
    // first. Working it out again from Kicks would give Kick.
    folders["Kicks"] = "Snare";  // a remembered answer is used as it stands
    SampleBulkReads::assignResolvedCategory(kick, folders);
    EXPECT_EQ(kick.resolvedCategory, std::optional<std::string>("Snare"));

    SampleRecord named = kick;
    named.relPath = "Stuff/snare 01.wav";
    named.name = "snare 01";
    SampleBulkReads::assignResolvedCategory(named, folders);
    // A folder that yields no category is remembered as empty text, so the map tells "looked up,
    // nothing found" apart from "not looked up yet".
    EXPECT_EQ(folders.at("Stuff"), "");
    EXPECT_EQ(named.resolvedCategory, std::optional<std::string>("Snare"));

    SampleRecord top = named;
    top.relPath = "hat.wav";
    top.name = "hat";
    // A file directly under the root has no folder part, so resolving it must not add an entry to
    // the map.
    const auto before = folders.size();
    SampleBulkReads::assignResolvedCategory(top, folders);
    EXPECT_EQ(folders.size(), before);
}

// Both samples get the same segments, sounds and added Rain tag, and differ in length and in the
// regular_sample flag. Dismissals count for both, but the added tag shows only on the long one.
TEST_F(SampleQueryTest, SoundCorrectionsDismissAndAddForFieldRecordings) {
    for (std::int64_t id : {1, 2}) addSample({.id = id});
    db().run("UPDATE samples SET duration = 400 WHERE id = 1");  // a long recording
    db().run("UPDATE samples SET duration = 10, regular_sample = 1 WHERE id = 2");
    for (std::int64_t id : {1, 2}) {
        for (int idx = 0; idx < 2; ++idx) {
            // Segment 0 spans 0 to 10 and segment 1 spans 10 to 20. The embedding is two bytes
            // because the schema refuses a segment embedding that is empty or has an odd length.
            db().run("INSERT INTO sample_segments(sample_id, idx, start, end, embedding) VALUES(?, ?, ?, ?, x'0000')",
                     {id, idx, idx * 10.0, idx * 10.0 + 10});
        }
        db().run("INSERT INTO segment_sounds(sample_id, idx, sound, score) VALUES(?, 0, 'Dog', 1), (?, 1, 'Dog', 1), "
                 "(?, 0, 'Thunder', 1), (?, 1, 'Thunder', 1)",
                 {id, id, id, id});
        db().run("INSERT INTO sound_tags(sample_id, sound, start, end) VALUES(?, 'Rain', 0, 1)", {id});
    }
    // Dog is dismissed everywhere it occurs; Thunder keeps one segment.
    db().run("INSERT INTO dismissed_sound_spans(sample_id, sound, start, end) VALUES "
             "(1, 'Dog', 0, 20), (1, 'Thunder', 0, 10), (2, 'Dog', 0, 20)");
    for (const auto& records : {std::vector<SampleRecord>{*store->samples().sample(1), *store->samples().sample(2)}, store->sampleQuery().loadSamples()}) {
        // Dog's dismissed span 0 to 20 covers both segments, so Dog goes. Thunder's span 0 to 10
        // covers only segment 0, so segment 1 keeps it in the set.
        EXPECT_EQ(records[0].soundSet, (SoundSet{"Thunder", "Rain"}));
        EXPECT_EQ(records[1].soundSet, (SoundSet{"Thunder"}));
    }
}

TEST_F(SampleQueryTest, HidingIsOneTransaction) {
    for (std::int64_t id : {1, 2}) addSample({.id = id});
    // Id 99 matches no row and is passed over without an error, so the sum is 2.
    store->sampleQuery().setHidden({1, 2, 99}, true);
    EXPECT_EQ(db().scalarInt("SELECT SUM(hidden) FROM samples"), 2);
    store->sampleQuery().setHidden({}, false);
    // Makes the update fail on sample 2 only. Had the change to sample 1 been kept, the sum below
    // would be 1, so 2 shows that the whole call was rolled back.
    db().exec("CREATE TRIGGER refuse BEFORE UPDATE OF hidden ON samples WHEN NEW.id = 2 "
              "BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_THROW(store->sampleQuery().setHidden({1, 2}, false), DBError);
    EXPECT_EQ(db().scalarInt("SELECT SUM(hidden) FROM samples"), 2);
    store->freezeWrites();
    // Frozen writes are refused even when the id list is empty and there is nothing to change.
    EXPECT_THROW(store->sampleQuery().setHidden({}, true), DBError);
}

TEST_F(SampleQueryTest, FingerprintsOfAddedFoldersOnly) {
    addRoot(2, "/drive", true);
    addSample({.id = 1});
    addSample({.id = 2});
    addSample({.id = 3, .rootID = 2});
    // Sample 3 gets a fingerprint as well but is left out because of its root, and sample 2 is
    // left out because it has none. Only sample 1 remains.
    db().run("UPDATE samples SET fingerprint = 'f' || id WHERE id IN (1, 3)");
    EXPECT_EQ(store->sampleQuery().fingerprints(), (std::unordered_map<std::int64_t, std::string>{{1, "f1"}}));
}
