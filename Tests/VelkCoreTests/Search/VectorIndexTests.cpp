/*
 * Compares the dot product kernels bit for bit with a scalar reference, then checks how the vector
 * index scores, ranks and looks up its rows. Float sums depend on the order of the additions, so
 * the reference repeats the kernels' order exactly. Many index tests reach one answer by two
 * routes, such as a whole and a shortened index or two neighbouring limits, and require both to
 * agree.
 */
#include <gtest/gtest.h>

#include <csimd.h>

#include <bit>
#include <cmath>
#include <random>
#include <unordered_set>

#include "VelkCore/Features/Search/VectorIndex.hpp"

namespace velk {
namespace {

// Uses the portable conversion, so the test input does not depend on the faster code under test.
std::vector<std::uint16_t> halves(const std::vector<float>& values) {
    std::vector<std::uint16_t> out(values.size());
    csimd_f32_to_f16_portable(values.data(), out.data(), static_cast<std::int64_t>(values.size()));
    return out;
}

std::vector<float> randomVector(std::size_t n, unsigned seed) {
    // The same seed gives the same vector on each run. The engine's output is fixed by the
    // standard but the distribution's is not, so tests compare results with one another and not
    // with written-out numbers.
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> out(n);
    for (auto& v : out) v = dist(gen);
    return out;
}

// The order of sums written out one operation at a time, on already widened rows.
float referenceDot(const float* x, const float* q, int dim, bool shortScalar) {
    if (dim <= 0) return 0.0f;
    float sum = 0.0f;
    int i = 0;
    if (dim >= 16) {
        // Sixteen running sums, four accumulators of four lanes: value i always goes to sum i mod
        // 16.
        float acc[4][4] = {};
        for (; i + 16 <= dim; i += 16)
            for (int a = 0; a < 4; ++a)
                for (int lane = 0; lane < 4; ++lane)
                    acc[a][lane] = std::fma(x[i + 4 * a + lane], q[i + 4 * a + lane], acc[a][lane]);
        // The accumulators are folded in pairs, 0 with 1 and 2 with 3, and the four lanes then in
        // the same way. Any other pairing could change the last bit.
        float lanes[4];
        for (int lane = 0; lane < 4; ++lane)
            lanes[lane] = (acc[0][lane] + acc[1][lane]) + (acc[2][lane] + acc[3][lane]);
        sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    } else if (shortScalar) {
        // Below 16 values the single-row kernels use one chain of fused steps, while the kernels
        // for several queries fall through to the groups of four.
        for (; i < dim; ++i) sum = std::fma(x[i], q[i], sum);
        return sum;
    }
    // Product and sum are rounded separately here, unlike in a fused step, so the two cannot be
    // exchanged. A dim of 20 takes 16 values above and 4 here; a dim of 15 takes 12 here and 3 in
    // the last loop.
    for (; i + 4 <= dim; i += 4) {
        float p[4];
        for (int lane = 0; lane < 4; ++lane) p[lane] = x[i + lane] * q[i + lane];
        for (int lane = 0; lane < 4; ++lane) sum += p[lane];
    }
    for (; i < dim; ++i) sum = std::fma(x[i], q[i], sum);
    return sum;
}

// Compares bit patterns, which tells 0.0 from -0.0 where == would not.
std::uint32_t bits(float v) { return std::bit_cast<std::uint32_t>(v); }

TEST(DotKernels, EqualTheScalarReferenceBitForBit) {
    // Not a multiple of 2, 4 or 8, so a kernel that takes rows in blocks of such a size has rows
    // left over.
    const int rows = 37;
    // The sizes cover no values, sizes below one step of 16, exactly one step, a step plus a group
    // of four (20), and 32 steps plus a single value (513).
    for (int dim : {0, 1, 15, 16, 20, 513}) {
        SCOPED_TRACE(dim);
        // Keeps the buffers from being empty when dim is 0, while the kernels are still told 0.
        const int width = std::max(dim, 1);
        const auto stored = halves(randomVector(static_cast<std::size_t>(rows * width), 7u + static_cast<unsigned>(dim)));
        std::vector<float> widened(stored.size());
        // Each half float has an exact float value, so widening the rows beforehand adds no
        // rounding of its own.
        csimd_f16_to_f32_portable(stored.data(), widened.data(), static_cast<std::int64_t>(stored.size()));
        const auto queries = randomVector(static_cast<std::size_t>(3 * width), 99u);

        std::vector<float> fast(rows), portable(rows), maxFast(rows), maxPortable(rows);
        std::vector<std::int32_t> bestFast(rows), bestPortable(rows);
        csimd_dot_f16_rows(stored.data(), rows, dim, queries.data(), fast.data());
        csimd_dot_f16_rows_portable(stored.data(), rows, dim, queries.data(), portable.data());
        // Rows are read at a stride of `dim`, so the 3 queries also sit `dim` apart.
        std::vector<float> packed;
        for (int k = 0; k < 3; ++k) packed.insert(packed.end(), queries.begin() + k * width, queries.begin() + k * width + dim);
        csimd_dot_f16_max_multi(stored.data(), rows, dim, packed.data(), 3, maxFast.data(), bestFast.data());
        csimd_dot_f16_max_multi_portable(stored.data(), rows, dim, packed.data(), 3, maxPortable.data(), bestPortable.data());
        for (int r = 0; r < rows; ++r) {
            const float* x = widened.data() + r * dim;
            EXPECT_EQ(bits(fast[r]), bits(referenceDot(x, queries.data(), dim, true))) << r;
            EXPECT_EQ(bits(portable[r]), bits(fast[r])) << r;
            // Passing false selects the order used for several queries, which differs from the
            // single-row order for short rows such as 15 values.
            float best = referenceDot(x, packed.data(), dim, false);
            int which = 0;
            for (int k = 1; k < 3; ++k) {
                const float s = referenceDot(x, packed.data() + k * dim, dim, false);
                // Only a strictly greater score takes over, so on a tie the lowest query index
                // stays.
                if (s > best) best = s, which = k;
            }
            EXPECT_EQ(bits(maxFast[r]), bits(best)) << r;
            EXPECT_EQ(bestFast[r], which) << r;
            EXPECT_EQ(bits(maxPortable[r]), bits(best)) << r;
            EXPECT_EQ(bestPortable[r], which) << r;
        }
        // One query: the single-row order and best 0.
        csimd_dot_f16_max_multi(stored.data(), rows, dim, queries.data(), 1, maxFast.data(), bestFast.data());
        for (int r = 0; r < rows; ++r) {
            EXPECT_EQ(bits(maxFast[r]), bits(fast[r]));
            EXPECT_EQ(bestFast[r], 0);
        }
    }
}

TEST(DotKernels, TiedQueriesReportTheFirst) {
    const auto stored = halves({1, 2, 3, 4});
    const std::vector<float> queries = {1, 0, 0, 0, 1, 0, 0, 0};
    // Neither start value is a possible answer here, so a kernel that wrote nothing would be
    // noticed.
    float best = -1;
    std::int32_t which = -1;
    csimd_dot_f16_max_multi(stored.data(), 1, 4, queries.data(), 2, &best, &which);
    EXPECT_EQ(best, 1.0f);
    EXPECT_EQ(which, 0);
}

VectorIndex halfIndex(std::int64_t rows, std::int64_t dim, unsigned seed = 3) {
    std::vector<std::int64_t> ids(static_cast<std::size_t>(rows));
    // Ids start at 1000, far from the row numbers, so an id returned in place of a row would stand
    // out.
    for (std::int64_t i = 0; i < rows; ++i) ids[static_cast<std::size_t>(i)] = 1000 + i;
    return VectorIndex(ids, halves(randomVector(static_cast<std::size_t>(rows * dim), seed)), dim);
}

TEST(VectorIndexTest, EmptyAndWrongLengthQueriesGiveNothing) {
    const VectorIndex empty;
    EXPECT_TRUE(empty.scores({}).empty());
    for (std::int64_t limit : {0, 1, 100}) EXPECT_TRUE(empty.topK({}, limit).empty());

    const auto index = halfIndex(10, 8);
    // One value too few and one too many for a dim of 8.
    for (std::size_t length : {7u, 9u}) {
        const std::vector<float> query(length, 0.5f);
        EXPECT_TRUE(index.scores(query).empty());
        EXPECT_TRUE(index.topK(query, 5).empty());
    }
    // The length is right this time; the limit of 0 alone empties the list.
    EXPECT_TRUE(index.topK(std::vector<float>(8, 1.0f), 0).empty());
}

TEST(VectorIndexTest, ChunkingDoesNotChangeScores) {
    const auto whole = halfIndex(4096, 20);
    auto ids = whole.ids();
    ids.pop_back();
    // std::get throws if the index does not hold half floats, so this also shows that they were
    // not widened on the way in.
    auto values = std::get<std::vector<std::uint16_t>>(whole.storage());
    // Twenty values are one row, which matches the one id removed above.
    values.resize(values.size() - 20);
    const VectorIndex shorter(ids, values, 20);
    const auto query = randomVector(20, 5);
    const auto a = whole.scores(query);
    const auto b = shorter.scores(query);
    ASSERT_EQ(a.size(), 4096u);
    ASSERT_EQ(b.size(), 4095u);
    // Row i holds the same values in both indexes, so its score must not depend on how many rows
    // follow it.
    for (std::size_t i = 0; i < b.size(); ++i) ASSERT_EQ(bits(a[i]), bits(b[i])) << i;

    // Single precision agrees with the widened half rows to rounding.
    const VectorIndex floats(whole.ids(), whole.vectors(), 20);
    const auto c = floats.scores(query);
    ASSERT_EQ(c.size(), a.size());
    for (std::size_t i = 0; i < a.size(); ++i) ASSERT_NEAR(a[i], c[i], 1e-4f);
}

TEST(VectorIndexTest, FusedAndPlainPathsGiveOneList) {
    const auto index = halfIndex(8192, 16);
    const auto query = randomVector(16, 11);
    const auto fused = index.topK(query, 2048, 77);
    const auto plain = index.topK(query, 2049, 77);
    ASSERT_EQ(fused.size(), 2048u);
    ASSERT_EQ(plain.size(), 2049u);
    // The limits differ by one, so the longer list must be the shorter one plus a last neighbour,
    // with the same rows, scores and order.
    EXPECT_EQ(fused, std::vector<VectorIndex::Neighbor>(plain.begin(), plain.end() - 1));
    for (const auto& n : plain) EXPECT_NE(n.row, 77);
    // Ranking scores computed beforehand, with the same row left out, has to give the same list.
    EXPECT_EQ(VectorIndex::select(index.scores(query), 2048, 77), fused);
}

TEST(VectorIndexTest, EqualScoresGoToTheLowestRows) {
    for (std::int64_t rows : {6, 9000}) {
        SCOPED_TRACE(rows);
        std::vector<std::int64_t> ids(static_cast<std::size_t>(rows));
        std::vector<float> values(static_cast<std::size_t>(rows * 2), 0.0f);
        for (std::int64_t i = 0; i < rows; ++i) ids[static_cast<std::size_t>(i)] = i + 1;
        // The three best rows lie in different chunks of the larger index.
        const std::vector<std::int64_t> best = rows > 10 ? std::vector<std::int64_t>{8500, 4100, 5}
                                                         : std::vector<std::int64_t>{4, 2, 5};
        // Two values per row: with the query {1, 0} these three rows score 1 and all others 0.
        for (auto r : best) values[static_cast<std::size_t>(r * 2)] = 1.0f;
        const VectorIndex index(ids, halves(values), 2);
        // Asks for two of three tied rows, so the tie rule decides which one drops out: 5 and 4100
        // remain of the larger index, 2 and 4 of the small one.
        const auto top = index.topK({1.0f, 0.0f}, 2);
        ASSERT_EQ(top.size(), 2u);
        auto sorted = best;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(top[0], (VectorIndex::Neighbor{sorted[0], 1.0f}));
        EXPECT_EQ(top[1], (VectorIndex::Neighbor{sorted[1], 1.0f}));
    }
}

TEST(VectorIndexTest, LimitAboveCountReturnsEveryOtherRowBestFirst) {
    const VectorIndex index({10, 20, 30}, std::vector<float>{0.1f, 0.9f, 0.5f}, 1);
    // The third argument leaves out row 2, so a limit of 10 yields two rows, 0.9 before 0.1.
    const auto top = index.topK({1.0f}, 10, 2);
    ASSERT_EQ(top.size(), 2u);
    EXPECT_EQ(top[0].row, 1);
    EXPECT_EQ(top[1].row, 0);
}

TEST(VectorIndexTest, SimilarLeavesItsRowOut) {
    const auto index = halfIndex(50, 8);
    // The first row, one in the middle and the last.
    for (std::int64_t row : {0, 17, 49}) {
        const auto near = index.similar(row, 50);
        EXPECT_EQ(near.size(), 49u);
        for (const auto& n : near) EXPECT_NE(n.row, row);
    }
    // A row outside the index gives an empty list rather than stopping the process.
    EXPECT_TRUE(index.similar(-1, 5).empty());
    EXPECT_TRUE(index.similar(index.count(), 5).empty());
}

TEST(VectorIndexTest, RowsByIDAndWidenedVectors) {
    // The ids are not in rising order, so the lookup has to find 3 at row 1 without relying on
    // sorting.
    const VectorIndex index({7, 3}, halves({1.5f, -2.0f, 0.25f, 4.0f}), 2);
    EXPECT_EQ(index.row(3), 1);
    EXPECT_EQ(index.row(8), std::nullopt);
    EXPECT_EQ(index.vector(1), (std::vector<float>{0.25f, 4.0f}));
    EXPECT_TRUE(index.vector(2).empty());
    EXPECT_EQ(index.vectors(), (std::vector<float>{1.5f, -2.0f, 0.25f, 4.0f}));
}

TEST(VectorIndexTest, CosineScoringKeepsTheStoredRowsAndScoresThemAtUnitLength) {
    using Scoring = VectorIndex::Scoring;
    // Rows at unit length already score exactly their dot product.
    const VectorIndex unit({4, 9}, std::vector<float>{1, 0, 0.6f, 0.8f}, 2, Scoring::cosine);
    EXPECT_EQ(std::get<std::vector<float>>(unit.storage()), (std::vector<float>{1, 0, 0.6f, 0.8f}));
    EXPECT_EQ(unit.scores({1, 0}), (std::vector<float>{1, 0.6f}));

    // Half floats stay half floats, every row as given; a row of no length
    // scores 0.
    const auto stored = halves({3, 4, 0, 0, 1, 0});
    const VectorIndex mixed({4, 9, 2}, stored, 2, Scoring::cosine);
    ASSERT_TRUE(std::holds_alternative<std::vector<std::uint16_t>>(mixed.storage()));
    EXPECT_EQ(std::get<std::vector<std::uint16_t>>(mixed.storage()), stored);
    EXPECT_EQ(mixed.ids(), (std::vector<std::int64_t>{4, 9, 2}));
    EXPECT_EQ(mixed.row(2), std::optional<std::int64_t>(2));
    EXPECT_EQ(mixed.vector(0), (std::vector<float>{3, 4}));
    // Neither the query's length nor the row's may count: {3, 4} has length 5 and gives 2 * 3 / (2
    // * 5) = 0.6.
    const auto values = mixed.scores({2, 0});
    ASSERT_EQ(values.size(), 3u);
    EXPECT_NEAR(values[0], 0.6f, 1e-3);
    // Dividing by this row's length of 0 would give a value that is not a number, and such a score
    // cannot be ordered.
    EXPECT_EQ(values[1], 0.0f);
    EXPECT_EQ(values[2], 1.0f);
    // The nearest row of a long query along a row is that row, not a longer one.
    const VectorIndex lengths({1, 2}, std::vector<float>{1, 0, 4, 3}, 2);
    // The dot products are 1 and 4, so the longer row wins here. By cosine they are 1 and 0.8, and
    // row 0 wins below.
    EXPECT_EQ(lengths.topK({1, 0}, 1).at(0).row, 1);
    EXPECT_EQ(VectorIndex({1, 2}, std::vector<float>{1, 0, 4, 3}, 2, Scoring::cosine).topK({5, 0}, 1).at(0).row, 0);
}

TEST(VectorIndexTest, NeighborHashTreatsSignedZerosAlike) {
    const std::hash<VectorIndex::Neighbor> hash;
    // The two zeros compare equal, so their hashes must match too, or an unordered set could hold
    // the same neighbour twice.
    EXPECT_EQ(hash({3, 0.0f}), hash({3, -0.0f}));
    EXPECT_EQ((VectorIndex::Neighbor{3, 0.0f}), (VectorIndex::Neighbor{3, -0.0f}));
}

TEST(VectorIndexDeathTest, WrongValueCountStops) {
    // Two ids at a dim of 2 need four values and get three. The constructor ends the process, so
    // the check runs in a child process and matches the text it prints.
    EXPECT_DEATH(VectorIndex({1, 2}, std::vector<float>(3, 0.0f), 2), "ids x dim");
}

}  // namespace
}  // namespace velk
