/*
 * Checks the vector index the store builds for one model version: which rows enter it, how wide it
 * is, how its values are kept and how it scores. The fixture sets up one ordinary and one
 * transient root, and each test writes rows with `add`, then asks `embeddingIndex` for a fresh
 * index and compares it. Rows go in through plain SQL, so a test can store blobs of a length no
 * real vector would have.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

using namespace velk;

namespace {

class EmbeddingIndexTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    EmbeddingIndexTest() {
        addRoot(1, "/lib");
        addRoot(2, "/drive", true);
    }

    void add(std::int64_t id, std::optional<std::vector<std::uint8_t>> blob, std::int64_t root = 1,
             const std::string& model = "m") {
        // Appended, not added up: g++ 12 warns falsely about "s" + a temporary.
        std::string relPath = "s";
        relPath.append(std::to_string(id)).append(".wav");
        std::vector<SQLValue> values{id, root, relPath, model};
        // The embedding fills the last placeholder, so it must be appended after the other four
        // values; without a blob the column becomes NULL.
        if (blob) values.emplace_back(*blob);
        else values.emplace_back(nullptr);
        db().run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, model_version, "
                 "embedding) VALUES(?, ?, ?, 'x', 'wav', 1, 0, 'ok', ?, ?)",
                 values);
    }

    // `width` must be at least 1, as the first element is overwritten. 0.5 and the small whole
    // numbers used here are exact in half precision, so tests can compare decoded values with ==.
    static std::vector<std::uint8_t> vectorBlob(float first, std::size_t width) {
        std::vector<float> v(width, 0.5f);
        v[0] = first;
        return VectorCodec::encodeFloat16(v);
    }
};

TEST_F(EmbeddingIndexTest, KeepsOnlyEligibleRowsInIDOrderWithoutWidening) {
    add(5, vectorBlob(3, 4));
    add(2, vectorBlob(1, 4));
    add(9, vectorBlob(7, 4), 2);              // transient root
    add(11, vectorBlob(7, 4), 1, "other");    // another model
    add(12, std::nullopt);                    // not embedded
    // Two rows qualify, so a chunk size of 1 has to join several chunks while 4096 takes both at
    // once; the result must not differ.
    for (std::int64_t chunk : {1, 4096}) {
        const auto index = store->embeddings().embeddingIndex("m", chunk);
        EXPECT_EQ(index.ids(), (std::vector<std::int64_t>{2, 5}));
        EXPECT_EQ(index.dim(), 4);
        EXPECT_TRUE(std::holds_alternative<std::vector<std::uint16_t>>(index.storage()));
        EXPECT_EQ(index.vector(1), (std::vector<float>{3, 0.5f, 0.5f, 0.5f}));
    }
}

TEST_F(EmbeddingIndexTest, NothingOrUnevenBlobsGiveAnEmptyIndexOfWidthZero) {
    EXPECT_TRUE(store->embeddings().embeddingIndex("m").isEmpty());
    EXPECT_EQ(store->embeddings().embeddingIndex("m").dim(), 0);

    struct Case {
        const char* name;
        std::vector<std::size_t> bytes;
    };
    // 8 + 6 + 10 is 24, the same total as three blobs of 8, so checking only the sum would let the
    // second case through. In the third case the lengths agree, but 7 bytes are no whole number of
    // two-byte values.
    const std::vector<Case> cases{
        {"one blob of another length", {8, 8, 6}},
        {"two wrong blobs adding up", {8, 6, 10}},
        {"an odd blob", {7, 7}},
    };
    std::int64_t id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        db().run("DELETE FROM samples");
        for (std::size_t size : c.bytes) add(id++, std::vector<std::uint8_t>(size, 0x3c));
        const auto index = store->embeddings().embeddingIndex("m");
        EXPECT_TRUE(index.isEmpty());
        EXPECT_EQ(index.dim(), 0);
    }
}

TEST_F(EmbeddingIndexTest, TheModelVersionDecidesTheScoringAndTheBlobsStayAsStored) {
    add(1, vectorBlob(3, 4), 1, "handcrafted-v2");
    add(2, vectorBlob(30, 4), 1, "handcrafted-v2");
    add(3, vectorBlob(3, 4));
    const auto builtIn = store->embeddings().embeddingIndex("handcrafted-v2");
    EXPECT_EQ(builtIn.scoring(), VectorIndex::Scoring::cosine);
    EXPECT_EQ(builtIn.vector(1), (std::vector<float>{30, 0.5f, 0.5f, 0.5f}));
    // A direction scores its cosine, whatever the row's length.
    const auto scores = builtIn.scores({1, 0, 0, 0});
    ASSERT_EQ(scores.size(), 2u);
    // Row 1 is {3, 0.5, 0.5, 0.5}: its dot product with the query is 3 and its squared length 9 +
    // 3 × 0.25 = 9.75. Row 2 gives 900 + 0.75 in the same way.
    EXPECT_NEAR(scores[0], 3 / std::sqrt(9.75), 1e-6);
    EXPECT_NEAR(scores[1], 30 / std::sqrt(900.75), 1e-6);
    EXPECT_EQ(store->embeddings().embeddingIndex("m").scoring(), VectorIndex::Scoring::dotProduct);
    // Only row 3 belongs to "m", and its score is the plain product 3 × 1, not divided by the
    // row's length.
    EXPECT_EQ(store->embeddings().embeddingIndex("m").scores({1, 0, 0, 0}), (std::vector<float>{3}));
}

}  // namespace
