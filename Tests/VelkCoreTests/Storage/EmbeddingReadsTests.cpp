/*
 * Exercises the ways stored embeddings are read back: a walk in decoded chunks, a walk over the
 * raw half-precision blobs, and a lookup by sample id. Test rows get vectors computed from their
 * ids, so an expected value can be worked out again instead of being stored beside the row. Chunks
 * are copied out of the callback for later comparison, and a statement observer shows how many
 * queries a read took. The last test looks at the query plan rather than at results.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

using namespace velk;

namespace {

class EmbeddingReadsTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    EmbeddingReadsTest() {
        addRoot(1, "/lib");
        // Rows under this transient root must stay out of both walks, while the lookup by id still
        // returns them.
        addRoot(2, "/drive", true);
    }

    // A vector only its id makes, exact in half precision.
    static std::vector<float> vectorOf(std::int64_t id, std::size_t width) {
        std::vector<float> out(width);
        // Id 253 with width 3 gives 3, 3.25, 3.5. The remainder keeps values small enough for
        // quarters to survive half precision; ids 250 apart therefore share a vector.
        for (std::size_t i = 0; i < width; ++i) out[i] = static_cast<float>(id % 250) + 0.25f * static_cast<float>(i);
        return out;
    }

    // Embedded rows written with plain SQL; the schema's shape check applies to
    // updates of model versions it knows, and "m" is not one of them.
    void addEmbedded(std::int64_t first, std::int64_t count, std::size_t width, std::int64_t root = 1,
                     const std::string& model = "m", const std::string& status = "ok") {
        // One transaction for the whole batch spares a commit per row, which matters for the tests
        // with 5000 rows.
        db().transaction([&] {
            for (std::int64_t id = first; id < first + count; ++id) {
                db().run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, model_version, "
                         "embedding) VALUES(?, ?, ?, 'x', 'wav', 1, 0, ?, ?, ?)",
                         {id, root, std::string("s").append(std::to_string(id)).append(".wav"), status, model,
                          VectorCodec::encodeFloat16(vectorOf(id, width))});
            }
        });
    }

    // Owns copies of what the callback receives: spans do not keep their data alive, and tests
    // look at the chunks after the walk has ended.
    struct Chunk {
        std::vector<std::int64_t> ids;
        std::vector<float> flat;
        std::int64_t count;
    };
    std::vector<Chunk> walk(std::int64_t chunkSize, bool excludingFieldRecordings = false) {
        std::vector<Chunk> chunks;
        store->embeddings().forEachEmbeddingChunk("m", chunkSize, excludingFieldRecordings,
                                     [&](std::span<const std::int64_t> ids, std::span<const float> flat,
                                         std::int64_t count) {
                                         chunks.push_back({{ids.begin(), ids.end()}, {flat.begin(), flat.end()}, count});
                                     });
        return chunks;
    }

    // Counts the statements borrowed whose text begins with `prefix`.
    int countStatements(const std::string& prefix) {
        auto counter = std::make_shared<int>(0);
        // Counting starts here, so call this before the read to be measured. Observer and fixture
        // share the counter, and the returned number is its position in `counters_`, to be passed
        // to `counted`.
        db().setStatementObserver([counter, prefix](std::string_view sql) {
            if (sql.starts_with(prefix)) ++*counter;
        });
        counters_.push_back(counter);
        return static_cast<int>(counters_.size()) - 1;
    }
    int counted(int which) { return *counters_.at(static_cast<std::size_t>(which)); }

    std::string planOf(const std::string& sql, const std::vector<SQLValue>& values) {
        std::string plan;
        // Column 3 of SQLite's EXPLAIN QUERY PLAN output is the readable description of a step.
        db().forEach("EXPLAIN QUERY PLAN " + sql, values, [&](Row& row) { plan += row.text(3) + "\n"; });
        return plan;
    }

    std::vector<std::shared_ptr<int>> counters_;
};

}  // namespace

TEST_F(EmbeddingReadsTest, DecodedWalkClampsChunksTo4096AndEndsWithOneEmptyQuery) {
    addEmbedded(1, 5000, 4);
    const int walks = countStatements("SELECT id, embedding FROM samples");
    // The size asked for would hold all 5000 rows, yet they arrive as 4096 + 904.
    const auto chunks = walk(10'000);
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0].count, 4096);
    EXPECT_EQ(chunks[0].flat.size(), 4096u * 4);
    EXPECT_EQ(chunks[1].count, 904);
    EXPECT_EQ(chunks[1].ids.size(), 904u);
    EXPECT_EQ(chunks[1].flat.size(), 904u * 4);
    EXPECT_EQ(chunks[1].ids.front(), 4097);
    // A short chunk does not end the walk: after the queries for 4096 and 904 rows, a third one
    // finds nothing and stops it.
    EXPECT_EQ(counted(walks), 3);
    // Row i of a chunk sits at i × width.
    const std::vector<float> last(chunks[1].flat.end() - 4, chunks[1].flat.end());
    EXPECT_EQ(last, vectorOf(5000, 4));
    const std::vector<float> first(chunks[0].flat.begin(), chunks[0].flat.begin() + 4);
    EXPECT_EQ(first, vectorOf(1, 4));
}

TEST_F(EmbeddingReadsTest, ChunkSizesBelowOneBehaveAsOne) {
    addEmbedded(1, 3, 2);
    for (std::int64_t size : {0, -5}) {
        const auto chunks = walk(size);
        ASSERT_EQ(chunks.size(), 3u) << size;
        for (const auto& chunk : chunks) EXPECT_EQ(chunk.count, 1);
        EXPECT_EQ(chunks[2].flat, vectorOf(3, 2));
    }
}

TEST_F(EmbeddingReadsTest, WalkSwitchesToRowByRowOnARowOfAnotherWidth) {
    addEmbedded(1, 2, 4);
    addEmbedded(3, 1, 2);
    addEmbedded(4, 2, 4);
    // One chunk: packed rows 1 and 2 are decoded first, then every row as it comes.
    auto chunks = walk(10);
    ASSERT_EQ(chunks.size(), 1u);
    std::vector<float> expected;
    for (std::int64_t id = 1; id <= 5; ++id) {
        // The widths 4, 4, 2, 4, 4 put 18 floats in a row without padding. Row 4 thus starts at
        // 10, not at 3 × 4 = 12, so position times width does not find a row in such a chunk.
        const auto v = vectorOf(id, id == 3 ? 2 : 4);
        expected.insert(expected.end(), v.begin(), v.end());
    }
    EXPECT_EQ(chunks[0].flat, expected);
    EXPECT_EQ(chunks[0].count, 5);
    // Chunks of two: the first packed, the rest row by row (each chunk starts empty).
    chunks = walk(2);
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].flat.size(), 8u);
    // Rows 3 and 4 share this chunk: 2 + 4 floats.
    EXPECT_EQ(chunks[1].flat.size(), 6u);
    EXPECT_EQ(chunks[2].flat, vectorOf(5, 4));
}

TEST_F(EmbeddingReadsTest, OddLengthBlobsAreDecodedRowByRowWithoutOverrunning) {
    // Only an insert can store one: the schema refuses it on update.
    db().run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, model_version, embedding) "
             "VALUES(1, 1, 'a.wav', 'a', 'wav', 1, 0, 'ok', 'm', ?)",
             {SQLValue::Blob{0x00, 0x3C, 0x00, 0x40, 0x11}});
    addEmbedded(2, 1, 2);
    const auto chunks = walk(4);
    ASSERT_EQ(chunks.size(), 1u);
    // The five-byte blob yields two values; its leftover byte adds none and does not shift the row
    // that follows.
    std::vector<float> expected{1.0f, 2.0f};
    const auto second = vectorOf(2, 2);
    expected.insert(expected.end(), second.begin(), second.end());
    EXPECT_EQ(chunks[0].flat, expected);
}

TEST_F(EmbeddingReadsTest, OnlyEmbeddedRowsOfTheModelInAddedFoldersAreWalked) {
    EXPECT_EQ(store->embeddings().embeddedDimension("m"), std::nullopt);
    const int walks = countStatements("SELECT id, embedding FROM samples");
    EXPECT_TRUE(walk(100).empty());
    // With no matching row the callback is never called, and the first query already ends the
    // walk.
    EXPECT_EQ(counted(walks), 1);

    addEmbedded(1, 1, 4, 2);                  // transient root
    addEmbedded(2, 1, 4, 1, "other");         // another model
    addEmbedded(3, 1, 4, 1, "m", "pending");  // not indexed
    addEmbedded(4, 1, 8);
    addEmbedded(5, 1, 4);
    EXPECT_EQ(store->embeddings().embeddedDimension("m"), 8);  // from the smallest id
    // Row 5 is 4 wide and still walked, although the dimension reported is 8: that number
    // describes the first row and filters nothing.
    EXPECT_EQ(walk(100).at(0).ids, (std::vector<std::int64_t>{4, 5}));
    std::vector<std::int64_t> raw;
    store->embeddings().forEachFloat16EmbeddingChunk("m", 100, [&](const LibraryEmbeddings::Float16Chunk& chunk) {
        for (const auto& [id, blob] : chunk) raw.push_back(id);
    });
    EXPECT_EQ(raw, (std::vector<std::int64_t>{4, 5}));
}

TEST_F(EmbeddingReadsTest, FieldRecordingsCanBeLeftOut) {
    addEmbedded(1, 4, 2);
    // Row 1 counts as a field recording by its duration and row 2 by its manual category. Row 3 is
    // as long as row 1, but `regular_sample` overrides that, so it stays in.
    db().run("UPDATE samples SET duration = 400 WHERE id = 1");
    db().run("UPDATE samples SET category_manual = ? WHERE id = 2", {std::string(FieldRecording::categoryName)});
    db().run("UPDATE samples SET duration = 400, regular_sample = 1 WHERE id = 3");
    EXPECT_EQ(walk(10, true).at(0).ids, (std::vector<std::int64_t>{3, 4}));
    EXPECT_EQ(walk(10, false).at(0).ids, (std::vector<std::int64_t>{1, 2, 3, 4}));
}

TEST_F(EmbeddingReadsTest, RawWalkTakesTheChunkSizeAsGiven) {
    addEmbedded(1, 5000, 2);
    std::vector<std::size_t> sizes;
    // 4500 lies above the 4096 at which the decoded walk caps its chunks, so a first chunk of 4500
    // shows that no such cap applies here.
    store->embeddings().forEachFloat16EmbeddingChunk("m", 4500, [&](const LibraryEmbeddings::Float16Chunk& chunk) {
        sizes.push_back(chunk.size());
        EXPECT_EQ(chunk.front().second, VectorCodec::encodeFloat16(vectorOf(chunk.front().first, 2)));
    });
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4500, 500}));
    sizes.clear();
    // A size of 0 delivers nothing here, whereas the decoded walk treats it as 1.
    store->embeddings().forEachFloat16EmbeddingChunk("m", 0, [&](const LibraryEmbeddings::Float16Chunk& chunk) { sizes.push_back(chunk.size()); });
    EXPECT_TRUE(sizes.empty());
}

TEST_F(EmbeddingReadsTest, EmbeddingsOfGivenSamplesReadInSlicesOf500) {
    addEmbedded(1, 1300, 2);
    addEmbedded(2000, 1, 2, 2, "other", "failed");
    EXPECT_EQ(store->embeddings().embeddings({}), LibraryEmbeddings::Embeddings{});

    std::vector<std::int64_t> ids;
    // Descending ids tell slice order from id order. The slices are 1200 to 701, 700 to 201 and
    // 200 to 1, each read ascending, so the result starts at 701, has 201 at position 500 and ends
    // with 200.
    for (std::int64_t id = 1200; id >= 1; --id) ids.push_back(id);
    const int reads = countStatements("SELECT id, embedding FROM samples WHERE id IN");
    const auto result = store->embeddings().embeddings(ids);
    EXPECT_EQ(counted(reads), 3);
    ASSERT_EQ(result.ids.size(), 1200u);
    EXPECT_EQ(result.ids.front(), 701);  // ascending within each slice, slices in the given order
    EXPECT_EQ(result.ids[500], 201);
    EXPECT_EQ(result.ids.back(), 200);
    EXPECT_EQ(result.dim, 2);
    EXPECT_EQ(std::vector<float>(result.flat.begin(), result.flat.begin() + 2), vectorOf(701, 2));

    // Any status, model or folder; unknown ids left out; a repeat within one slice once.
    const auto mixed = store->embeddings().embeddings({2000, 5, 5, 99999});
    // All four ids fit in one slice, so 5 comes before 2000 despite the order asked for. Two rows
    // of width 2 make the 4 floats.
    EXPECT_EQ(mixed.ids, (std::vector<std::int64_t>{5, 2000}));
    EXPECT_EQ(mixed.flat.size(), 4u);
}

TEST_F(EmbeddingReadsTest, WalkUsesAnIndexWithoutSorting) {
    addEmbedded(1, 50, 2);
    addEmbedded(51, 50, 2, 2, "other", "pending");
    // As opened, and once the planner has statistics.
    for (bool analyzed : {false, true}) {
        // Statistics can change which index the planner picks, so the plan has to hold both
        // without and with them.
        if (analyzed) db().exec("ANALYZE");
        for (const std::string& filter : {std::string(), " AND NOT " + FieldRecording::sqlIs("")}) {
            // The plan is taken from the text written here, so a change to the walk's query has to
            // be carried over by hand for this test to keep its meaning.
            const std::string plan = planOf(
                "SELECT id, embedding FROM samples\nWHERE status = 'ok' AND model_version = ? AND embedding IS NOT "
                "NULL AND root_id IN (SELECT id FROM roots WHERE transient = 0)" +
                    filter + " AND id > ? ORDER BY id LIMIT ?",
                {"m", 0, 100});
            // SQLite writes SEARCH where it seeks through an index or key and SCAN where it passes
            // over the whole table. A TEMP B-TREE step would mean the rows are sorted for ORDER BY
            // instead of being read in id order.
            EXPECT_NE(plan.find("SEARCH samples USING"), std::string::npos) << plan;
            EXPECT_EQ(plan.find("TEMP B-TREE"), std::string::npos) << plan;
        }
    }
}
