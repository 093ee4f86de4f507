/*
 * Lays vectors out in two dimensions so that near neighbours end up close together. A full layout
 * runs in a fixed order: nearest neighbours, a weighted graph of them, starting positions from the
 * first two components, stochastic optimisation along the edges, and a final centring and scaling.
 * New samples can instead be placed among existing ones by a weighted mean of their nearest
 * neighbours' positions, which moves nothing already there. Random draws derive from given or
 * constant seeds, and parallel work is split so that thread timing does not change the result.
 */
#include "VelkCore/Features/Library/Map/MapLayout.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Library/Map/MatrixProducts.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/DataStructures/SplitMix64.hpp"
#include "VelkCore/Support/DataStructures/TopK.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"
#include "Map/csimd_map.h"

namespace velk::MapLayout {

namespace {

constexpr std::int64_t approximateProbes = 24;
// The approximate neighbour search has its own constant seed, so the caller's seed changes the
// start and the optimisation but not the graph.
constexpr std::uint64_t approximateSeed = 42;
constexpr std::int64_t singleShardEdges = 8000;
constexpr std::int64_t maxShards = 16;
// Epoch t and shard s draw from seed + 7919 t + 104729 s, which differs for every pair within the
// default epoch counts.
constexpr std::uint64_t epochStride = 7919;
constexpr std::uint64_t shardStride = 104729;
constexpr std::int64_t placeNeighbors = 5;
// Caps the score buffer of place at 256 rows, however many samples are new.
constexpr std::int64_t placeBlock = 256;
// Counted in floats, so one block holds x and y of 8192 samples.
constexpr std::int64_t mergeBlock = 16384;

// Draw j from `state` without advancing anything.
float uniformDraw(std::uint64_t state, std::uint64_t j) {
    // The shift leaves 24 bits, which a float holds exactly, so the result is at least 0 and
    // always below 1.
    return static_cast<float>(SplitMix64::mix(state + j * SplitMix64::increment) >> 40) * 0x1p-24f;
}

}  // namespace

std::int64_t defaultEpochs(std::int64_t n) {
    if (n <= 2000) return 500;
    if (n <= 10'000) return 300;
    return 200;
}

// A fixed count, not the machine's processors: the shards' seeds and their
// edge ranges shape the map, which must be the same map on every machine.
std::int64_t shardCount(std::int64_t keptEdges) {
    // Changing this threshold or the shard count changes the maps that come out, not just the
    // speed.
    if (keptEdges < singleShardEdges) return 1;
    return maxShards;
}

std::vector<float> layout(const float* vectors, std::int64_t count, std::int64_t dim, std::int64_t neighbors,
                          std::optional<std::int64_t> epochs, std::uint64_t seed, std::int64_t neighborLimit) {
    const std::int64_t n = count;
    if (n <= 0) return {};
    // Too few samples for a graph: they are spread evenly on the x axis, three of them at -1, 0
    // and 1. A single one lands at -1, the divisor being held at 1.
    if (n <= 3) {
        std::vector<float> positions(static_cast<std::size_t>(2 * n), 0.0f);
        for (std::int64_t i = 0; i < n; ++i)
            positions[static_cast<std::size_t>(2 * i)] =
                2.0f * static_cast<float>(i) / static_cast<float>(std::max<std::int64_t>(n - 1, 1)) - 1.0f;
        return positions;
    }
    // A sample has only n - 1 others to be a neighbour of.
    const std::int64_t k = std::min(neighbors, n - 1);
    const Neighbors graph = n > neighborLimit
                                ? approximateKnn(vectors, n, dim, k, approximateProbes, approximateSeed)
                                : knn(vectors, n, dim, k);
    const Edges edges = fuzzyEdges(graph.idx, graph.dist, n, k);
    std::vector<float> positions = initialPositions(vectors, n, dim, seed);
    // Works in place on the starting positions; normalize must follow, since the optimisation
    // leaves the scale open.
    optimize(positions, edges, n, epochs.value_or(defaultEpochs(n)), seed);
    normalize(positions, n);
    return positions;
}

Edges fuzzyEdges(const std::vector<std::int32_t>& nn, const std::vector<float>& dist, std::int64_t n,
                 std::int64_t k) {
    Edges edges;
    if (k < 1 || n < 1) return edges;
    // The sum of weights each row is tuned to: with 16 neighbours it is 4.
    const float target = std::log2(static_cast<float>(k));
    // Every (key, weight) in the order the rows give them; a stable sort by
    // key then folds each pair's weights in that same order.
    struct Entry {
        std::uint64_t key;
        float weight;
    };
    std::vector<Entry> entries;
    entries.reserve(static_cast<std::size_t>(n * k));
    for (std::int64_t i = 0; i < n; ++i) {
        const float* row = dist.data() + i * k;
        const std::int32_t* ids = nn.data() + i * k;
        // The first positive distance in the row. Neighbours no farther than this get the full
        // weight 1, so each sample is firmly tied to something even in a sparse region. It stays 0
        // when the row has no positive distance.
        float rho = 0;
        for (std::int64_t j = 0; j < k; ++j) {
            if (row[j] > 0) {
                rho = row[j];
                break;
            }
        }
        float hi = 1000.0f, lo = 1e-6f, mid = 0;
        // Bisection for the bandwidth: the sum grows with mid, so a sum above the target lowers
        // the upper bound. The fixed number of rounds also ends the search when no bandwidth fits,
        // as with all distances equal, where mid sinks to the lower bound and the weights stay 1.
        for (int round = 0; round < 48; ++round) {
            mid = (hi + lo) * 0.5f;
            float s = 0;
            for (std::int64_t j = 0; j < k; ++j) s += std::exp(-std::max(row[j] - rho, 0.0f) / mid);
            if (s > target) hi = mid;
            else lo = mid;
        }
        const float sigma = mid;
        for (std::int64_t j = 0; j < k; ++j) {
            if (ids[j] < 0) continue;  // a rank no sample filled
            const float w = std::exp(-std::max(row[j] - rho, 0.0f) / sigma);
            // The smaller index goes into the upper half, so 3 to 7 and 7 to 3 share one key.
            // Negative ids had to be skipped before this, as they would spoil both halves.
            const auto a = static_cast<std::uint64_t>(std::min<std::int64_t>(i, ids[j]));
            const auto b = static_cast<std::uint64_t>(std::max<std::int64_t>(i, ids[j]));
            entries.push_back(Entry{(a << 32) | b, w});
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& x, const Entry& y) { return x.key < y.key; });
    for (std::size_t e = 0; e < entries.size();) {
        float weight = entries[e].weight;
        std::size_t next = e + 1;
        for (; next < entries.size() && entries[next].key == entries[e].key; ++next) {
            const float w = entries[next].weight;
            // Joins the two directions as a probabilistic or: 0.5 and 0.5 give 0.75. The result
            // never exceeds 1, and a link seen from one side only keeps its weight.
            weight = w + weight - w * weight;
        }
        edges.heads.push_back(static_cast<std::int32_t>(entries[e].key >> 32));
        edges.tails.push_back(static_cast<std::int32_t>(entries[e].key & 0xFFFFFFFFu));
        edges.weights.push_back(weight);
        e = next;
    }
    return edges;
}

std::vector<float> initialPositions(const float* vectors, std::int64_t n, std::int64_t dim, std::uint64_t seed) {
    std::vector<float> positions(static_cast<std::size_t>(2 * std::max<std::int64_t>(n, 0)));
    SplitMix64 rng(seed);
    // There is no second component to use as y, so the start is random alone.
    if (dim <= 1) {
        for (auto& v : positions) v = (rng.nextFloat() - 0.5f) * 20.0f;
        return positions;
    }
    // Each axis is centred and scaled to a standard deviation of 3, so a value two deviations
    // above the mean starts near 6. The small random offset separates equal vectors. The generator
    // serves all x first, then all y; swapping the loops would give another map.
    for (std::int64_t c = 0; c < 2; ++c) {
        float sum = 0;
        for (std::int64_t i = 0; i < n; ++i) sum += vectors[i * dim + c];
        const float mean = sum / static_cast<float>(n);
        float squares = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            const float d = vectors[i * dim + c] - mean;
            squares += d * d;
        }
        // The lower limit prevents a division by zero when a component is the same in every row.
        const float spread = std::max(std::sqrt(squares / static_cast<float>(n)), 1e-6f);
        for (std::int64_t i = 0; i < n; ++i)
            positions[static_cast<std::size_t>(2 * i + c)] =
                (rng.nextFloat() - 0.5f) * 0.01f + (vectors[i * dim + c] - mean) / spread * 3.0f;
    }
    return positions;
}

void optimize(std::vector<float>& positions, const Edges& edges, std::int64_t n, std::int64_t epochs,
              std::uint64_t seed) {
    if (edges.weights.empty() || epochs <= 0 || n <= 0) return;
    const float maxWeight = *std::max_element(edges.weights.begin(), edges.weights.end());
    // Edges weaker than this are dropped: with a largest weight of 1 and 200 epochs the limit is
    // 0.005.
    const float floor = maxWeight / static_cast<float>(epochs);
    std::vector<std::int32_t> heads, tails;
    std::vector<float> probabilities;
    for (std::size_t e = 0; e < edges.weights.size(); ++e) {
        // Written as a negation so that a weight that is not a number is dropped as well.
        if (!(edges.weights[e] >= floor)) continue;
        heads.push_back(edges.heads[e]);
        tails.push_back(edges.tails[e]);
        // Relative to the strongest edge, which gets exactly 1.
        probabilities.push_back(edges.weights[e] / maxWeight);
    }
    const auto kept = static_cast<std::int64_t>(heads.size());
    const std::int64_t shards = shardCount(kept);
    // A single shard works on the positions directly and needs no copies.
    std::vector<std::vector<float>> copies(shards == 1 ? 0 : static_cast<std::size_t>(shards),
                                           std::vector<float>(positions.size()));
    for (std::int64_t t = 0; t < epochs; ++t) {
        // The step size falls linearly from 1 and never reaches 0: the last of 200 epochs uses
        // 0.005.
        const float alpha = 1.0f - static_cast<float>(t) / static_cast<float>(epochs);
        const std::uint64_t epochState = seed + epochStride * static_cast<std::uint64_t>(t);
        if (shards == 1) {
            csimd_map_sgd_shard(positions.data(), heads.data(), tails.data(), probabilities.data(), 0, kept, n,
                                epochState, alpha);
            continue;
        }
        // Every shard runs on its own copy of the epoch's starting positions,
        // and the moves are added up shard by shard in a fixed order: the
        // shards never read each other's writes, so no thread's timing
        // reaches the map and a rebuild of the same library is the same map.
        tbb::parallel_for(std::int64_t{0}, shards, HandOff::spread([&](std::int64_t s) {
            std::vector<float>& mine = copies[static_cast<std::size_t>(s)];
            // The copies are reused between epochs, so each must be reset first, or earlier moves
            // would be added again.
            std::copy(positions.begin(), positions.end(), mine.begin());
            // The ranges join without gap or overlap: 8001 edges give shard 0 the edges 0 to 499
            // and shard 15 those from 7500 to 8000.
            csimd_map_sgd_shard(mine.data(), heads.data(), tails.data(), probabilities.data(),
                                s * kept / shards, (s + 1) * kept / shards, n,
                                epochState + shardStride * static_cast<std::uint64_t>(s), alpha);
        }));
        const auto values = static_cast<std::int64_t>(positions.size());
        const std::int64_t blocks = (values + mergeBlock - 1) / mergeBlock;
        // Each float is written by one task, and its sum runs over the copies in order, so the
        // block size affects speed but not rounding.
        tbb::parallel_for(std::int64_t{0}, blocks, HandOff::spread([&](std::int64_t b) {
            const std::int64_t end = std::min(values, (b + 1) * mergeBlock);
            for (std::int64_t v = b * mergeBlock; v < end; ++v) {
                const auto at = static_cast<std::size_t>(v);
                const float start = positions[at];
                float moved = start;
                // Adds only what each shard changed: from 1.0, copies at 1.2 and 0.9 give 1.1.
                for (const std::vector<float>& mine : copies) moved += mine[at] - start;
                positions[at] = moved;
            }
        }));
    }
}

void normalize(std::vector<float>& positions, std::int64_t n) {
    if (n < 1) return;
    std::vector<float> values(static_cast<std::size_t>(n));
    // For an even n this is the upper of the two middle values; no mean is taken.
    const auto mid = static_cast<std::size_t>(n / 2);
    float medians[2];
    for (std::int64_t c = 0; c < 2; ++c) {
        for (std::int64_t i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = positions[static_cast<std::size_t>(2 * i + c)];
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
        medians[c] = values[mid];
    }
    for (std::int64_t i = 0; i < n; ++i) {
        float& x = positions[static_cast<std::size_t>(2 * i)];
        float& y = positions[static_cast<std::size_t>(2 * i + 1)];
        x -= medians[0];
        y -= medians[1];
        // The scratch buffer now holds the distances from the centre.
        values[static_cast<std::size_t>(i)] = std::hypot(x, y);
    }
    // The radius that becomes 1 is near the 98th percentile, so a few far dots may lie outside the
    // unit circle instead of shrinking the rest. With 10 samples the rank is 9, the largest
    // radius, and all fit inside.
    const auto rank = static_cast<std::size_t>(
        std::min<std::int64_t>(n - 1, static_cast<std::int64_t>(static_cast<float>(n) * 0.98f)));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank), values.end());
    // Keeps the division defined when nearly all samples share one spot.
    const float divisor = std::max(values[rank], 1e-6f);
    for (auto& v : positions) v /= divisor;
}

std::vector<float> place(const float* vectors, std::int64_t count, std::int64_t dim, const VectorIndex& among,
                         const std::vector<float>& coords, std::uint64_t seed) {
    std::vector<float> positions(static_cast<std::size_t>(2 * std::max<std::int64_t>(count, 0)), 0.0f);
    if (count <= 0) return positions;
    const std::int64_t rows = among.count();
    // With nothing to compare against, or a different width or too few coordinates, the new
    // samples stay around the origin with only the random offset below.
    const bool usable = rows > 0 && among.dim() == dim && static_cast<std::int64_t>(coords.size()) >= 2 * rows;
    if (usable) {
        // Declared out here because matrix may point into it for the whole loop. Single-precision
        // storage is read in place, other storage is widened once.
        std::vector<float> widened;
        const float* matrix = nullptr;
        if (const auto* floats = std::get_if<std::vector<float>>(&among.storage())) {
            matrix = floats->data();
        } else {
            widened = among.vectors();
            matrix = widened.data();
        }
        std::vector<float> scores(static_cast<std::size_t>(std::min(count, placeBlock) * rows));
        for (std::int64_t begin = 0; begin < count; begin += placeBlock) {
            const std::int64_t block = std::min(placeBlock, count - begin);
            MatrixProducts::productNT(vectors + begin * dim, block, matrix, rows, dim, scores.data());
            // Each task reads its own score row and writes its own pair of floats, so no lock is
            // needed.
            tbb::parallel_for(std::int64_t{0}, block, HandOff::spread([&](std::int64_t r) {
                const float* row = scores.data() + r * rows;
                const auto best = TopK::selectIndices(0, static_cast<int>(rows), row, static_cast<int>(placeNeighbors));
                float total = 0, x = 0, y = 0;
                for (const int neighbor : best) {
                    // Cubing favours the closest: a score of 0.9 weighs about 27 times one of 0.3.
                    // Negative scores count as 0, and the small constant keeps the total above 0,
                    // so five unrelated neighbours give their plain mean.
                    const float s = std::max(row[neighbor], 0.0f);
                    const float w = s * s * s + 0.0001f;
                    total += w;
                    x += w * coords[static_cast<std::size_t>(2 * neighbor)];
                    y += w * coords[static_cast<std::size_t>(2 * neighbor + 1)];
                }
                if (total > 0) {
                    positions[static_cast<std::size_t>(2 * (begin + r))] = x / total;
                    positions[static_cast<std::size_t>(2 * (begin + r) + 1)] = y / total;
                }
            }));
        }
    }
    // Moves each sample by at most 0.01 per axis, so identical vectors do not land on one spot.
    // Sample 0 uses draws 1 and 2, sample 1 draws 3 and 4, so none repeats. The offset depends on
    // the position in this call, not on a sample id.
    for (std::int64_t i = 0; i < count; ++i) {
        const auto draw = static_cast<std::uint64_t>(2 * i);
        positions[static_cast<std::size_t>(2 * i)] += (uniformDraw(seed, draw + 1) - 0.5f) * 0.02f;
        positions[static_cast<std::size_t>(2 * i + 1)] += (uniformDraw(seed, draw + 2) - 0.5f) * 0.02f;
    }
    return positions;
}

}  // namespace velk::MapLayout
