/*
 * Segments are written, counted, walked in pages and thrown away again when a recording has to be
 * indexed anew. Writing replaces a recording's segments together with their sound labels and notes
 * in derivations how the segmentation was made. The page walks go by recording and idx across the
 * recordings of one model, and the labelled walk adds a one-byte code for the best sound of a
 * segment. The last tests follow the status column, which sends recordings back to pending when
 * their segmentation no longer fits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibrarySegments.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

using namespace velk;

namespace {

class SegmentsTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    SegmentsTest() {
        addRoot(1, "/lib");
        // Recordings under this second root are the ones the page walk has to pass over.
        addRoot(2, "/drive", true);
    }

    // An indexed recording of model "m".
    void addRecording(std::int64_t id, double duration = 400, std::int64_t root = 1) {
        addSample({.id = id, .rootID = root});
        db().run("UPDATE samples SET model_version = 'm', duration = ?, indexed_at = 10 WHERE id = ?", {duration, id});
    }

    // The embedding holds the recording's id and the idx, so values read back show which segment
    // they came from. With a count of 3 the starts are 30, 20 and 10.
    static std::vector<SegmentEmbedding> segmentsOf(std::int64_t id, int count) {
        std::vector<SegmentEmbedding> out;
        for (int i = 0; i < count; ++i) {
            const double start = 10.0 * (count - i);  // starts need not ascend
            out.push_back({start, start + 5, {static_cast<float>(id), static_cast<float>(i)}});
        }
        return out;
    }

    // Gives the segmentation version and the regular flag as "version/flag", or "none" when the
    // recording has no derivations row.
    std::string derivation(std::int64_t id) {
        auto rows = db().query("SELECT segment || '/' || segment_regular FROM derivations WHERE sample_id = ?", {id},
                               [](Row& row) { return row.text(0); });
        return rows.empty() ? "none" : rows.front();
    }

    struct Page {
        std::vector<std::int64_t> ids;
        std::vector<TimeSpan> spans;
        std::vector<float> values;
    };
    // Copies the ranges given to the callback, so the pages can be compared after the walk has
    // ended.
    std::vector<Page> walk(std::int64_t chunkSize) {
        std::vector<Page> pages;
        store->segments().forEachSegmentChunk("m", chunkSize, [&](auto ids, auto spans, auto values) {
            pages.push_back({{ids.begin(), ids.end()}, {spans.begin(), spans.end()}, {values.begin(), values.end()}});
        });
        return pages;
    }

    struct LabeledPage {
        std::vector<std::int64_t> ids;
        std::vector<std::uint16_t> halves;
        std::vector<std::uint8_t> labels;
    };
    // The names come back when the walk returns, so they go out through the parameter. A label in
    // a page is an index into them, or noSound.
    std::vector<LabeledPage> labeledWalk(std::int64_t chunkSize, std::vector<std::string>& names) {
        std::vector<LabeledPage> pages;
        names = store->segments().forEachLabeledFloat16SegmentChunk("m", chunkSize, [&](auto ids, auto, auto halves, auto labels, auto) {
            pages.push_back({{ids.begin(), ids.end()}, {halves.begin(), halves.end()}, {labels.begin(), labels.end()}});
        });
        return pages;
    }

    void addSound(std::int64_t id, int idx, const std::string& sound, double score) {
        db().run("INSERT INTO segment_sounds(sample_id, idx, sound, score) VALUES(?, ?, ?, ?)", {id, idx, sound, score});
    }
};

}  // namespace

TEST_F(SegmentsTest, WritingReplacesSegmentsInArrayOrderAndRecordsTheSegmentation) {
    addRecording(1);
    store->segments().writeSegments(1, segmentsOf(1, 3));
    // This label belongs to the first set of segments. It must go with them, or it would describe
    // the new segment that takes over idx 0.
    addSound(1, 0, "Bird", 0.9);
    // The starts descend, so equality here shows that the place in the array sets the idx and that
    // nothing is sorted by time.
    EXPECT_EQ(store->segments().segments(1), segmentsOf(1, 3));
    EXPECT_EQ(store->segments().segmentCount(1), 3);
    EXPECT_EQ(derivation(1), "1/1");

    store->segments().writeSegments(1, segmentsOf(1, 2));
    EXPECT_EQ(store->segments().segments(1), segmentsOf(1, 2));
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM segment_sounds"), 0);

    // A short regular recording written with none: version 0, flag 0, not stale.
    addRecording(2, 12);
    store->segments().writeSegments(2, {});
    EXPECT_EQ(derivation(2), "0/0");
    EXPECT_EQ(store->segments().segmentCount(2), 0);
    EXPECT_EQ(store->segments().markFieldRecordingsStale(), 0);
    EXPECT_THROW(store->segments().writeSegments(2, {{0, 1, {}}}), DBError);  // an empty embedding is refused
}

TEST_F(SegmentsTest, PagesCrossRecordingsAndBeginInsideOne) {
    addRecording(1);
    addRecording(2);
    addRecording(3, 400, 2);  // a connected drive's recording is not walked
    store->segments().writeSegments(1, segmentsOf(1, 3));
    store->segments().writeSegments(2, segmentsOf(2, 2));
    store->segments().writeSegments(3, segmentsOf(3, 2));
    // Five segments in pages of two: (1,0) (1,1), then (1,2) (2,0), then (2,1) alone. The two of
    // recording 3 would have made a fourth page.
    const auto pages = walk(2);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].ids, (std::vector<std::int64_t>{1, 1}));
    EXPECT_EQ(pages[1].ids, (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(pages[1].values, (std::vector<float>{1, 2, 2, 0}));  // idx 2 of the first, then idx 0 of the next
    // The segment with idx 2 of three starts at 10 * (3 - 2) = 10 and lasts 5 s.
    EXPECT_EQ(pages[1].spans[0], (TimeSpan{10, 15}));
    EXPECT_EQ(pages[2].ids, (std::vector<std::int64_t>{2}));
}

TEST_F(SegmentsTest, SegmentPagesUseTheKeyWithoutSorting) {
    std::string plan;
    // The statement is spelled out here, so a change to the store's own query does not reach this
    // test. In SQLite a CROSS JOIN keeps the segments as the outer loop, whose key already gives
    // the wanted order. The bound pair (0, -1) lies before idx 0, so a walk can start with it.
    // Column 3 of the plan holds the readable text.
    db().forEach("EXPLAIN QUERY PLAN SELECT g.sample_id, g.idx, g.start, g.end, g.embedding FROM sample_segments g\n"
                 "CROSS JOIN samples s ON s.id = g.sample_id\n"
                 "WHERE s.status = 'ok' AND s.model_version = ? AND s.root_id IN (SELECT id FROM roots WHERE "
                 "transient = 0)\n  AND (g.sample_id, g.idx) > (?, ?)\nORDER BY g.sample_id, g.idx LIMIT ?",
                 {"m", 0, -1, 10}, [&](Row& row) { plan += row.text(3) + "\n"; });
    EXPECT_NE(plan.find("SEARCH g USING INDEX sqlite_autoindex_sample_segments_1"), std::string::npos) << plan;
    // A temporary B-tree would mean sorting the remaining rows again for each page.
    EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
}

TEST_F(SegmentsTest, LabelledWalkTakesEachSegmentsBestSoundAndCapsTheNames) {
    addRecording(1);
    addRecording(2);
    store->segments().writeSegments(1, segmentsOf(1, 3));
    store->segments().writeSegments(2, segmentsOf(2, 1));
    addSound(1, 0, "Rain", 0.5);
    addSound(1, 0, "Bird", 0.5);  // equal scores: the name first in text order
    addSound(1, 0, "Wind", 0.2);
    addSound(1, 2, "Rain", 0.7);
    addSound(2, 0, "Wind", 0.9);
    std::vector<std::string> names;
    auto pages = labeledWalk(2, names);
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(names, (std::vector<std::string>{"Bird", "Rain", "Wind"}));
    // Idx 1 has no sound row and still takes its place in the page, marked noSound, so labels stay
    // in step with ids.
    EXPECT_EQ(pages[0].labels, (std::vector<std::uint8_t>{0, SegmentChunk::noSound}));
    EXPECT_EQ(pages[1].labels, (std::vector<std::uint8_t>{1, 2}));
    // 0x3C00 is 1.0 in half precision. The embedding (1, 1) comes back as it was written and is
    // not scaled to unit length.
    EXPECT_EQ(pages[0].halves, (std::vector<std::uint16_t>{0x3C00, 0x0000, 0x3C00, 0x3C00}));  // raw 1, 0, 1, 1

    // 300 segments with a name each: the first 255 names get codes, the rest none.
    addRecording(3);
    std::vector<SegmentEmbedding> many(300, SegmentEmbedding{0, 1, {0.5f}});
    store->segments().writeSegments(3, many);
    db().transaction([&] {
        // Counting from 1000 keeps the names at four digits, so their text order is also their
        // number order and the 255th is s1254.
        for (int i = 0; i < 300; ++i) addSound(3, i, std::string("s").append(std::to_string(1000 + i)), 1);
    });
    // Leaves recording 3 alone in the walk, so the position in the page equals the idx. Its
    // one-float embeddings also differ in width from the others.
    db().run("DELETE FROM sample_segments WHERE sample_id < 3");
    pages = labeledWalk(1000, names);
    ASSERT_EQ(names.size(), 255u);
    EXPECT_EQ(names.back(), "s1254");
    // A label is one byte: 255 names use the codes 0 to 254, which leaves a value free for
    // noSound.
    EXPECT_EQ(pages[0].labels[254], 254);
    EXPECT_EQ(pages[0].labels[255], SegmentChunk::noSound);
    EXPECT_EQ(pages[0].labels[299], SegmentChunk::noSound);
}

TEST_F(SegmentsTest, RegularSampleChoiceRequeuesAndDropsSegmentsAndMoods) {
    addRecording(1);
    addRecording(2);
    // A missing file cannot be indexed, so this recording must keep its status while its segments
    // and automatic category still go.
    db().run("UPDATE samples SET status = 'missing', category = 'Rain' WHERE id = 2");
    store->segments().writeSegments(1, segmentsOf(1, 2));
    store->segments().writeSegments(2, segmentsOf(2, 2));
    db().run("INSERT INTO sample_moods(sample_id, mood, z) VALUES(1, 'calm', 1.5)");
    store->setMeta("mood_state", "x");
    store->setMeta("sounds_state", "y");
    store->segments().setRegularSamples({{1, true, std::nullopt}, {2, false, "Field recording"}});
    // The dash stands for NULL, which would otherwise turn into nothing when the four columns are
    // joined.
    auto state = db().query("SELECT status, regular_sample, COALESCE(category_manual, '-'), COALESCE(category, '-') "
                            "FROM samples ORDER BY id",
                            [](Row& row) { return row.text(0) + row.text(1) + row.text(2) + row.text(3); });
    EXPECT_EQ(state, (std::vector<std::string>{"pending1--", "missing0Field recording-"}));
    EXPECT_EQ(store->segments().segmentCount(1) + store->segments().segmentCount(2), 0);
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM sample_moods"), 0);
    // Both states describe results computed from the segments, so they are dropped along with
    // them.
    EXPECT_EQ(store->meta("mood_state"), std::nullopt);
    EXPECT_EQ(store->meta("sounds_state"), std::nullopt);
}

TEST_F(SegmentsTest, RecordingsWhoseSegmentationNoLongerFitsGoBackToIndexing) {
    addRecording(1, 400);  // field recording with its segments: current
    addRecording(2, 12);   // regular with none: current
    addRecording(3, 12);   // made a field recording by hand, still version 0
    addRecording(4, 400);  // field recording never segmented
    store->segments().writeSegments(1, segmentsOf(1, 2));
    store->segments().writeSegments(2, {});
    store->segments().writeSegments(3, {});
    // The category set by hand outweighs the length of 12 s, so the version 0 that was right for a
    // regular recording no longer fits.
    db().run("UPDATE samples SET category_manual = 'Field recording' WHERE id = 3");
    EXPECT_EQ(store->segments().markFieldRecordingsStale(), 2);
    auto statuses = db().query("SELECT status FROM samples ORDER BY id", [](Row& row) { return row.text(0); });
    EXPECT_EQ(statuses, (std::vector<std::string>{"ok", "ok", "pending", "pending"}));
    // The two recordings are pending by now, so a second call finds nothing to send back.
    EXPECT_EQ(store->segments().markFieldRecordingsStale(), 0);
}
