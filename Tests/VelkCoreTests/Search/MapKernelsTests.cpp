/*
 * Holds the C kernels for row maxima, neighbour selection and map layout to exact agreement with
 * plain scalar code. Small hand-made inputs pin down ties, empty ranges and coinciding points,
 * while seeded random inputs are run through a kernel and a reference written out in this file or
 * taken from the standard library. For the layout both sides start from the same positions and
 * keep updating their own copy over several epochs, so the order of edges and of random draws must
 * match as well as the arithmetic. A change to a kernel's tie rule, draw order or formula
 * therefore needs the same change in its reference.
 */
#include <gtest/gtest.h>

#include <csimd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "VelkCore/Support/DataStructures/SplitMix64.hpp"

namespace velk {
namespace {

// The seed fixes the sequence, so a failing case can be run again with the same input. Values lie
// from low up to but not including high.
std::vector<float> randomFloats(std::size_t n, unsigned seed, float low = -1.0f, float high = 1.0f) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<float> dist(low, high);
    std::vector<float> out(n);
    for (auto& v : out) v = dist(gen);
    return out;
}

TEST(ArgmaxRows, FirstLargestValuePerRow) {
    // Rows: a plain maximum, a tie (the first wins), all equal, a maximum last.
    const std::vector<float> values{1, 5, 2, 0, 3, 7, 7, 1, 4, 4, 4, 4, -1, -2, -3, 9};
    // Filled with -9, which is no column number, so a row left unwritten shows up.
    std::vector<std::int32_t> out(4, -9);
    csimd_argmax_rows_f32(values.data(), 4, 4, out.data());
    EXPECT_EQ(out, (std::vector<std::int32_t>{1, 1, 0, 3}));

    std::vector<std::int32_t> single(3, -9);
    // With one column the answer is 0 whatever the value.
    csimd_argmax_rows_f32(values.data(), 3, 1, single.data());
    EXPECT_EQ(single, (std::vector<std::int32_t>{0, 0, 0}));
    // A row count of zero or below is accepted and leaves the output as it was.
    csimd_argmax_rows_f32(values.data(), 0, 4, single.data());
    csimd_argmax_rows_f32(values.data(), -1, 4, single.data());
    EXPECT_EQ(single, (std::vector<std::int32_t>{0, 0, 0}));
}

// 37 columns is not a multiple of 4 or 8, so a kernel working in groups of that size also has
// leftover columns to handle.
TEST(ArgmaxRows, MatchesAScalarReferenceOnCoarseValues) {
    // Values on a coarse grid, so ties are frequent.
    const int rows = 300, columns = 37;
    auto values = randomFloats(rows * columns, 3);
    // Values from -1 to 1 become whole numbers from -4 to 4. Nine possible values in 37 columns
    // means that every row contains repeats.
    for (auto& v : values) v = std::round(v * 4.0f);
    std::vector<std::int32_t> out(rows);
    csimd_argmax_rows_f32(values.data(), rows, columns, out.data());
    for (int r = 0; r < rows; ++r) {
        const auto* row = values.data() + r * columns;
        // std::max_element returns the first of equal maxima, which is the rule the kernel has to
        // follow.
        EXPECT_EQ(out[r], std::max_element(row, row + columns) - row) << r;
    }
}

// The selection as written out: k slots, replace the first worst on a
// strictly greater score, then a stable sort by score.
void referenceSelect(const std::vector<float>& scores, const std::vector<std::int32_t>* candidates, int own, int k,
                     int fallback, std::vector<std::int32_t>& idx, std::vector<float>& dist) {
    // Empty slots hold minus infinity, so any finite score beats them and the slots fill from the
    // left before a real score is replaced.
    std::vector<float> slotScore(k, -std::numeric_limits<float>::infinity());
    std::vector<int> slotIdx(k, -1);
    for (std::size_t j = 0; j < scores.size(); ++j) {
        // Without a candidate list the position itself is the sample number.
        const int sample = candidates ? (*candidates)[j] : static_cast<int>(j);
        if (sample == own) continue;
        const auto worst = std::min_element(slotScore.begin(), slotScore.end());
        // An equal score does not replace, so the candidate seen earlier stays.
        if (scores[j] > *worst) {
            slotScore[worst - slotScore.begin()] = scores[j];
            slotIdx[worst - slotScore.begin()] = sample;
        }
    }
    std::vector<int> order(k);
    for (int i = 0; i < k; ++i) order[i] = i;
    // Equal scores keep the order of their slots. After a replacement this can differ from the
    // order in which the candidates came.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return slotScore[a] > slotScore[b]; });
    idx.assign(k, 0);
    dist.assign(k, 0);
    for (int r = 0; r < k; ++r) {
        const int s = order[r];
        // A slot that was never filled gives the fallback index at distance 1.
        idx[r] = slotIdx[s] < 0 ? fallback : slotIdx[s];
        // Distance is one minus similarity and never below 0, so a similarity rounded to slightly
        // above 1 gives 0. There is no upper clamp: -0.5 becomes 1.5.
        dist[r] = slotIdx[s] < 0 ? 1.0f : std::max(1.0f - slotScore[s], 0.0f);
    }
}

// Runs 1, 64 and 65 neighbours, each with and without a candidate list. With 400 scores every rank
// is filled, so the fallback is left to the next test.
TEST(KnnSelectRow, MatchesTheReferenceOnEitherSideOfTheStackLimit) {
    for (const int k : {1, 64, 65}) {
        for (const bool withCandidates : {false, true}) {
            const int count = 400;
            auto scores = randomFloats(count, 10 + k);
            // Rounding to eighths leaves at most 17 different values among 400 scores.
            for (auto& v : scores) v = std::round(v * 8.0f) / 8.0f;  // many ties
            std::vector<std::int32_t> candidates(count);
            // Gives 1000, 998 and so on down to 202. No entry equals its own position, so a kernel
            // that returned positions instead of sample numbers would be caught.
            for (int j = 0; j < count; ++j) candidates[j] = 1000 - 2 * j;
            // The sample itself is recognised by number: with candidates it is 986, which sits at
            // position 7.
            const int own = withCandidates ? candidates[7] : 7;
            std::vector<std::int32_t> idx(k);
            std::vector<float> dist(k);
            csimd_knn_select_row(scores.data(), count, withCandidates ? candidates.data() : nullptr, own, k, -1,
                                 idx.data(), dist.data());
            std::vector<std::int32_t> wantIdx;
            std::vector<float> wantDist;
            referenceSelect(scores, withCandidates ? &candidates : nullptr, own, k, -1, wantIdx, wantDist);
            EXPECT_EQ(idx, wantIdx) << "k " << k;
            EXPECT_EQ(dist, wantDist) << "k " << k;
            EXPECT_EQ(std::count(idx.begin(), idx.end(), own), 0);
        }
    }
}

TEST(KnnSelectRow, TiesKeepTheEarlierCandidateAndShortRowsTakeTheFallback) {
    // An equal score never replaces the worst kept candidate.
    const std::vector<float> scores{0.5f, 0.9f, 0.5f, 0.9f, -0.5f};
    std::vector<std::int32_t> idx(2);
    std::vector<float> dist(2);
    // The slots fill with 0.5 and 0.9, and the third score, 0.5, is not greater than the worst, so
    // sample 0 stays. Sorted by score that gives 1, then 0. Sample 9 is not in the row, so nothing
    // is skipped.
    csimd_knn_select_row(scores.data(), 3, nullptr, 9, 2, -1, idx.data(), dist.data());
    EXPECT_EQ(idx, (std::vector<std::int32_t>{1, 0}));
    csimd_knn_select_row(scores.data() + 1, 3, nullptr, 9, 1, -1, idx.data(), dist.data());
    EXPECT_EQ(idx[0], 0);  // the first 0.9

    // Two candidates, one of them the sample itself, four ranks asked for.
    const std::vector<std::int32_t> candidates{12, 30};
    std::vector<std::int32_t> shortIdx(4);
    std::vector<float> shortDist(4);
    // The score 0.9 belongs to sample 12 itself and is skipped, which leaves sample 30 with -0.5.
    // The other three ranks take the fallback 13.
    csimd_knn_select_row(scores.data() + 3, 2, candidates.data(), 12, 4, 13, shortIdx.data(), shortDist.data());
    EXPECT_EQ(shortIdx, (std::vector<std::int32_t>{30, 13, 13, 13}));
    EXPECT_FLOAT_EQ(shortDist[0], 1.5f);  // negative similarity: beyond 1
    // Unfilled ranks come after the real neighbour even though their distance of 1 is smaller than
    // its 1.5, because slots are sorted by score and an empty one holds minus infinity.
    EXPECT_EQ(shortDist[1], 1.0f);
}

// One epoch as the layout describes it, one plain step at a time.
void referenceShard(std::vector<float>& y, const std::vector<std::int32_t>& heads, const std::vector<std::int32_t>& tails,
                    const std::vector<float>& p, std::int64_t first, std::int64_t end, std::int64_t n,
                    std::uint64_t state, float alpha) {
    // Computes the j-th draw from a state without advancing it, so the draws of one edge do not
    // depend on the order in which they are taken.
    const auto draw = [](std::uint64_t s, std::uint64_t j) { return SplitMix64::mix(s + j * SplitMix64::increment); };
    const auto clamp4 = [](float v) { return std::clamp(v, -4.0f, 4.0f); };
    std::uint64_t s = state;
    for (std::int64_t e = first; e < end; ++e) {
        // The top 24 bits divided by 2^24 give a value from 0 up to but not including 1 that a
        // float holds exactly.
        const float u = static_cast<float>(draw(s, 1) >> 40) / 16777216.0f;
        // A skipped edge uses up one draw and a kept one six, so the state for an edge depends on
        // which earlier edges were kept. An edge with probability 1 is always kept, since u stays
        // below 1.
        if (u > p[e]) {
            s += SplitMix64::increment;
            continue;
        }
        const int h = heads[e], t = tails[e];
        float dx = y[2 * h] - y[2 * t], dy = y[2 * h + 1] - y[2 * t + 1];
        float d2 = dx * dx + dy * dy;
        // Coinciding ends have no direction to pull in, and the division by d2 below would fail.
        if (d2 > 0) {
            const float w = std::pow(d2, 0.895f);
            // The factor is negative, so the head moves towards the tail and the tail by the same
            // amount towards the head. Each axis is clamped to 4 before it is scaled by alpha.
            const float c = (w / d2) * -2.82283f / (1.0f + 1.577f * w);
            const float gx = alpha * clamp4(c * dx), gy = alpha * clamp4(c * dy);
            y[2 * h] += gx;
            y[2 * h + 1] += gy;
            y[2 * t] -= gx;
            y[2 * t + 1] -= gy;
        }
        // Draws 2 to 6 choose five samples to push the head away from; draw 1 has already decided
        // whether the edge is kept.
        for (std::uint64_t j = 2; j <= 6; ++j) {
            const auto other = static_cast<std::int64_t>(draw(s, j) % static_cast<std::uint64_t>(n));
            // Drawing the head itself does nothing but still uses up its draw. The tail is not
            // excluded.
            if (other == h) continue;
            // Reads the head again on each turn, because the pull and the earlier pushes have
            // already moved it.
            dx = y[2 * h] - y[2 * other];
            dy = y[2 * h + 1] - y[2 * other + 1];
            d2 = dx * dx + dy * dy;
            if (d2 > 0) {
                // The added 0.001 keeps the divisor away from zero when two samples nearly
                // coincide. Just the head is moved, not the drawn sample.
                const float c = 1.79f / ((d2 + 0.001f) * (1.0f + 1.577f * std::pow(d2, 0.895f)));
                y[2 * h] += alpha * clamp4(c * dx);
                y[2 * h + 1] += alpha * clamp4(c * dy);
            } else {
                // With no direction to push in, the head moves along x by the clamp limit times
                // alpha, which separates the two.
                y[2 * h] += 4.0f * alpha;
            }
        }
        s += 6 * SplitMix64::increment;
    }
}

// Ends are drawn freely here, so an edge may join a sample to itself; its distance is 0 and the
// pull is skipped.
TEST(MapSgdShard, MatchesTheReferenceBitForBit) {
    const std::int64_t n = 50, edges = 300;
    std::mt19937 gen(9);
    std::vector<std::int32_t> heads(edges), tails(edges);
    for (std::int64_t e = 0; e < edges; ++e) {
        heads[e] = static_cast<std::int32_t>(gen() % n);
        tails[e] = static_cast<std::int32_t>(gen() % n);
    }
    const auto p = randomFloats(edges, 4, 0.0f, 1.0f);
    auto positions = randomFloats(2 * n, 5, -3.0f, 3.0f);
    // Two samples on one spot: attraction between them does nothing, and
    // repulsion from a coinciding sample moves x only.
    positions[2 * 3] = positions[2 * 4];
    positions[2 * 3 + 1] = positions[2 * 4 + 1];
    // The first edge joins the two coinciding samples, so that case is reached as soon as the edge
    // is kept.
    heads[0] = 3;
    tails[0] = 4;
    auto reference = positions;
    for (std::uint64_t epoch = 0; epoch < 3; ++epoch) {
        // The step size goes 1, 2/3, 1/3. Positions carry over between epochs, so an early
        // difference reaches the later ones.
        const float alpha = 1.0f - static_cast<float>(epoch) / 3.0f;
        csimd_map_sgd_shard(positions.data(), heads.data(), tails.data(), p.data(), 0, edges, n, 77 + epoch, alpha);
        referenceShard(reference, heads, tails, p, 0, edges, n, 77 + epoch, alpha);
    }
    // Comparing bits also tells 0 from -0, which a comparison of floats would call equal.
    for (std::int64_t i = 0; i < 2 * n; ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(positions[i]), std::bit_cast<std::uint32_t>(reference[i])) << i;

    // A sub-range starts from the state it is given and touches nothing else.
    auto part = positions, partReference = positions;
    // Runs edges 100 to 179, the end being excluded. The state 5 belongs to edge 100 and is not
    // advanced for the edges before it.
    csimd_map_sgd_shard(part.data(), heads.data(), tails.data(), p.data(), 100, 180, n, 5, 0.5f);
    referenceShard(partReference, heads, tails, p, 100, 180, n, 5, 0.5f);
    EXPECT_EQ(part, partReference);
}

// The kernel runs edges that share no sample side by side; whatever it
// groups, every edge must see what it would see run alone in order. Edges as
// the layout gives them (by head, so neighbours share their head), in random
// order (mostly apart), and many on few samples (mostly together), with
// positions far apart enough to clamp and some that coincide.
TEST(MapSgdShard, EdgesRunBesideEachOtherEqualRunningThemInOrder) {
    struct Case {
        std::int64_t n, edges;
        bool byHead;
    };
    for (const Case c : {Case{750, 6000, true}, Case{750, 6000, false}, Case{5000, 7000, false}, Case{12, 400, false}}) {
        std::mt19937 gen(static_cast<unsigned>(c.n + c.edges + c.byHead));
        std::vector<std::int32_t> heads(c.edges), tails(c.edges);
        for (std::int64_t e = 0; e < c.edges; ++e) {
            const auto a = static_cast<std::int32_t>(gen() % c.n);
            auto b = static_cast<std::int32_t>(gen() % c.n);
            // Equal ends are moved apart by taking the next sample, wrapping to 0 after the last,
            // so no edge joins a sample to itself.
            if (b == a) b = static_cast<std::int32_t>((a + 1) % c.n);
            heads[e] = std::min(a, b);
            tails[e] = std::max(a, b);
        }
        // Sorted by head and then tail. Both arrays are rebuilt from one order, so each head keeps
        // its tail.
        if (c.byHead) {
            std::vector<std::int64_t> order(c.edges);
            for (std::int64_t e = 0; e < c.edges; ++e) order[e] = e;
            std::sort(order.begin(), order.end(), [&](std::int64_t x, std::int64_t y) {
                return std::pair(heads[x], tails[x]) < std::pair(heads[y], tails[y]);
            });
            std::vector<std::int32_t> h(c.edges), t(c.edges);
            for (std::int64_t e = 0; e < c.edges; ++e) h[e] = heads[order[e]], t[e] = tails[order[e]];
            heads = h;
            tails = t;
        }
        auto p = randomFloats(c.edges, 6, 0.05f, 1.0f);
        // Every third edge is certain to be kept, which mixes edges using six draws with others
        // that may use one.
        for (std::int64_t e = 0; e < c.edges; e += 3) p[e] = 1.0f;
        auto positions = randomFloats(2 * c.n, 7, -12.0f, 12.0f);
        // Puts samples 0 and 1, 97 and 98 and so on at the same spot. With 12 samples just the
        // first pair is made.
        for (std::int64_t i = 0; i + 1 < c.n; i += 97) {
            positions[2 * (i + 1)] = positions[2 * i];
            positions[2 * (i + 1) + 1] = positions[2 * i + 1];
        }
        auto reference = positions;
        const std::int64_t epochs = 6;
        for (std::int64_t t = 0; t < epochs; ++t) {
            const float alpha = 1.0f - static_cast<float>(t) / static_cast<float>(epochs);
            // Each epoch starts from its own state, which both sides are given.
            const std::uint64_t state = 42 + 7919 * static_cast<std::uint64_t>(t);
            csimd_map_sgd_shard(positions.data(), heads.data(), tails.data(), p.data(), 0, c.edges, c.n, state, alpha);
            referenceShard(reference, heads, tails, p, 0, c.edges, c.n, state, alpha);
        }
        // Differences are counted and checked once, so a mismatch reports one line per case
        // instead of thousands.
        std::int64_t differing = 0;
        for (std::int64_t i = 0; i < 2 * c.n; ++i)
            differing += std::bit_cast<std::uint32_t>(positions[i]) != std::bit_cast<std::uint32_t>(reference[i]);
        EXPECT_EQ(differing, 0) << c.n << " samples, " << c.edges << " edges" << (c.byHead ? " by head" : "");
    }
}

// Once a draw has pushed the head along x, the two still share their y, so later pushes have no y
// part either.
TEST(MapSgdShard, CoincidingSamplesMoveOnlyAlongX) {
    // Two samples on one spot, one edge, every draw lands on the other sample
    // or the head itself: y never changes.
    std::vector<float> positions{1.0f, 2.0f, 1.0f, 2.0f};
    const std::vector<std::int32_t> heads{0}, tails{1};
    const std::vector<float> p{1.0f};
    csimd_map_sgd_shard(positions.data(), heads.data(), tails.data(), p.data(), 0, 1, 2, 11, 1.0f);
    EXPECT_EQ(positions[1], 2.0f);
    EXPECT_EQ(positions[3], 2.0f);
    // Not strictly greater, because all five draws may land on the head itself and then nothing
    // moves.
    EXPECT_GE(positions[0], 1.0f);
    // The tail would move just by attraction, which is skipped at distance 0; pushes move the head
    // alone.
    EXPECT_EQ(positions[2], 1.0f);
}

}  // namespace
}  // namespace velk
