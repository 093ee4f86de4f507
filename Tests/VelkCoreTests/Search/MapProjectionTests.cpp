// The projection and the grouping behind the sound map.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

#include "VelkCore/Features/Library/Map/KMeans.hpp"
#include "VelkCore/Features/Library/Map/PCAModel.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"

namespace velk {
namespace {

// Rows of `dim` values: noise of 0.05 plus a strong spread along `planted`.
std::vector<float> plantedRows(std::int64_t rows, std::int64_t dim, const std::vector<float>& planted, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> noise(0.0f, 0.05f), along(0.0f, 2.0f);
    std::vector<float> out(static_cast<std::size_t>(rows * dim));
    for (std::int64_t r = 0; r < rows; ++r) {
        // One t serves the whole row, while noise is drawn for each coordinate. The offset of 0.3
        // keeps the mean away from zero, so a projection that skipped centring would show.
        const float t = along(gen);
        for (std::int64_t j = 0; j < dim; ++j) out[r * dim + j] = 0.3f + noise(gen) + t * planted[j];
    }
    return out;
}

PCAModel::ChunkSource chunksOf(const std::vector<float>& values, std::int64_t dim, std::int64_t chunkRows) {
    // The source holds a reference, so the vector must outlive it. A further call starts again
    // from row 0, which fit needs as it reads more than once. The last chunk may be short: 100
    // rows by 64 arrive as 64 and 36. With no rows, body is not called.
    return [&values, dim, chunkRows](const PCAModel::ChunkBody& body) {
        const auto rows = static_cast<std::int64_t>(values.size()) / dim;
        for (std::int64_t begin = 0; begin < rows; begin += chunkRows)
            body(values.data() + begin * dim, std::min(chunkRows, rows - begin));
    };
}

float rowLength(const float* row, std::int64_t k) {
    double sum = 0;
    for (std::int64_t j = 0; j < k; ++j) sum += double(row[j]) * row[j];
    return static_cast<float>(std::sqrt(sum));
}

TEST(PCAModel, KeepsAtMostOneComponentFewerThanTheSamples) {
    struct Case {
        std::int64_t rows, dim, maxComponents, k;
    };
    // k is the smallest of maxComponents, dim and rows - 1: 100 rows of 512 values give 99, and
    // 300 rows of 16 values give 16.
    for (const Case c : {Case{2, 8, 128, 1}, Case{100, 512, 128, 99}, Case{300, 16, 128, 16}, Case{50, 16, 3, 3}}) {
        std::vector<float> planted(static_cast<std::size_t>(c.dim), 0.0f);
        planted[0] = 1;
        const auto values = plantedRows(c.rows, c.dim, planted, 1);
        const auto model = PCAModel::fit(c.dim, c.maxComponents, chunksOf(values, c.dim, 64));
        EXPECT_EQ(model.k, c.k) << c.rows << " x " << c.dim;
        EXPECT_EQ(model.components.size(), std::size_t(c.k * c.dim));
        EXPECT_TRUE(model.isConsistent());
    }
}

TEST(PCAModel, FewerThanTwoSamplesAndSourceErrorsFail) {
    const std::vector<float> one{1, 2, 3};
    // These count floats, not samples: 0 leaves no row, and 3 leaves a single row of width 3.
    for (const std::int64_t keep : {0, 3}) {
        const std::vector<float> values(one.begin(), one.begin() + keep);
        try {
            (void)PCAModel::fit(3, 128, chunksOf(values, 3, 4));
            FAIL() << "fit succeeded";
        } catch (const DBError& error) {
            EXPECT_EQ(error.kind(), DBError::Kind::sql);
            EXPECT_EQ(error.message(), "PCA needs at least two samples");
        }
    }
    int calls = 0;
    EXPECT_THROW((void)PCAModel::fit(3, 128,
                                     [&](const PCAModel::ChunkBody& body) {
                                         // The first call delivers two rows, enough to pass the
                                         // check on the number of samples, and the second throws.
                                         // The test therefore needs fit to read the source at
                                         // least twice and to let the exception escape.
                                         if (++calls == 2) throw std::runtime_error("gone");
                                         body(one.data(), 1);
                                         body(one.data(), 1);
                                     }),
                 std::runtime_error);
}

TEST(PCAModel, LeadingAxesAreEigenvectorsOfTheCovarianceWithThePlantedDirectionFirst) {
    const std::int64_t rows = 10'000, dim = 512;
    std::vector<float> planted(dim);
    std::mt19937 gen(2);
    std::normal_distribution<float> normal;
    for (auto& v : planted) v = normal(gen);
    const float norm = rowLength(planted.data(), dim);
    for (auto& v : planted) v /= norm;
    const auto values = plantedRows(rows, dim, planted, 3);
    const auto model = PCAModel::fit(dim, 128, chunksOf(values, dim, 4096));
    ASSERT_EQ(model.k, 128);
    ASSERT_EQ(model.components.size(), std::size_t(128 * dim));

    double along = 0;
    for (std::int64_t j = 0; j < dim; ++j) along += double(model.components[j]) * planted[j];
    // The sign of an eigenvector is arbitrary, so the axis may point either way along the planted
    // direction.
    EXPECT_GT(std::abs(along), 0.999);

    // C v = Xcᵀ (Xc v) / n in double precision, for the first rows: each row
    // must be an eigenvector, with eigenvalues in decreasing order.
    std::vector<double> mean(dim, 0.0);
    for (std::int64_t r = 0; r < rows; ++r)
        for (std::int64_t j = 0; j < dim; ++j) mean[j] += values[r * dim + j];
    for (auto& m : mean) m /= rows;
    double previous = INFINITY;
    for (const std::int64_t i : {0, 1, 2, 64, 127}) {
        const float* v = model.components.data() + i * dim;
        std::vector<double> projected(rows), cv(dim, 0.0);
        // Projecting the centred rows on v and then summing them weighted by those projections
        // applies the covariance without building a 512 x 512 matrix.
        for (std::int64_t r = 0; r < rows; ++r) {
            double s = 0;
            for (std::int64_t j = 0; j < dim; ++j) s += (values[r * dim + j] - mean[j]) * v[j];
            projected[r] = s;
        }
        for (std::int64_t r = 0; r < rows; ++r)
            for (std::int64_t j = 0; j < dim; ++j) cv[j] += (values[r * dim + j] - mean[j]) * projected[r];
        double lambda = 0, residual = 0;
        // The division by rows happens inside this sum, so cv holds the finished C v before the
        // next loop reads it. The product of v and C v is the eigenvalue only when v has unit
        // length.
        for (std::int64_t j = 0; j < dim; ++j) lambda += (cv[j] /= rows) * v[j];
        for (std::int64_t j = 0; j < dim; ++j) residual += std::pow(cv[j] - lambda * v[j], 2);
        // The bound is relative to the eigenvalue, with a floor at the noise variance, 0.05 x 0.05
        // = 0.0025. The planted axis has an eigenvalue of about 4; near the floor the residual
        // must stay under 2.5e-6.
        EXPECT_LT(std::sqrt(residual), 1e-3 * std::max(lambda, 0.0025)) << "row " << i;
        // Eigenvalues of pure noise lie close together, so a rise of 0.1 percent is allowed
        // between the rows compared.
        EXPECT_LE(lambda, previous * (1 + 1e-3)) << "row " << i;
        previous = lambda;
    }
}

TEST(PCAModel, ProjectsTheMeanToZeroAndEverythingElseToUnitLength) {
    const std::int64_t dim = 16;
    std::vector<float> planted(dim, 0.25f);
    auto values = plantedRows(200, dim, planted, 4);
    const auto model = PCAModel::fit(dim, 128, chunksOf(values, dim, 50));
    const std::vector<float> input = values;
    std::vector<float> batch(values.begin(), values.begin() + 5 * dim);
    // The mean is copied in after the fit, so it does not shift the model. Centring then turns row
    // 2 into zeros.
    std::copy(model.mean.begin(), model.mean.end(), batch.begin() + 2 * dim);
    const auto projected = model.project(batch, 5);
    ASSERT_EQ(projected.size(), std::size_t(5 * model.k));
    for (std::int64_t r = 0; r < 5; ++r) {
        const float length = rowLength(projected.data() + r * model.k, model.k);
        if (r == 2) {
            // The zero is exact: this row has no direction, and dividing by its length would give
            // NaN.
            EXPECT_EQ(length, 0.0f);
        } else {
            EXPECT_NEAR(length, 1.0f, 1e-5f);
        }
    }
    EXPECT_EQ(values, input);
    EXPECT_TRUE(model.project(batch, 0).empty());
}

TEST(PCAModel, EveryBlockProjectsAsTheFormulaSaysIntoAFreshArrayOrTheCallersOwn) {
    // 700 rows: two whole blocks of rows and a part of one, a row equal to
    // the mean in the last.
    const std::int64_t dim = 24;
    std::vector<float> planted(dim, 0.2f);
    auto values = plantedRows(700, dim, planted, 9);
    const auto model = PCAModel::fit(dim, 8, chunksOf(values, dim, 128));
    std::copy(model.mean.begin(), model.mean.end(), values.begin() + 650 * dim);
    const auto projected = model.project(values, 700);
    // A projected row has length 0 or 1, so -7 cannot occur in it. A slot that projectInto left
    // unwritten would break the comparison.
    std::vector<float> into(projected.size(), -7.0f);
    model.projectInto(values.data(), 700, into.data());
    EXPECT_EQ(into, projected);

    for (std::int64_t r = 0; r < 700; ++r) {
        std::vector<double> y(static_cast<std::size_t>(model.k), 0.0);
        double squares = 0;
        for (std::int64_t i = 0; i < model.k; ++i) {
            for (std::int64_t j = 0; j < dim; ++j)
                y[i] += double(values[r * dim + j] - model.mean[j]) * model.components[i * dim + j];
            squares += y[i] * y[i];
        }
        const double norm = std::sqrt(squares);
        for (std::int64_t i = 0; i < model.k; ++i) {
            // The length is taken over the k kept components, here 8, and not over the 24 input
            // values. Row 650 takes the zero branch.
            const double expected = norm > 1e-12 ? y[i] / norm : 0.0;
            ASSERT_NEAR(projected[r * model.k + i], expected, 1e-5) << "row " << r << ", component " << i;
        }
    }
    EXPECT_EQ(rowLength(projected.data() + 650 * model.k, model.k), 0.0f);
}

TEST(PCAModel, ConsistencyNeedsMatchingSizes) {
    const PCAModel good{3, 2, {0, 0, 0}, {1, 0, 0, 0, 1, 0}};
    EXPECT_TRUE(good.isConsistent());
    // The second model has sizes that agree, 3 for the mean and 4 x 3 = 12 for the components. It
    // is refused because 4 components exceed the 3 dimensions.
    for (const PCAModel& bad : {PCAModel{3, 0, {0, 0, 0}, {}}, PCAModel{3, 4, {0, 0, 0}, std::vector<float>(12)},
                                PCAModel{3, 2, {0, 0}, {1, 0, 0, 0, 1, 0}}, PCAModel{3, 2, {0, 0, 0}, {1, 0, 0}}})
        EXPECT_FALSE(bad.isConsistent()) << bad.dim << " " << bad.k;
}

// Five unit vectors in the plane.
const std::vector<float> plane{1, 0, 0, 1, -1, 0, 0.6f, 0.8f, 0.8f, -0.6f};

std::vector<float> centroidRow(const KMeansResult& result, std::int64_t c) {
    return {result.centroids.begin() + c * result.dim, result.centroids.begin() + (c + 1) * result.dim};
}

TEST(KMeans, SeedsFollowTheDrawOrder) {
    // Seed vectors worked out by hand from the generator's outputs.
    struct Case {
        std::uint64_t seed;
        std::vector<int> chosen;
    };
    for (const auto& c : {Case{7, {2, 0, 3}}, Case{42, {3, 2, 4}}}) {
        // With no iterations, run returns the seeds themselves and assigns nothing, hence the -1
        // entries. Seed 7 picks vectors 2, 0 and 3, so the centroids are (-1, 0), (1, 0) and (0.6,
        // 0.8), in the order drawn.
        const auto result = KMeans::run(plane, 5, 2, 3, 0, c.seed);
        ASSERT_EQ(result.k, 3);
        EXPECT_EQ(result.assignments, std::vector<std::int32_t>(5, -1));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(centroidRow(result, i), (std::vector<float>{plane[2 * c.chosen[i]], plane[2 * c.chosen[i] + 1]}))
                << "seed " << c.seed << " centroid " << i;
    }
}

TEST(KMeans, ClusterCountFollowsTheInput) {
    // No vectors give no clusters, though three were asked for, and the width is kept. Nine
    // clusters asked of five vectors come down to five.
    EXPECT_EQ(KMeans::run(plane, 0, 2, 3, 30, 1), (KMeansResult{0, 2, {}, {}}));
    EXPECT_EQ(KMeans::run(plane, 5, 2, 9, 30, 1).k, 5);
    // Zero and negative counts are raised to 1. The five vectors sum to (1.4, 1.2), of length
    // about 1.844, so the centroid lies near (0.759, 0.651).
    for (const std::int64_t k : {0, -3}) {
        const auto result = KMeans::run(plane, 5, 2, k, 30, 1);
        EXPECT_EQ(result.k, 1);
        EXPECT_EQ(result.assignments, std::vector<std::int32_t>(5, 0));
        // The normalised mean direction of the five vectors.
        const float x = 1 + 0 - 1 + 0.6f + 0.8f, y = 0 + 1 + 0 + 0.8f - 0.6f;
        const float length = std::hypot(x, y);
        EXPECT_NEAR(result.centroids[0], x / length, 1e-6f);
        EXPECT_NEAR(result.centroids[1], y / length, 1e-6f);
    }
}

TEST(KMeans, AssignmentTiesGoToTheLowestCluster) {
    const std::vector<float> centroids{0, 1, 1, 0, 1, 0};
    const std::vector<float> vectors{1, 0, 0.7071f, 0.7071f, 0, -1};
    // Vector 0 matches centroids 1 and 2 equally and takes 1. Vector 1 ties with all three and
    // takes 0. Vector 2 is opposite to centroid 0, with product -1, and takes 1 ahead of 2.
    EXPECT_EQ(KMeans::assign(vectors.data(), 3, 2, centroids.data(), 3), (std::vector<std::int32_t>{1, 0, 1}));
    EXPECT_EQ(KMeans::assign(vectors.data(), 3, 2, centroids.data(), 1), (std::vector<std::int32_t>{0, 0, 0}));
    EXPECT_TRUE(KMeans::assign(vectors.data(), 0, 2, centroids.data(), 3).empty());
}

TEST(KMeans, DuplicatesEmptyClustersThatAreRevivedBySplitting) {
    // Nine copies of one direction and one other: every seed after the second
    // is drawn uniformly (all weights 0) and lands on a copy, so a cluster
    // empties and must be revived.
    std::vector<float> vectors;
    for (int i = 0; i < 9; ++i) vectors.insert(vectors.end(), {0.6f, 0.8f});
    vectors.insert(vectors.end(), {1.0f, 0.0f});
    for (const std::uint64_t seed : {1u, 2u, 3u}) {
        const auto result = KMeans::run(vectors, 10, 2, 3, 30, seed);
        ASSERT_EQ(result.k, 3);
        std::set<std::vector<float>> distinct;
        for (int c = 0; c < 3; ++c) {
            const auto row = centroidRow(result, c);
            EXPECT_NEAR(std::hypot(row[0], row[1]), 1.0f, 1e-5f);
            distinct.insert(row);
        }
        // The input holds just two distinct vectors, so three different centroids show that a
        // split does not leave two equal halves.
        EXPECT_EQ(distinct.size(), 3u) << "seed " << seed;
        // Identical vectors always share a cluster.
        EXPECT_EQ(std::count(result.assignments.begin(), result.assignments.end(), result.assignments[0]), 9);
        EXPECT_NE(result.assignments[9], result.assignments[0]);
        EXPECT_EQ(result, KMeans::run(vectors, 10, 2, 3, 30, seed));
    }
}

TEST(KMeans, SeparatedGroupsAreFoundAndRunsRepeat) {
    std::mt19937 gen(8);
    std::normal_distribution<float> noise(0.0f, 0.02f);
    const std::int64_t dim = 8, perGroup = 40;
    std::vector<float> vectors;
    for (std::int64_t g = 0; g < 4; ++g) {
        for (std::int64_t i = 0; i < perGroup; ++i) {
            std::vector<float> v(dim);
            // Group g is centred on axis g, so the four groups use the first four of the eight
            // axes and stand nearly at right angles.
            for (std::int64_t j = 0; j < dim; ++j) v[j] = (j == g ? 1.0f : 0.0f) + noise(gen);
            const float length = rowLength(v.data(), dim);
            for (auto& x : v) vectors.push_back(x / length);
        }
    }
    const auto result = KMeans::run(vectors, 4 * perGroup, dim, 4, 30, 42);
    for (std::int64_t g = 0; g < 4; ++g) {
        // The number a cluster gets depends on the seeding, so the group's first member is the
        // yardstick. With one label per group, four labels in use mean that no two groups were
        // merged.
        const auto first = result.assignments[g * perGroup];
        for (std::int64_t i = 1; i < perGroup; ++i) EXPECT_EQ(result.assignments[g * perGroup + i], first);
    }
    std::set<std::int32_t> used(result.assignments.begin(), result.assignments.end());
    EXPECT_EQ(used.size(), 4u);
    EXPECT_EQ(result, KMeans::run(vectors, 4 * perGroup, dim, 4, 30, 42));
}

}  // namespace
}  // namespace velk
