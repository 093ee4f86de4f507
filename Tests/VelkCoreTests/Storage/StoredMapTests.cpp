/*
 * Exercises the saved sound map: the PCA projection, the cluster centroids and the coordinates of
 * each sample. Tests write through store->soundMap() and read back the same way, with direct SQL
 * to count rows or change a sample's state. Loading coordinates depends on the samples table too,
 * so `embedded` sets up the samples first and `row` then builds coordinates for the same IDs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Features/Library/Map/PCAModel.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibrarySoundMap.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

using namespace velk;

namespace {

class StoredMapTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    StoredMapTest() {
        addRoot(1, "/lib");
        addRoot(2, "/drive", true);
    }

    // An eligible sample of model "m" unless told otherwise.
    void embedded(std::int64_t id, std::int64_t root = 1, const std::string& model = "m",
                  const std::string& status = "ok") {
        // The relative path comes from the ID, such as "s4.wav", which keeps samples in the same
        // folder apart.
        db().run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, model_version, embedding) "
                 "VALUES(?, ?, ?, 'x', 'wav', 1, 0, ?, ?, ?)",
                 {id, root, std::string("s").append(std::to_string(id)).append(".wav"), status, model,
                  VectorCodec::encodeFloat16(std::vector<float>{1, 0})});
    }

    // The map position follows from the ID: x is a quarter of it and y is fixed, so ID 3 lies at
    // (0.75, -0.1). Expected xy values can be worked out from the IDs alone.
    LibrarySoundMap::CoordRow row(std::int64_t id, std::vector<float> pca, std::int32_t cluster = 0) {
        return LibrarySoundMap::CoordRow{id, std::move(pca), cluster, 0.25f * float(id), -0.1f};
    }

    // The table name is joined into the SQL because a parameter can only bind a value, not a name.
    std::int64_t count(const std::string& table) { return db().scalarInt("SELECT COUNT(*) FROM " + table).value_or(-1); }
};

TEST_F(StoredMapTest, ProjectionRoundTripsAsPackedLittleEndianFloats) {
    EXPECT_FALSE(store->soundMap().loadProjection());
    // Three input dimensions and two components: the mean has 3 values and the components 2 x 3 =
    // 6, one component after the other.
    const PCAModel model{3, 2, {0.5f, -1.0f, 3.25f}, {1, 0, 0, 0, 0.6f, 0.8f}};
    store->soundMap().saveProjection(model, "m", 7);
    const auto stored = store->soundMap().loadProjection();
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored, (LibrarySoundMap::StoredProjection{model, "m", 7}));

    const auto mean = db().query("SELECT mean FROM projection", [](Row& r) { return r.blob(0); });
    // Three floats of four bytes each make 12 bytes.
    std::vector<std::uint8_t> expected(12);
    const float values[3] = {0.5f, -1.0f, 3.25f};
    std::memcpy(expected.data(), values, 12);  // this machine is little-endian
    EXPECT_EQ(mean.at(0), expected);

    // A second save replaces the first even though its model and component count differ, so the
    // table keeps a single row.
    store->soundMap().saveProjection(PCAModel{3, 1, {0, 0, 0}, {1, 0, 0}}, "n", 9);
    EXPECT_EQ(count("projection"), 1);
    EXPECT_EQ(store->soundMap().loadProjection()->modelVersion, "n");
    EXPECT_THROW(db().run("INSERT INTO projection(id, model_version, dim, k, mean, components, sample_count) "
                          "VALUES(2, 'x', 1, 1, x'00', x'00', 1)"),
                 DBError);
}

TEST_F(StoredMapTest, CentroidsRoundTripAndNoneStoredReadsAsAbsent) {
    // Three clusters of width 2 need 6 values; the seventh, 99, is not stored.
    store->soundMap().saveCentroids({1, 2, 3, 4, 5, 6, 99}, 3, 2);
    const auto centroids = store->soundMap().loadCentroids();
    ASSERT_TRUE(centroids);
    EXPECT_EQ(centroids->first, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(centroids->second, 3);
    // Saving no clusters removes the stored ones, and loading then gives no value rather than an
    // empty list.
    store->soundMap().saveCentroids({}, 0, 2);
    EXPECT_FALSE(store->soundMap().loadCentroids());
    // Too few values for the clusters asked: refused, the old rows stay.
    store->soundMap().saveCentroids({1, 2}, 1, 2);
    // Two clusters of width 2 need 4 values and only 3 are given.
    EXPECT_THROW(store->soundMap().saveCentroids({1, 2, 3}, 2, 2), DBError);
    EXPECT_EQ(store->soundMap().loadCentroids()->first, (std::vector<float>{1, 2}));
}

TEST_F(StoredMapTest, CoordsAreReadForEligibleSamplesOnly) {
    for (const std::int64_t id : {1, 2, 3, 4, 5, 6}) embedded(id);
    embedded(7, 2);             // transient folder
    embedded(8, 1, "other");    // another model
    embedded(9, 1, "m", "pending");
    // Saved out of ID order, and also for 7, 8 and 9, which the map leaves out. Their rows are
    // stored all the same; the filtering happens on reading.
    store->soundMap().saveCoords({row(3, {0.5f, 0.5f}, 2), row(1, {1, 0}, 1), row(2, {0, 1}), row(7, {1, 1}), row(8, {1, 1}),
                       row(9, {1, 1})});
    EXPECT_EQ(store->soundMap().sampleIDsMissingCoords("m"), (std::vector<std::int64_t>{4, 5, 6}));

    const auto coords = store->soundMap().loadCoords("m");
    EXPECT_EQ(coords.ids, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(coords.dim, 2);
    // The arrays run parallel to `ids`: with dim 2, the values at 2 and 3 belong to the second ID.
    // Here that is sample 2 with {0, 1}.
    EXPECT_EQ(coords.pca, (std::vector<float>{1, 0, 0, 1, 0.5f, 0.5f}));
    EXPECT_EQ(coords.clusters, (std::vector<std::int32_t>{1, 0, 2}));
    EXPECT_EQ(coords.xy, (std::vector<float>{0.25f, -0.1f, 0.5f, -0.1f, 0.75f, -0.1f}));
    // Reading over a connection borrowed from readDB must give the same result as the default.
    EXPECT_EQ(store->soundMap().loadCoords("m", store->readDB().get()), coords);

    // A sample that stops being ok keeps its row but leaves the map.
    db().run("UPDATE samples SET status = 'failed' WHERE id = 2");
    EXPECT_EQ(store->soundMap().loadCoords("m").ids, (std::vector<std::int64_t>{1, 3}));
    // The rows of 1, 2, 3, 7, 8 and 9: reading leaves samples out but deletes nothing.
    EXPECT_EQ(count("sample_coords"), 6);
    EXPECT_EQ(store->soundMap().sampleIDsMissingCoords("m"), (std::vector<std::int64_t>{4, 5, 6}));
    EXPECT_EQ(store->soundMap().loadCoords("none"), LibrarySoundMap::StoredCoords{});
}

TEST_F(StoredMapTest, RowsOfAnotherWidthAreLeftOut) {
    for (const std::int64_t id : {1, 2, 3, 4}) embedded(id);
    // The widths are 0, 3, 2 and 3. Samples 2 and 4 agree on 3 and are kept; the empty first row
    // does not set the width. A row left out is missing from each array, hence two clusters and
    // four xy values.
    store->soundMap().saveCoords({row(1, {}), row(2, {1, 0, 0}), row(3, {1, 2}), row(4, {0, 0, 1})});
    const auto coords = store->soundMap().loadCoords("m");
    EXPECT_EQ(coords.ids, (std::vector<std::int64_t>{2, 4}));
    EXPECT_EQ(coords.dim, 3);
    EXPECT_EQ(coords.pca, (std::vector<float>{1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(coords.clusters.size(), 2u);
    EXPECT_EQ(coords.xy, (std::vector<float>{0.5f, -0.1f, 1.0f, -0.1f}));
}

TEST_F(StoredMapTest, ClearingAndRegroupingTouchOnlyTheirTables) {
    for (const std::int64_t id : {1, 2}) embedded(id);
    store->soundMap().saveCoords({row(1, {1, 0}), row(2, {0, 1})});
    store->soundMap().saveCentroids({1, 0}, 1, 2);
    store->soundMap().saveProjection(PCAModel{2, 1, {0, 0}, {1, 0}}, "m", 2);

    // Replaces the single centroid with two and moves sample 2 to cluster 1. Sample 1 is not named
    // and keeps cluster 0, and ID 77, which has no coordinates, is passed over without an error.
    store->soundMap().saveClusters({1, 0, 0, 1}, 2, 2, {{2, 1}, {77, 1}});
    EXPECT_EQ(store->soundMap().loadCoords("m").clusters, (std::vector<std::int32_t>{0, 1}));
    EXPECT_EQ(store->soundMap().loadCentroids()->second, 2);

    store->soundMap().clearCoords();
    EXPECT_EQ(count("sample_coords"), 0);
    EXPECT_EQ(count("projection"), 0);
    // Clearing takes the coordinates and the projection but leaves the two centroids from the
    // regrouping.
    EXPECT_EQ(count("centroids"), 2);
}

TEST_F(StoredMapTest, WritesFailWhileFrozen) {
    // Inserted before the freeze, because it writes to the database itself.
    embedded(1);
    store->freezeWrites();
    EXPECT_THROW(store->soundMap().saveCoords({row(1, {1})}), DBError);
    EXPECT_THROW(store->soundMap().saveProjection(PCAModel{1, 1, {0}, {1}}, "m", 1), DBError);
    EXPECT_EQ(count("sample_coords"), 0);
}

}  // namespace
