// Saving indexing results: one transaction per batch, with the side tables,
// cues and file metadata it touches; the file metadata operations and the cue
// import it relies on.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "SchemaTestSupport.hpp"
#include "SeedRows.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Records/SoundDescriptors.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryCategories.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryIndexResults.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/SampleWrite.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

namespace velk::test {
namespace {

// Sets title and keywords only; the other fields keep their defaults.
FileMetadata meta(std::string title, std::vector<std::string> keywords = {}) {
    FileMetadata out;
    out.title = std::move(title);
    out.keywords = std::move(keywords);
    return out;
}

// Gives each test a new library with one root and ten pending samples, ids 1 to 10, so an id such
// as 99 stands for a row that does not exist.
class IndexSaveTest : public ::testing::Test {
protected:
    IndexSaveTest() : store(std::make_unique<LibraryStore>(dir / "library.sqlite", Schema::steps(noVolumes()))) {
        rootID = rootWithoutVolume(*store, "/music");
        insertSamples(db(), rootID, 1, 10);
    }

    // The connection the store itself writes through. Tests below depend on that: a TEMP trigger
    // exists only for the connection that created it, and the statement observer is set on this
    // one too.
    SQLiteDB& db() { return store->writeConnection(); }

    // A complete indexing result that tests then alter. The fingerprint is "fp" plus the id, so a
    // test can make the stored row match it and have the file count as unchanged. No file info is
    // claimed, which leaves file metadata alone unless a test asks for it.
    static IndexedSample sample(std::int64_t id, std::size_t width = 4, std::string model = "m1") {
        IndexedSample s{};
        s.id = id;
        s.duration = 2.0;
        s.sampleRate = 44100;
        s.channels = 2;
        s.embedding.assign(width, 0.5f);
        s.fingerprint = "fp" + std::to_string(id);
        s.modelVersion = std::move(model);
        s.descriptors = SoundDescriptors{-12, -1, 11, 1500, false, 120.0, 0.8, 440.0, "A"};
        s.hasFileInfo = false;
        return s;
    }
    static IndexResult ok(IndexedSample s) { return IndexSuccess{std::move(s)}; }

    // Returns the first column of the first row for a query with one id placeholder. A NULL value
    // gives "NULL" and an absent row gives "none", so the two cases cannot be confused.
    std::string text(const std::string& sql, std::int64_t id) {
        auto rows = db().query(sql, {id}, [](Row& row) { return row.isNull(0) ? std::string("NULL") : row.text(0); });
        return rows.empty() ? "none" : rows.front();
    }
    // A query without a value gives -1, which no real count can equal.
    std::int64_t count(const std::string& sql) { return db().scalarInt(sql).value_or(-1); }
    // Leaves out the row ids, so cues that were deleted and inserted again compare equal to ones
    // that stayed.
    std::vector<std::pair<std::int64_t, std::string>> cueRows(std::int64_t id) {
        std::vector<std::pair<std::int64_t, std::string>> out;
        for (const CuePoint& cue : store->cues().cues(id)) out.emplace_back(cue.positionFrames, cue.label);
        return out;
    }

    // Has to be declared before the store: members are built in this order, and the store's path
    // comes from dir. Destruction runs in reverse, so the store goes first.
    TempDir dir;
    std::unique_ptr<LibraryStore> store;
    std::int64_t rootID = 0;
};

TEST_F(IndexSaveTest, SuccessAndFailureShareOneTransactionAndOneTime) {
    // The failure comes first, so the success after it shows that a failed sample does not stop
    // the batch.
    store->indexResults().save({IndexFailure{2, "The file is damaged."}, ok(sample(1))});
    EXPECT_EQ(text("SELECT status FROM samples WHERE id = ?", 1), "ok");
    EXPECT_EQ(text("SELECT status || '|' || error FROM samples WHERE id = ?", 2), "failed|The file is damaged.");
    EXPECT_EQ(count("SELECT COUNT(DISTINCT indexed_at) FROM samples WHERE id IN (1, 2)"), 1);
    const auto stored = db().query("SELECT embedding, loudness, bpm, key_name, is_loop FROM samples WHERE id = 1",
                                   [](Row& row) {
                                       return std::tuple(VectorCodec::decodeFloat16(row.blob(0)), row.double_(1),
                                                         row.double_(2), row.text(3), row.int_(4));
                                   });
    // Embeddings are stored as 16-bit floats; 0.5 survives that without rounding, which allows an
    // exact comparison.
    EXPECT_EQ(stored.at(0), std::tuple(std::vector<float>(4, 0.5f), -12.0, 120.0, std::string("A"), std::int64_t{0}));
    // The derivation row is replaced whole and carries the batch time.
    EXPECT_EQ(text("SELECT descriptor || '|' || COALESCE(location, 'NULL') || '|' || segment || '|' || "
                   "segment_regular || '|' || (indexed_at = (SELECT indexed_at FROM samples WHERE id = 1)) "
                   "FROM derivations WHERE sample_id = ?",
                   1),
              "2|NULL|0|0|1");
}

TEST_F(IndexSaveTest, AStoredPlaceIsNeverReplaced) {
    db().run("UPDATE samples SET latitude = 10, longitude = 20 WHERE id = 1");
    auto first = sample(1);
    first.location = GeoPoint::make(50, 8);
    auto second = sample(2);
    second.location = GeoPoint::make(50, 8);
    store->indexResults().save({ok(first), ok(second)});
    // The values come back as "10.0" and "20.0" because the columns hold real numbers. Sample 2
    // had no place, so it takes the one from its file.
    EXPECT_EQ(text("SELECT latitude || ',' || longitude FROM samples WHERE id = ?", 1), "10.0,20.0");
    EXPECT_EQ(text("SELECT latitude || ',' || longitude FROM samples WHERE id = ?", 2), "50.0,8.0");
}

TEST_F(IndexSaveTest, CuesOfAnUnchangedOrWaitingFileStayAsStored) {
    // Gives each row the fingerprint that sample() produces, for example "fp1" for id 1. Samples
    // that are to count as changed get "new" instead.
    db().run("UPDATE samples SET fingerprint = 'fp' || id");
    auto unchanged = sample(1);
    unchanged.cues = {{100, "file"}};
    // Cue 2's file changed, but an edit still waits to be written into it.
    auto waiting = sample(2);
    waiting.fingerprint = "new";
    waiting.cues = {{100, "file"}};
    db().run("INSERT INTO cue_points(sample_id, position_frames, label) VALUES(1, 5, 'edited'), (2, 6, 'edited')");
    // This outbox row is what marks sample 2 as having an edit still to be written. Without it the
    // sample would be treated like sample 3 and lose the edited cue.
    db().run("INSERT INTO cue_outbox(sample_id, generation) VALUES(2, 3)");
    // Cue 3's file changed with no edit waiting: the file's cues come in.
    auto changed = sample(3);
    changed.fingerprint = "new";
    changed.cues = {{100, "file"}};
    db().run("INSERT INTO cue_points(sample_id, position_frames, label) VALUES(3, 7, 'old')");
    // A sample with no stored cues takes the file's, repeats dropped.
    auto fresh = sample(4);
    fresh.fingerprint = "new";
    // A repeat is the same position and the same label: the second (9, "x") is dropped, while (9,
    // "y") stays.
    fresh.cues = {{9, "x"}, {9, "x"}, {9, "y"}};
    store->indexResults().save({ok(unchanged), ok(waiting), ok(changed), ok(fresh)});
    using Cues = std::vector<std::pair<std::int64_t, std::string>>;
    EXPECT_EQ(cueRows(1), (Cues{{5, "edited"}}));
    EXPECT_EQ(cueRows(2), (Cues{{6, "edited"}}));
    EXPECT_EQ(cueRows(3), (Cues{{100, "file"}}));
    EXPECT_EQ(cueRows(4), (Cues{{9, "x"}, {9, "y"}}));
}

TEST_F(IndexSaveTest, ImportKeepsMatchingRowsExactly) {
    // Fixed ids make it possible to tell a row that was kept from one that was deleted and
    // inserted again with equal values.
    db().run("INSERT INTO cue_points(id, sample_id, position_frames, label) VALUES(7, 1, 1000, 'A'), (8, 1, 1500, 'a')");
    // The last argument says whether the file changed. Stored cues are matched to the file's by
    // position and exact label, so only the cue at 1000 finds its row.
    store->cues().importFileCues(1, {{1000, "A"}, {1500, "A"}, {2000, "B"}}, true);
    const auto cues = store->cues().cues(1);
    ASSERT_EQ(cues.size(), 3u);
    EXPECT_EQ(cues[0], (CuePoint{7, 1, 1000, "A"}));
    EXPECT_EQ(cues[1].label, "A");  // 'a' is not 'A': row 8 went, a new row came
    EXPECT_NE(cues[1].id, 8);
    EXPECT_EQ(cues[2].positionFrames, 2000);
    // An unchanged file imports nothing.
    store->cues().importFileCues(1, {}, false);
    EXPECT_EQ(store->cues().cues(1).size(), 3u);
}

TEST_F(IndexSaveTest, ModelWidths) {
    // Different widths are fine as long as they belong to different models; each model gets a row
    // of its own.
    store->indexResults().save({ok(sample(1, 512, "a")), ok(sample(2, 200, "b"))});
    EXPECT_EQ(count("SELECT COUNT(*) FROM models"), 2);

    try {
        // Sample 3 comes first and settles the width of model "c" at 512, so sample 4 with 200
        // values contradicts it within the same batch.
        store->indexResults().save({ok(sample(3, 512, "c")), ok(sample(4, 200, "c"))});
        FAIL() << "two widths for one model were saved";
    } catch (const SampleWriteError& error) {
        // The text is compared in full, so both widths and the wording are part of what callers
        // get.
        EXPECT_STREQ(error.what(),
                     "The sound was not indexed: the model makes vectors of 512 values and this one has 200.");
    }
    // The error undoes the whole batch: sample 3, which was valid, is pending again, and the model
    // it introduced is gone.
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples WHERE id IN (3, 4) AND status = 'pending'"), 2);
    EXPECT_EQ(count("SELECT COUNT(*) FROM models WHERE id = 'c'"), 0);
}

TEST_F(IndexSaveTest, SegmentsAndFieldRecordingMark) {
    auto shortOne = sample(1);
    auto longOne = sample(2);
    longOne.duration = 400;
    longOne.segments = {{0, 10, {1, 0, 0, 0}}, {20, 30, {0, 1, 0, 0}}};
    // Old segments at index 0 and 5. The new result has just two, so replacing by index alone
    // would leave the one at 5 behind.
    db().run("INSERT INTO sample_segments(sample_id, idx, start, end, embedding) VALUES(2, 0, 0, 1, x'0000'), "
             "(2, 5, 0, 1, x'0000')");
    store->indexResults().save({ok(shortOne), ok(longOne)});
    EXPECT_EQ(text("SELECT segment || '|' || segment_regular FROM derivations WHERE sample_id = ?", 1), "0|0");
    EXPECT_EQ(text("SELECT segment || '|' || segment_regular FROM derivations WHERE sample_id = ?", 2), "1|1");
    EXPECT_EQ(store->segments().segments(2), longOne.segments);
    // A library with a manual field recording looks the rule up even for short samples.
    db().run("UPDATE samples SET category_manual = 'Field recording' WHERE id = 1");
    // The same two-second sample was saved with a mark of 0 above; the manual category is the one
    // thing that differs, and the mark is now 1.
    store->indexResults().save({ok(shortOne)});
    EXPECT_EQ(text("SELECT segment_regular FROM derivations WHERE sample_id = ?", 1), "1");
}

TEST_F(IndexSaveTest, FileMetadataIsWrittenReplacedAndRemoved) {
    auto tagged = sample(1);
    // States that the file was read for metadata. This is what gives location a value in the
    // derivation row, where a sample without file info has NULL.
    tagged.hasFileInfo = true;
    tagged.fileMetadata = meta("Thunder", {"Rain", "Storm"});
    store->indexResults().save({ok(tagged)});
    EXPECT_EQ(store->fileMeta().fileMetadata(1), tagged.fileMetadata);
    EXPECT_EQ(text("SELECT location FROM derivations WHERE sample_id = ?", 1), "2");
    // Empty metadata together with hasFileInfo means the file holds none, so the stored row is
    // removed. With hasFileInfo false it would say nothing about the file.
    tagged.fileMetadata = FileMetadata{};
    store->indexResults().save({ok(tagged)});
    EXPECT_EQ(store->fileMeta().fileMetadata(1), std::nullopt);
}

TEST_F(IndexSaveTest, AVanishedRowIsSkipped) {
    // Id 99 has no row in samples. It carries cues and metadata so that each side table could be
    // left with an orphan.
    auto gone = sample(99);
    gone.cues = {{1, "x"}};
    gone.hasFileInfo = true;
    gone.fileMetadata = meta("t");
    store->indexResults().save({ok(sample(1)), ok(gone)});
    // The vanished sample must not fail the batch, so the one saved along with it is still stored.
    EXPECT_EQ(text("SELECT status FROM samples WHERE id = ?", 1), "ok");
    EXPECT_EQ(count("SELECT COUNT(*) FROM derivations WHERE sample_id = 99"), 0);
    // Counting the whole table is enough, since sample 1 brought neither metadata nor cues.
    EXPECT_EQ(count("SELECT COUNT(*) FROM file_meta"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM cue_points"), 0);
}

TEST_F(IndexSaveTest, AFailureAtTheLastStatementLeavesNothing) {
    // Only the last sample brings file metadata, so the trigger fires after the others were
    // written. ABORT undoes just the statement that failed; the earlier writes disappear only
    // because the surrounding transaction is rolled back.
    db().exec("CREATE TEMP TRIGGER refuse BEFORE INSERT ON file_meta BEGIN SELECT RAISE(ABORT, 'injected'); END");
    auto last = sample(3);
    last.hasFileInfo = true;
    last.fileMetadata = meta("t");
    EXPECT_THROW(store->indexResults().save({ok(sample(1)), IndexFailure{2, "bad"}, ok(last)}), DBError);
    EXPECT_EQ(count("SELECT COUNT(*) FROM samples WHERE status = 'pending'"), 10);
    EXPECT_EQ(count("SELECT COUNT(*) FROM derivations"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM models"), 0);
}

// ---- File metadata operations ---------------------------------------------

TEST_F(IndexSaveTest, KeywordsAreJoinedAndFoldIntoTheSearchText) {
    store->fileMeta().saveFileMetadata({{1, meta("Night", {"Rain", "Storm"})}});
    // Keywords are joined with the control character 0x1F, which lets one contain spaces or
    // commas. The literal works because "S" is no hex digit; a letter from a to f in its place
    // would be read as part of the escape.
    EXPECT_EQ(text("SELECT keywords FROM file_meta WHERE sample_id = ?", 1), "Rain\x1fStorm");
    EXPECT_EQ(store->fileMeta().fileMetadata(1)->keywords, (std::vector<std::string>{"Rain", "Storm"}));
    const auto search = store->fileMeta().fileMetadataSearchText();
    // The search text is in lower case with keywords separated by spaces, and position 0 below
    // shows that it starts with the title.
    EXPECT_NE(search.at(1).find("rain storm"), std::string::npos);
    EXPECT_EQ(search.at(1).find("night "), 0u);
}

TEST_F(IndexSaveTest, FileKeywordsAreAskedInChunksOf500) {
    // Adds 1190 rows from id 11 on, so the ids run up to 1200 without a gap.
    insertSamples(db(), rootID, 11, 1190);
    store->fileMeta().saveFileMetadata({{3, meta("", {"a", "b"})}, {4, meta("only a title")},
                             {1200, meta("", {"z"})}});
    std::vector<std::size_t> placeholders;
    // Picks out the keyword query by a piece of its SQL and counts its placeholders, which gives
    // the number of ids asked for at once. Changing that condition in the query means changing it
    // here.
    db().setStatementObserver([&](std::string_view sql) {
        if (sql.find("keywords != ''") != std::string_view::npos)
            placeholders.push_back(static_cast<std::size_t>(std::count(sql.begin(), sql.end(), '?')));
    });
    std::vector<std::int64_t> ids;
    for (std::int64_t id = 1; id <= 1200; ++id) ids.push_back(id);
    const auto keywords = store->fileMeta().fileKeywords(ids);
    // The observer refers to a local vector, so it is taken off before that goes out of scope; the
    // store outlives it.
    db().setStatementObserver({});
    // 1200 ids make two full chunks of 500 and a last one of 200, and sample 1200 shows that the
    // last one's results are merged in.
    EXPECT_EQ(placeholders, (std::vector<std::size_t>{500, 500, 200}));
    // Sample 4 has a title but no keywords, so it is absent from the map instead of having an
    // empty list.
    EXPECT_EQ(keywords.size(), 2u);
    EXPECT_EQ(keywords.at(3), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(keywords.at(1200), (std::vector<std::string>{"z"}));
}

TEST_F(IndexSaveTest, KeywordsOfASampleDropRepeatsIgnoringCase) {
    SampleRecord record{};
    record.tags = {"Kick", "dark"};
    record.setMoodsManual(std::vector<std::string>{"Dark", "Epic"});
    // Tags come before moods and the first spelling wins: "Dark" is dropped because "dark" is
    // already there, and "Epic" is added.
    EXPECT_EQ(LibraryFileMeta::keywords(record), (std::vector<std::string>{"Kick", "dark", "Epic"}));
}

TEST_F(IndexSaveTest, SaveFileInfo) {
    store->fileMeta().saveFileMetadata({{1, meta("old")}});
    db().run("UPDATE samples SET latitude = 1, longitude = 2, indexed_at = 50 WHERE id = 2");
    // Returns how many entries had no sample row. Here that is just id 99; the entries before and
    // after it are still saved.
    const std::int64_t skipped = store->fileMeta().saveFileInfo({
        {1, std::nullopt, FileMetadata{}},
        {99, GeoPoint::make(5, 5), meta("orphan")},
        {2, GeoPoint::make(5, 5), meta("kept place")},
    });
    EXPECT_EQ(skipped, 1);
    EXPECT_EQ(store->fileMeta().fileMetadata(1), std::nullopt);
    // Sample 1 was never indexed, so its new derivation row gets the time 0. Sample 2 takes over
    // the 50 from its sample row.
    EXPECT_EQ(text("SELECT location || '|' || indexed_at FROM derivations WHERE sample_id = ?", 1), "2|0.0");
    EXPECT_EQ(text("SELECT location || '|' || indexed_at FROM derivations WHERE sample_id = ?", 2), "2|50.0");
    // The stored place wins over the file's, as when saving indexing results, although the title
    // from the same entry is taken.
    EXPECT_EQ(text("SELECT latitude FROM samples WHERE id = ?", 2), "1.0");
    EXPECT_EQ(store->fileMeta().fileMetadata(2)->title, "kept place");
    EXPECT_EQ(count("SELECT COUNT(*) FROM file_meta WHERE sample_id = 99"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM derivations WHERE sample_id = 99"), 0);
}

TEST_F(IndexSaveTest, ManualCategoriesAreSetAndClearedTogether) {
    store->categories().setManualCategories({{1, "Kick"}, {2, "Snare"}});
    // An entry without a value clears the category. Sample 2 is not in this second call and so
    // keeps its own.
    store->categories().setManualCategories({{1, std::nullopt}});
    EXPECT_EQ(text("SELECT category_manual FROM samples WHERE id = ?", 1), "NULL");
    EXPECT_EQ(text("SELECT category_manual FROM samples WHERE id = ?", 2), "Snare");
}

}  // namespace
}  // namespace velk::test
