/*
 * Checks the analyzer that turns stored embeddings into a two-dimensional map with groups. A
 * refresh either computes everything, places a few new samples on the existing map, or reads an
 * unchanged map back, and the tests tell these apart by the progress texts and the step counts.
 * Samples are planted with embed, and results are compared with what the tables hold afterwards.
 * Some tests then damage or alter single rows to see which way the next refresh goes. The progress
 * list belongs to the latest refresh only, so check it before calling refresh again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "ReadTestSupport.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibrarySoundMap.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

using namespace velk;

namespace {

class LibraryAnalyzerTest : public testing::Test, protected test::ReadStoreFixture {
protected:
    // The store belongs to a base class and so exists before the analyzer that refers to it. Root
    // 1 is added here because each row that embed writes names it.
    LibraryAnalyzerTest() : analyzer(*store, 42) { addRoot(1, "/lib"); }

    // Samples first ... first + count - 1 of model `model`, embeddings of
    // `width` values around a few directions.
    void embed(std::int64_t first, std::int64_t count, std::int64_t width = 16, const std::string& model = "m") {
        // Seeded from the arguments, so the same call plants the same vectors in every run:
        // embed(1, 60) seeds with 1 * 31 + 16 = 47.
        std::mt19937 gen(static_cast<unsigned>(first * 31 + width));
        std::normal_distribution<float> normal;
        db().transaction([&] {
            for (std::int64_t id = first; id < first + count; ++id) {
                std::vector<float> v(static_cast<std::size_t>(width));
                // Small noise plus a push of 2 along one of the first five axes, chosen by id:
                // sample 7 leans along axis 2. This gives the grouping real clusters to find. A
                // width below 5 would leave some samples without a direction.
                for (std::int64_t j = 0; j < width; ++j) v[j] = 0.3f * normal(gen) + (j == id % 5 ? 2.0f : 0.0f);
                // For an id that exists, only the model and the embedding are replaced. Its status
                // and indexed_at stay, so a sample set to failed remains failed until its row is
                // deleted.
                db().run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, model_version, "
                         "embedding) VALUES(?, 1, ?, 'x', 'wav', 1, 0, 'ok', ?, ?) ON CONFLICT(id) DO UPDATE SET "
                         "model_version = excluded.model_version, embedding = excluded.embedding",
                         {id, std::string("s").append(std::to_string(id)).append(".wav"), model, VectorCodec::encodeFloat16(v)});
            }
        });
    }

    std::optional<AnalysisSnapshot> refresh(bool force = false, std::optional<std::int64_t> k = std::nullopt,
                                            const std::string& model = "m") {
        // Cleared first, so that an empty list afterwards means this call reported nothing.
        statuses.clear();
        return analyzer.refresh(model, force, k, [&](const std::string& text) { statuses.push_back(text); });
    }

    // A query without a value gives -1, which no row count can equal.
    std::int64_t count(const std::string& sql) { return db().scalarInt(sql).value_or(-1); }

    // (x, y) of every map row by ascending id.
    std::vector<float> storedXY() {
        // Two floats for each row, so the sample at position i has its x at 2 * i and its y right
        // after it.
        std::vector<float> out;
        db().forEach("SELECT x, y FROM sample_coords ORDER BY sample_id", [&](Row& row) {
            out.push_back(static_cast<float>(row.double_(0)));
            out.push_back(static_cast<float>(row.double_(1)));
        });
        return out;
    }

    // A full computation reports the layout twice, before and after the grouping. A text of this
    // shape therefore tells it from a placement, which reports a single line.
    const std::vector<std::string> fullStatuses(const std::string& grouping) {
        return {"Laying out the map", std::string("Grouping ").append(grouping), "Laying out the map", "Saving"};
    }

    LibraryAnalyzer analyzer;
    std::vector<std::string> statuses;
};

TEST(LibraryAnalyzerRules, DefaultClusterCount) {
    struct Case {
        std::int64_t n, k;
    };
    // The cases sit on both sides of each step. The expected values agree with the square root of
    // n divided by 12, rounded and kept within 4 and 20: 2,916 gives 54 / 12 = 4.5 and so 5, while
    // 2,915 falls just below and stays at 4.
    for (const Case c : {Case{0, 4}, Case{2915, 4}, Case{2916, 5}, Case{3000, 5}, Case{12'995, 9}, Case{12'996, 10},
                         Case{54'755, 19}, Case{54'756, 20}, Case{10'000'000, 20}})
        EXPECT_EQ(LibraryAnalyzer::defaultClusterCount(c.n), c.k) << c.n;
}

TEST_F(LibraryAnalyzerTest, FewerThanTwoSamplesGiveNoMapAndWriteNothing) {
    EXPECT_FALSE(refresh());
    embed(1, 1);
    // Even a forced refresh gives up with one sample, and does so before it reports any progress.
    EXPECT_FALSE(refresh(true));
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(count("SELECT COUNT(*) FROM sample_coords"), 0);
    EXPECT_FALSE(analyzer.recluster("m", 3));
    EXPECT_FALSE(analyzer.loadSnapshot("m"));
}

TEST_F(LibraryAnalyzerTest, TwoAndThreeSamplesLieOnTheXAxis) {
    embed(1, 2);
    auto two = refresh();
    ASSERT_TRUE(two);
    // Coordinates are stored in pairs, so this reads as (-1, 0) and (1, 0). A third sample lands
    // between them and the outer two keep the ends.
    EXPECT_EQ(two->xy, (std::vector<float>{-1, 0, 1, 0}));
    EXPECT_EQ(two->index.ids(), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(statuses, fullStatuses("2 samples"));
    embed(3, 1);
    // Fewer than 50 placed: everything again.
    auto three = refresh();
    ASSERT_TRUE(three);
    EXPECT_EQ(three->xy, (std::vector<float>{-1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(three->clusters.size(), 3u);
}

TEST_F(LibraryAnalyzerTest, TheMapsNearestRowsFollowTheModelsRule) {
    // Its rows are at unit length already; a built-in library's map is still
    // scored by the rule of the built-in vectors, so both roads agree.
    std::int64_t first = 1;
    for (const auto& [model, scoring] : {std::pair{std::string("handcrafted-v2"), VectorIndex::Scoring::cosine},
                                         std::pair{std::string("m"), VectorIndex::Scoring::dotProduct}}) {
        SCOPED_TRACE(model);
        embed(first, 12, 16, model);
        // The next model needs ids of its own: embedding the same ones again would move the first
        // model's samples over to the second.
        first += 100;
        const auto snapshot = refresh(true, std::nullopt, model);
        ASSERT_TRUE(snapshot);
        EXPECT_EQ(snapshot->index.scoring(), scoring);
        // The rule has to survive the way through the database as well, not only hold in the
        // snapshot just computed.
        EXPECT_EQ(analyzer.loadSnapshot(model)->index.scoring(), scoring);
        // A row of unit length scored against itself gives 1 under both rules, within rounding.
        const auto self = snapshot->index.scores(snapshot->index.vector(0)).at(0);
        EXPECT_NEAR(self, 1.0f, 1e-5);
    }
}

TEST_F(LibraryAnalyzerTest, FullComputationStoresWhatItComputed) {
    embed(1, 60);
    // Asks for 3 groups, which differs from the default of 4 for 60 samples, so the argument must
    // have been used.
    const auto snapshot = refresh(false, 3);
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(statuses, fullStatuses("60 samples"));
    EXPECT_EQ(snapshot->index.count(), 60);
    EXPECT_EQ(snapshot->clusterCount(), 3);
    const auto stored = store->soundMap().loadProjection();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->modelVersion, "m");
    EXPECT_EQ(stored->sampleCount, 60);
    EXPECT_EQ(stored->model.dim, 16);
    EXPECT_EQ(stored->model.k, 16);
    EXPECT_EQ(store->soundMap().loadCentroids()->second, 3);

    // Every stored vector is the stored projection of its embedding, byte for byte.
    const auto embeddings = store->embeddings().embeddings(snapshot->index.ids());
    // The embeddings lie one after another in a flat array and so does the result, 16 values for
    // each sample: row i starts at i * 16.
    const auto projected = stored->model.project(embeddings.flat, 60);
    const auto blobs = db().query("SELECT pca FROM sample_coords ORDER BY sample_id", [](Row& r) { return r.blob(0); });
    ASSERT_EQ(blobs.size(), 60u);
    for (std::size_t i = 0; i < 60; ++i) {
        const std::vector<float> row(projected.begin() + i * 16, projected.begin() + (i + 1) * 16);
        EXPECT_EQ(blobs[i], VectorCodec::encodeFloat32(row)) << i;
    }
    // The layout is normalised: the median position is the origin.
    std::vector<float> xs;
    for (std::size_t i = 0; i < 60; ++i) xs.push_back(snapshot->xy[2 * i]);
    // Of 60 values there are two in the middle, and the upper one, index 30 in sorted order, has
    // to be exactly 0. Averaging the two would generally miss this.
    std::nth_element(xs.begin(), xs.begin() + 30, xs.end());
    EXPECT_EQ(xs[30], 0.0f);
}

TEST_F(LibraryAnalyzerTest, FewNewSamplesArePlacedWithoutMovingTheOthers) {
    // The smallest map that can be added to: with 49 placed samples the next test expects a full
    // computation.
    embed(1, 50);
    ASSERT_TRUE(refresh());
    const auto before = storedXY();
    const auto centroidsBefore = store->soundMap().loadCentroids();
    // 2 new of 52 is within a twentieth of the library, 2.6, so they are placed on the existing
    // map.
    embed(51, 2);
    const auto snapshot = refresh();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Adding 2 new samples to the map"}));
    EXPECT_EQ(snapshot->index.count(), 52);
    const auto after = storedXY();
    // The first 100 floats are the 50 old samples, and they are compared exactly: placing must not
    // move them even slightly.
    EXPECT_EQ(std::vector<float>(after.begin(), after.begin() + 100), before);
    EXPECT_EQ(store->soundMap().loadCentroids(), centroidsBefore);
    // This counts the samples the projection was computed from, not those on the map, so placing
    // two more leaves it at 50. The forced refresh below raises it to 53.
    EXPECT_EQ(store->soundMap().loadProjection()->sampleCount, 50);

    // Nothing new: nothing reported, nothing written.
    ASSERT_TRUE(refresh());
    EXPECT_TRUE(statuses.empty());
    embed(53, 1);
    ASSERT_TRUE(refresh());
    EXPECT_EQ(statuses, (std::vector<std::string>{"Adding 1 new sample to the map"}));
    // Forced: everything again.
    ASSERT_TRUE(refresh(true));
    EXPECT_EQ(statuses, fullStatuses("53 samples"));
    EXPECT_EQ(store->soundMap().loadProjection()->sampleCount, 53);
}

TEST_F(LibraryAnalyzerTest, TooFewPlacedSamplesOrTooManyNewOnesRecomputeEverything) {
    embed(1, 49);
    ASSERT_TRUE(refresh());
    // Two new samples would be few enough, so it is the 49 already placed that force the full
    // computation.
    embed(50, 2);  // 49 placed of 51
    ASSERT_TRUE(refresh());
    EXPECT_EQ(statuses.front(), "Laying out the map");

    // The refresh before has placed all 51, so this time only the share of new samples decides.
    embed(52, 3);  // 51 placed, 3 new of 54: 3 > 2.7
    ASSERT_TRUE(refresh());
    EXPECT_EQ(statuses.front(), "Laying out the map");
}

TEST_F(LibraryAnalyzerTest, AnotherModelOrWidthRecomputesEverything) {
    embed(1, 55);
    ASSERT_TRUE(refresh());
    // One new sample of 56 would normally just be placed. Changing the stored model name is what
    // rules that out.
    embed(56, 1);
    db().run("UPDATE projection SET model_version = 'old'");
    ASSERT_TRUE(refresh());
    EXPECT_EQ(statuses.front(), "Laying out the map");
    EXPECT_EQ(store->soundMap().loadProjection()->modelVersion, "m");

    // The same model version, now 24 values wide.
    embed(1, 57, 24);
    // All earlier ids were embedded again at the new width, and one was added. The stored
    // projection takes 16 values and cannot be applied to 24.
    ASSERT_TRUE(refresh());
    EXPECT_EQ(statuses.front(), "Laying out the map");
    EXPECT_EQ(store->soundMap().loadProjection()->model.dim, 24);
}

TEST_F(LibraryAnalyzerTest, DamagedStoredProjectionOrCentroidsAreNotUsed) {
    embed(1, 55);
    ASSERT_TRUE(refresh());
    embed(56, 1);
    // Components too short for k x dim: projecting with them would read past
    // the array, so the whole map is computed again.
    db().run("UPDATE projection SET components = substr(components, 1, 64)");
    ASSERT_TRUE(refresh());
    EXPECT_EQ(statuses.front(), "Laying out the map");
    // More components than dimensions is impossible for a real projection, so this row has to be
    // refused as well. The full computation that follows also stores a good projection again,
    // which the centroid checks below depend on.
    db().run("UPDATE projection SET k = dim + 1");
    embed(57, 1);
    ASSERT_TRUE(refresh());
    EXPECT_EQ(statuses.front(), "Laying out the map");

    // Centroids narrower than the projection read as none stored: cluster 0.
    db().run("UPDATE centroids SET vec = substr(vec, 1, 8)");
    embed(58, 1);
    // 8 bytes hold only 2 floats of the 16 a centroid needs. The projection itself is intact, so
    // the sample is still placed and only its group falls back to 0.
    auto snapshot = refresh();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(statuses, (std::vector<std::string>{"Adding 1 new sample to the map"}));
    // Samples run by ascending id, so the last entry belongs to the one just added.
    EXPECT_EQ(snapshot->clusters.back(), 0);

    db().run("DELETE FROM centroids");
    // With all other samples in group 3, a 0 for the new one shows that its group was not copied
    // from its neighbours.
    db().run("UPDATE sample_coords SET cluster = 3");
    embed(59, 1);
    snapshot = refresh();
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->clusters.back(), 0);
}

TEST_F(LibraryAnalyzerTest, ReclusterChangesOnlyClustersAndCentroids) {
    embed(1, 60);
    const auto first = refresh(false, 2);
    ASSERT_TRUE(first);
    const auto xy = storedXY();
    // The projected vectors are kept as raw blobs, so the comparison after regrouping is exact to
    // the byte.
    const auto pca = db().query("SELECT pca FROM sample_coords ORDER BY sample_id", [](Row& r) { return r.blob(0); });
    const auto projection = store->soundMap().loadProjection();
    const auto regrouped = analyzer.recluster("m", 5);
    ASSERT_TRUE(regrouped);
    EXPECT_EQ(regrouped->clusterCount(), 5);
    EXPECT_EQ(regrouped->xy, first->xy);
    EXPECT_EQ(regrouped->index.ids(), first->index.ids());
    // Reads the map back from the database, to show that the new groups were stored and not only
    // returned.
    EXPECT_EQ(analyzer.loadSnapshot("m")->clusters, regrouped->clusters);
    EXPECT_EQ(store->soundMap().loadCentroids()->second, 5);
    EXPECT_EQ(storedXY(), xy);
    EXPECT_EQ(db().query("SELECT pca FROM sample_coords ORDER BY sample_id", [](Row& r) { return r.blob(0); }), pca);
    EXPECT_EQ(store->soundMap().loadProjection(), projection);
}

TEST_F(LibraryAnalyzerTest, ThousandsOfSamplesAndAWriteErrorPartWay) {
    embed(1, 3000, 8);
    const auto snapshot = refresh();
    ASSERT_TRUE(snapshot);
    // The count in the text has a thousands separator.
    EXPECT_EQ(statuses, fullStatuses("3,000 samples"));
    EXPECT_EQ(snapshot->clusterCount(), 5);
    EXPECT_EQ(store->soundMap().loadCentroids()->second, 5);

    // The second batch of map rows fails: the first stays, no projection row.
    db().exec("CREATE TRIGGER fail_late BEFORE INSERT ON sample_coords WHEN NEW.sample_id > 2000 "
              "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    // Forced, because an unchanged library would only be read back and the trigger would never
    // fire. It stops the write at id 2001.
    EXPECT_THROW(refresh(true), DBError);
    // Batches are committed separately, so the failure undoes only the batch it happened in. The
    // missing projection row is what marks the rows left behind as an incomplete map.
    EXPECT_EQ(count("SELECT COUNT(*) FROM sample_coords"), 2000);
    EXPECT_EQ(count("SELECT COUNT(*) FROM projection"), 0);
    EXPECT_FALSE(store->soundMap().loadProjection());
    // Nor inputs that would pass the half-written map off as current.
    EXPECT_FALSE(store->soundMap().loadInputs());
    EXPECT_FALSE(analyzer.isCurrent("m", std::nullopt));
}

TEST_F(LibraryAnalyzerTest, AnUnchangedLibraryIsReadBackWithoutComputingAnything) {
    embed(1, 60);
    // embed leaves this column unset. Giving each sample its own time, 1001 to 1060, makes the
    // indexing times part of what is compared.
    db().run("UPDATE samples SET indexed_at = 1000 + id");
    const auto first = refresh();
    ASSERT_TRUE(first);
    EXPECT_TRUE(analyzer.isCurrent("m", std::nullopt));
    EXPECT_TRUE(analyzer.isCurrent("m", 4)) << "the default count for 60 samples";
    EXPECT_FALSE(analyzer.isCurrent("other", std::nullopt));

    // Counts how often projection, grouping and layout have run. Equal counts before and after
    // prove that none of them ran, which an empty progress list alone would not.
    const LibraryAnalyzer::StepCounts before = analyzer.stepCounts();
    const auto again = refresh();
    ASSERT_TRUE(again);
    EXPECT_TRUE(statuses.empty());
    EXPECT_EQ(analyzer.stepCounts(), before);
    EXPECT_EQ(again->index.ids(), first->index.ids());
    EXPECT_EQ(again->index.vectors(), first->index.vectors());
    EXPECT_EQ(again->clusters, first->clusters);
    EXPECT_EQ(again->xy, first->xy);

    // Regrouping keeps the map current for the new count only.
    ASSERT_TRUE(analyzer.recluster("m", 3));
    EXPECT_TRUE(analyzer.isCurrent("m", 3));
    // No count means the default, 4 for 60 samples, and the map now has 3 groups.
    EXPECT_FALSE(analyzer.isCurrent("m", std::nullopt));
}

TEST_F(LibraryAnalyzerTest, EveryChangedInputGoesTheUsualWayAndIsCurrentAfterwards) {
    using Steps = LibraryAnalyzer::StepCounts;
    // One change made to a fresh, current map, and what a refresh should make of it. The field
    // inputsChanged says whether the map stops being current through the change alone, and ran
    // holds the steps the refresh should add.
    struct Case {
        const char* change;
        std::function<void()> apply;
        std::optional<std::int64_t> k;
        bool force;
        bool inputsChanged;
        Steps ran;  // projections, groupings, layouts
    };
    // One new of 61 is under a twentieth, 3.05, and is placed without grouping; ten of 70 exceed
    // 3.5 and run all three steps. The cases with three zeros change an input but need no
    // computation, even when another group count is asked for: the refresh only brings the record
    // of the inputs up to date.
    const std::vector<Case> cases = {
        {"a new sample is placed", [&] { embed(61, 1); }, std::nullopt, false, true, {1, 0, 1}},
        {"too many new samples recompute", [&] { embed(61, 10); }, std::nullopt, false, true, {1, 1, 1}},
        {"a sample indexed again", [&] { db().run("UPDATE samples SET indexed_at = 5000 WHERE id = 7"); },
         std::nullopt, false, true, {0, 0, 0}},
        {"a sample that failed", [&] { db().run("UPDATE samples SET status = 'failed' WHERE id = 3"); },
         std::nullopt, false, true, {0, 0, 0}},
        {"a sample of another model", [&] { db().run("UPDATE samples SET model_version = 'n' WHERE id = 9"); },
         std::nullopt, false, true, {0, 0, 0}},
        {"another group count", [] {}, 6, false, true, {0, 0, 0}},
        {"a forced refresh", [] {}, std::nullopt, true, false, {1, 1, 1}},
        // Not an input, yet a map that cannot be read back is made again.
        {"the map rows went", [&] { db().run("DELETE FROM sample_coords"); }, std::nullopt, false, false, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        // Each case needs a clean start. The samples are deleted too, because embed keeps the
        // status of existing rows and a failed sample would otherwise carry over into the next
        // case.
        db().run("DELETE FROM sample_coords");
        db().run("DELETE FROM samples");
        embed(1, 60);
        db().run("UPDATE samples SET indexed_at = 1000 + id");
        ASSERT_TRUE(refresh(true)) << c.change;
        ASSERT_TRUE(analyzer.isCurrent("m", std::nullopt)) << c.change;

        c.apply();
        // Tested before the refresh, which makes the map current again. Deleting the map rows does
        // not show here, since only the inputs are compared; the refresh notices it when it reads
        // the map.
        EXPECT_EQ(analyzer.isCurrent("m", c.k), !c.inputsChanged) << c.change;
        // The counts run on for the life of the analyzer, so only the difference belongs to this
        // case.
        const Steps before = analyzer.stepCounts();
        ASSERT_TRUE(refresh(c.force, c.k)) << c.change;
        const Steps after = analyzer.stepCounts();
        EXPECT_EQ((Steps{after.projections - before.projections, after.groupings - before.groupings,
                         after.layouts - before.layouts}),
                  c.ran)
            << c.change;
        EXPECT_TRUE(analyzer.isCurrent("m", c.k)) << c.change;
    }
}

}  // namespace

// A rebuild of an unchanged library is the same map: the layout's parallel
// epochs must not depend on which thread got there first. 1,000 samples keep
// enough edges to run the layout in several shards; the 20,000-sample case
// lives in the map benchmark.
TEST_F(LibraryAnalyzerTest, RebuildingAnUnchangedLibraryStoresTheSameMapByteForByte) {
    // Each stored row as its bytes: id, projected vector, group, x and y.
    const auto storedMap = [&] {
        std::vector<std::string> out;
        db().forEach("SELECT sample_id, hex(pca), cluster, x, y FROM sample_coords ORDER BY sample_id", [&](Row& row) {
            // The raw bytes of both coordinates are compared, since printed numbers could hide a
            // difference in the last bits.
            const double xy[2] = {row.double_(3), row.double_(4)};
            std::string bytes = std::to_string(row.int_(0)) + " " + row.text(1) + " " + std::to_string(row.int_(2)) + " ";
            bytes.append(reinterpret_cast<const char*>(xy), sizeof xy);
            out.push_back(std::move(bytes));
        });
        return out;
    };
    std::int64_t embedded = 0;
    for (const std::int64_t n : {100, 1000}) {
        // Adds only what is missing: ids 1 to 100 first, then 900 more starting at 101.
        embed(embedded + 1, n - embedded);
        embedded = n;
        ASSERT_TRUE(refresh(true));
        const std::vector<std::string> first = storedMap();
        // Forced again, as a plain refresh would read the stored map back and prove nothing about
        // computing it.
        ASSERT_TRUE(refresh(true));
        const std::vector<std::string> second = storedMap();
        // Has to hold before the loop, which uses the first size to index both lists.
        ASSERT_EQ(second.size(), first.size());
        std::size_t moved = 0;
        // Adds up the rows that differ, so a failure reports one number for the whole map instead
        // of a message for each sample.
        for (std::size_t i = 0; i < first.size(); ++i) moved += first[i] != second[i];
        EXPECT_EQ(moved, 0u) << "of " << n << " samples";
        EXPECT_EQ(count("SELECT COUNT(*) FROM sample_coords"), n);
    }
}
