// The neighbour graph and the layout of the sound map.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <set>
#include <vector>

#include <tbb/task_arena.h>

#include "VelkCore/Features/Library/Map/MapLayout.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Support/DataStructures/SplitMix64.hpp"

namespace velk {
namespace {

// `groups` tight bundles of unit vectors, the members of each consecutive.
std::vector<float> bundles(std::int64_t n, std::int64_t dim, std::int64_t groups, unsigned seed, float spread = 0.15f) {
    // One generator feeds the centres first and the noise after them, so equal arguments reproduce
    // the same floats. Tests that call this again to rebuild their input depend on it.
    std::mt19937 gen(seed);
    std::normal_distribution<float> normal;
    std::vector<std::vector<float>> centres(static_cast<std::size_t>(groups), std::vector<float>(dim));
    for (auto& c : centres)
        for (auto& v : c) v = normal(gen);
    std::vector<float> out;
    out.reserve(static_cast<std::size_t>(n * dim));
    for (std::int64_t i = 0; i < n; ++i) {
        // Sample i takes centre i * groups / n, rounded down: with 700 samples and 5 groups,
        // samples 0 to 139 share centre 0 and sample 140 starts centre 1.
        const auto& c = centres[static_cast<std::size_t>(i * groups / n)];
        std::vector<float> v(dim);
        float squares = 0;
        for (std::int64_t j = 0; j < dim; ++j) {
            v[j] = c[j] + spread * normal(gen);
            squares += v[j] * v[j];
        }
        for (auto& x : v) out.push_back(x / std::sqrt(squares));
    }
    return out;
}

TEST(MapNeighbors, TwoSamplesHaveEachOtherAlone) {
    const std::vector<float> vectors{1, 0, -1, 0};
    // Fifteen neighbours are asked for, but there is just one other sample, so knn narrows its
    // rows to n - 1 entries. The two vectors are opposite, which is distance 2.
    const auto nn = MapLayout::knn(vectors.data(), 2, 2, 15);
    EXPECT_EQ(nn.idx, (std::vector<std::int32_t>{1, 0}));
    EXPECT_EQ(nn.dist, (std::vector<float>{2, 2}));
    EXPECT_TRUE(MapLayout::knn(vectors.data(), 2, 2, 0).idx.empty());
    EXPECT_TRUE(MapLayout::knn(vectors.data(), 0, 2, 5).idx.empty());
}

TEST(MapNeighbors, ExactRowsAreFullAndTiesKeepTheEarlierSample) {
    // Samples 1, 2 and 3 are the same vector: for sample 0 they tie, and the
    // earlier ones are kept.
    const std::vector<float> vectors{1, 0, 0.8f, 0.6f, 0.8f, 0.6f, 0.8f, 0.6f, 0, 1};
    const auto nn = MapLayout::knn(vectors.data(), 5, 2, 2);
    ASSERT_EQ(nn.idx.size(), 10u);
    EXPECT_EQ(nn.idx[0], 1);
    EXPECT_EQ(nn.idx[1], 2);
    // Sample 1: its two twins, at distance 0.
    EXPECT_EQ(std::set<std::int32_t>(nn.idx.begin() + 2, nn.idx.begin() + 4), (std::set<std::int32_t>{2, 3}));
    EXPECT_NEAR(nn.dist[2], 0.0f, 1e-6f);
    EXPECT_NEAR(nn.dist[3], 0.0f, 1e-6f);
    EXPECT_EQ(std::count(nn.idx.begin(), nn.idx.end(), -1), 0);

    const auto many = bundles(700, 12, 5, 1);
    const auto big = MapLayout::knn(many.data(), 700, 12, 15);
    EXPECT_EQ(std::count(big.idx.begin(), big.idx.end(), -1), 0);
    for (std::int64_t i = 0; i < 700; ++i) {
        for (std::int64_t r = 0; r < 15; ++r) {
            // A sample is not its own neighbour, and distances within a row never fall. The first
            // slot has no predecessor to compare with.
            EXPECT_NE(big.idx[i * 15 + r], i);
            if (r > 0) {
                EXPECT_LE(big.dist[i * 15 + r - 1], big.dist[i * 15 + r]);
            }
        }
    }
}

TEST(MapNeighbors, ApproximateRowsFallBackToTheNextSampleAndFindMostTrueNeighbours) {
    const std::vector<float> three{1, 0, 0, 1, -1, 0};
    // Unlike knn, this keeps the width asked for: three samples with k = 4 give 12 slots, though a
    // sample has just two others. Slots 2 and 3 of a row are therefore filler.
    const auto short_ = MapLayout::approximateKnn(three.data(), 3, 2, 4, 24, 42);
    ASSERT_EQ(short_.idx.size(), 12u);
    for (std::int64_t i = 0; i < 3; ++i) {
        for (std::int64_t r = 2; r < 4; ++r) {
            // The filler is the next sample, wrapping round to sample 0 after the last. Its
            // distance is a fixed 1 and not a measured one: samples 2 and 0 are opposite, which
            // would be 2.
            EXPECT_EQ(short_.idx[i * 4 + r], (i + 1) % 3);
            EXPECT_EQ(short_.dist[i * 4 + r], 1.0f);
        }
    }

    const std::int64_t n = 3000, dim = 16, k = 15;
    const auto vectors = bundles(n, dim, 30, 2, 0.5f);
    const auto exact = MapLayout::knn(vectors.data(), n, dim, k);
    const auto approximate = MapLayout::approximateKnn(vectors.data(), n, dim, k, 24, 42);
    std::int64_t found = 0;
    for (std::int64_t i = 0; i < n; ++i) {
        const std::set<std::int32_t> truth(exact.idx.begin() + i * k, exact.idx.begin() + (i + 1) * k);
        // Order within a row does not matter here. Of 3000 x 15 = 45,000 entries, more than 40,500
        // must be true neighbours.
        for (std::int64_t r = 0; r < k; ++r) found += truth.count(approximate.idx[i * k + r]);
    }
    EXPECT_GT(static_cast<double>(found) / static_cast<double>(n * k), 0.9);
    EXPECT_EQ(approximate.idx, MapLayout::approximateKnn(vectors.data(), n, dim, k, 24, 42).idx);
}

TEST(MapLayout, UpToThreeSamplesLieOnTheXAxis) {
    const std::vector<float> vectors{1, 0, 0, 1, -1, 0};
    EXPECT_TRUE(MapLayout::layout(vectors.data(), 0, 2, 15, std::nullopt, 1).empty());
    EXPECT_EQ(MapLayout::layout(vectors.data(), 1, 2, 15, std::nullopt, 1), (std::vector<float>{-1, 0}));
    EXPECT_EQ(MapLayout::layout(vectors.data(), 2, 2, 15, std::nullopt, 1), (std::vector<float>{-1, 0, 1, 0}));
    EXPECT_EQ(MapLayout::layout(vectors.data(), 3, 2, 15, std::nullopt, 1), (std::vector<float>{-1, 0, 0, 0, 1, 0}));
}

TEST(MapLayout, EpochsAndShardsBySize) {
    struct Case {
        std::int64_t n, epochs;
    };
    // The bounds belong to the longer run: 2000 samples still get 500 epochs and 10,000 still get
    // 300, while one sample more drops to the next step.
    for (const Case c : {Case{4, 500}, Case{2000, 500}, Case{2001, 300}, Case{10'000, 300}, Case{10'001, 200}})
        EXPECT_EQ(MapLayout::defaultEpochs(c.n), c.epochs) << c.n;
    // The argument is a number of edges, not of samples.
    EXPECT_EQ(MapLayout::shardCount(7999), 1);
    EXPECT_GE(MapLayout::shardCount(8000), 1);
    EXPECT_LE(MapLayout::shardCount(8000), 16);
}

// The layout's steps one by one, with the graph chosen by the caller.
std::vector<float> composed(const std::vector<float>& vectors, std::int64_t n, std::int64_t dim, bool approximate,
                            std::int64_t epochs, std::uint64_t seed) {
    // approximateKnn pads rows wider than n - 1, and the padding would enter the graph as
    // neighbours, so k is capped: four samples give k = 3.
    const std::int64_t k = std::min<std::int64_t>(15, n - 1);
    // The values 24 and 42 do not follow from the seed. The exact comparison with layout holds
    // only while layout builds its approximate graph as these arguments do.
    const auto graph = approximate ? MapLayout::approximateKnn(vectors.data(), n, dim, k, 24, 42)
                                   : MapLayout::knn(vectors.data(), n, dim, k);
    auto positions = MapLayout::initialPositions(vectors.data(), n, dim, seed);
    // optimize moves the positions in place, so normalize has to come last, when they are final.
    MapLayout::optimize(positions, MapLayout::fuzzyEdges(graph.idx, graph.dist, n, k), n, epochs, seed);
    MapLayout::normalize(positions, n);
    return positions;
}

TEST(MapLayout, SwitchesToTheApproximateGraphAboveTheLimit) {
    const std::int64_t n = 500, dim = 8;
    const auto vectors = bundles(n, dim, 20, 3, 0.6f);
    const auto exact = composed(vectors, n, dim, false, 40, 9);
    const auto approximate = composed(vectors, n, dim, true, 40, 9);
    // The two graphs differ here, so the switch is visible.
    ASSERT_NE(exact, approximate);
    // The limit itself still counts as exact: 500 samples with a limit of 500 use knn, with a
    // limit of 499 approximateKnn.
    EXPECT_EQ(MapLayout::layout(vectors.data(), n, dim, 15, 40, 9, n), exact);
    EXPECT_EQ(MapLayout::layout(vectors.data(), n, dim, 15, 40, 9, n - 1), approximate);
    // Four samples: three neighbours each, exact.
    EXPECT_EQ(MapLayout::layout(vectors.data(), 4, dim, 15, 40, 9, 3), composed(vectors, 4, dim, true, 40, 9));
    EXPECT_EQ(MapLayout::layout(vectors.data(), 4, dim, 15, 40, 9), composed(vectors, 4, dim, false, 40, 9));
}

// Four hundred samples with 15 neighbours have at most 6000 edges, under the 8000 from which more
// shards are allowed. Comparing bit patterns is stricter than ==, which takes 0 and -0 as equal.
TEST(MapLayout, OneShardRepeatsBitForBit) {
    const std::int64_t n = 400, dim = 10;
    const auto vectors = bundles(n, dim, 4, 4);
    const auto first = MapLayout::layout(vectors.data(), n, dim, 15, std::nullopt, 42);
    const auto second = MapLayout::layout(vectors.data(), n, dim, 15, std::nullopt, 42);
    ASSERT_EQ(first.size(), std::size_t(2 * n));
    for (std::size_t i = 0; i < first.size(); ++i)
        ASSERT_EQ(std::bit_cast<std::uint32_t>(first[i]), std::bit_cast<std::uint32_t>(second[i])) << i;
    EXPECT_NE(first, MapLayout::layout(vectors.data(), n, dim, 15, std::nullopt, 43));
}

// The map of a library is the same whatever the machine: one thread or
// several, one shard or sixteen, the same input gives the same positions.
TEST(MapLayout, SameLayoutOnAnyNumberOfThreads) {
    for (const std::int64_t n : {400, 1500}) {
        const std::int64_t dim = 10;
        const auto vectors = bundles(n, dim, 6, 5);
        const auto on = [&](int threads) {
            std::vector<float> positions;
            // The arena caps how many threads work inside it, the caller included. execute returns
            // once the lambda is done, so positions is filled before it is returned.
            tbb::task_arena(threads).execute(
                [&] { positions = MapLayout::layout(vectors.data(), n, dim, 15, 60, 7); });
            return positions;
        };
        const auto one = on(1);
        ASSERT_EQ(one.size(), std::size_t(2 * n));
        for (const int threads : {2, 4}) {
            const auto many = on(threads);
            std::int64_t differing = 0;
            for (std::size_t i = 0; i < one.size(); ++i)
                differing += std::bit_cast<std::uint32_t>(one[i]) != std::bit_cast<std::uint32_t>(many[i]);
            EXPECT_EQ(differing, 0) << n << " samples on " << threads << " threads";
        }
    }
    // The larger input runs in shards, the smaller in one.
    const auto k = [](std::int64_t n) {
        // Width, groups and seed match the loop above, so these are the edges layout worked on
        // there.
        const auto vectors = bundles(n, 10, 6, 5);
        const auto graph = MapLayout::knn(vectors.data(), n, 10, 15);
        return static_cast<std::int64_t>(MapLayout::fuzzyEdges(graph.idx, graph.dist, n, 15).weights.size());
    };
    // 400 x 15 = 6000 entries cannot make more than 6000 edges. For 1500 samples there are 22,500
    // entries, and an edge merges at most two, which leaves at least 11,250.
    EXPECT_EQ(MapLayout::shardCount(k(400)), 1);
    EXPECT_GT(MapLayout::shardCount(k(1500)), 1);
}

TEST(MapLayout, FuzzyEdgesAreOrderedUnionsOfBothDirections) {
    // Three samples, each other's neighbours: three undirected edges.
    const std::vector<std::int32_t> nn{2, 1, 0, 2, 1, 0};
    // The two directions may disagree: 0 to 1 is 0.4 while 1 to 0 is 0.1. Their edge gets its full
    // weight from the second, where 0 is the nearest.
    const std::vector<float> dist{0.1f, 0.4f, 0.1f, 0.3f, 0.3f, 0.4f};
    const auto edges = MapLayout::fuzzyEdges(nn, dist, 3, 2);
    // Six directed entries merge into three edges, with the smaller sample as head, sorted by head
    // and then by tail.
    EXPECT_EQ(edges.heads, (std::vector<std::int32_t>{0, 0, 1}));
    EXPECT_EQ(edges.tails, (std::vector<std::int32_t>{1, 2, 2}));
    for (const float w : edges.weights) {
        EXPECT_GT(w, 0.0f);
        EXPECT_LE(w, 1.0f);
    }
    // Each row's nearest neighbour has weight 1, and a union with 1 is 1
    // up to rounding.
    EXPECT_FLOAT_EQ(edges.weights[0], 1.0f);  // 1's nearest is 0
    EXPECT_FLOAT_EQ(edges.weights[1], 1.0f);  // 0's nearest is 2
    EXPECT_TRUE(MapLayout::fuzzyEdges(nn, dist, 3, 0).heads.empty());
}

TEST(MapLayout, NormalizeCentresOnTheMediansAndScalesThe98thPercentile) {
    // The count is odd, so the median is one sample's own value. Subtracting it gives an exact 0,
    // which scaling keeps, and the medians can be compared without a tolerance.
    const std::int64_t n = 101;
    std::mt19937 gen(5);
    std::normal_distribution<float> normal(3.0f, 4.0f);
    std::vector<float> positions(2 * n);
    for (auto& v : positions) v = normal(gen);
    MapLayout::normalize(positions, n);
    std::vector<float> xs, ys, radii;
    for (std::int64_t i = 0; i < n; ++i) {
        xs.push_back(positions[2 * i]);
        ys.push_back(positions[2 * i + 1]);
        radii.push_back(std::hypot(positions[2 * i], positions[2 * i + 1]));
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    std::sort(radii.begin(), radii.end());
    EXPECT_EQ(xs[n / 2], 0.0f);
    EXPECT_EQ(ys[n / 2], 0.0f);
    EXPECT_NEAR(radii[98], 1.0f, 1e-6f);  // floor(101 x 0.98) = 98

    std::vector<float> together{2, 5, 2, 5, 2, 5};
    // The three points coincide, so after centring the percentile radius is 0. Dividing by it
    // would give NaN, which equals nothing and would fail the comparison.
    MapLayout::normalize(together, 3);
    EXPECT_EQ(together, std::vector<float>(6, 0.0f));
}

TEST(MapLayout, PlacingIntoNothingStaysNearTheOrigin) {
    const auto vectors = bundles(20, 4, 2, 6);
    const VectorIndex empty;
    const auto placed = MapLayout::place(vectors.data(), 20, 4, empty, {}, 42);
    ASSERT_EQ(placed.size(), 40u);
    // Without neighbours just the random offset remains: (u - 0.5) * 0.02, with u from 0 to below
    // 1, stays within 0.01 on either axis.
    for (const float v : placed) EXPECT_LE(std::abs(v), 0.01f);
    // Another width counts as no index too.
    const VectorIndex narrow({1, 2}, std::vector<float>{1, 0, 0, 1}, 2);
    EXPECT_EQ(MapLayout::place(vectors.data(), 20, 4, narrow, {5, 5, 5, 5}, 42), placed);
}

TEST(MapLayout, BlockedPlacingEqualsOneQueryPerVector) {
    const std::int64_t placedCount = 600, fresh = 300, dim = 12;
    // bundles puts 150 samples in each of six groups, so the 600 placed ones cover the first four
    // and the 300 fresh ones the last two. The neighbours of a fresh sample thus come from other
    // groups, and low scores can occur.
    const auto all = bundles(placedCount + fresh, dim, 6, 7, 0.6f);
    std::vector<float> among(all.begin(), all.begin() + placedCount * dim);
    std::vector<std::int64_t> ids(placedCount);
    // Ids start at 10, so they differ from row numbers. coords is indexed by row, and using an id
    // there would pick another sample's point.
    for (std::int64_t i = 0; i < placedCount; ++i) ids[i] = 10 + i;
    std::vector<float> coords(2 * placedCount);
    std::mt19937 gen(8);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (auto& v : coords) v = uniform(gen);
    const VectorIndex index(ids, among, dim);
    const std::uint64_t seed = 99;
    const auto placed = MapLayout::place(all.data() + placedCount * dim, fresh, dim, index, coords, seed);
    ASSERT_EQ(placed.size(), std::size_t(2 * fresh));
    for (std::int64_t i = 0; i < fresh; ++i) {
        const std::vector<float> query(all.begin() + (placedCount + i) * dim, all.begin() + (placedCount + i + 1) * dim);
        const auto best = index.topK(query, 5);
        float total = 0, x = 0, y = 0;
        for (const auto& neighbor : best) {
            const float s = std::max(neighbor.score, 0.0f);
            // The small constant keeps the total above 0. A score of 0.5 weighs 0.1251, a score of
            // 0 or less 0.0001, so five such neighbours are averaged evenly.
            const float w = s * s * s + 0.0001f;
            total += w;
            x += w * coords[2 * neighbor.row];
            y += w * coords[2 * neighbor.row + 1];
        }
        const auto uniformDraw = [&](std::uint64_t j) {
            // The shift keeps the top 24 bits, which a float holds exactly, and dividing by 2^24
            // gives a value from 0 to just under 1.
            return static_cast<float>(SplitMix64::mix(seed + j * SplitMix64::increment) >> 40) / 16777216.0f;
        };
        // Sample 0 uses draws 1 and 2, sample 1 draws 3 and 4. A draw depends on the sample's
        // position in the whole batch, so splitting the batch into blocks must not restart the
        // count.
        EXPECT_NEAR(placed[2 * i], x / total + (uniformDraw(2 * i + 1) - 0.5f) * 0.02f, 1e-4f) << i;
        EXPECT_NEAR(placed[2 * i + 1], y / total + (uniformDraw(2 * i + 2) - 0.5f) * 0.02f, 1e-4f) << i;
    }
}

}  // namespace
}  // namespace velk
