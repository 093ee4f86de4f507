#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace velk {

class VectorIndex;

// Places the samples of the library on a plane so that samples that sound
// alike lie close together: a neighbour graph of the projected vectors, fuzzy
// edges, and stochastic gradient descent on the curve 1 / (1 + a d^2b) of the
// UMAP method. Positions are 2n floats, x and y of sample i at 2i and 2i + 1.
namespace MapLayout {

// Above this many samples the neighbour graph is approximate.
inline constexpr std::int64_t exactNeighborLimit = 25'000;

// One element per undirected edge, by head, then tail.
struct Edges {
    std::vector<std::int32_t> heads;  // the smaller sample index
    std::vector<std::int32_t> tails;  // the larger
    std::vector<float> weights;       // in (0, 1]

    bool operator==(const Edges&) const = default;
};

// n rows of k entries, best first: sample indices and distances 1 - cosine.
struct Neighbors {
    std::vector<std::int32_t> idx;
    std::vector<float> dist;
};

std::vector<float> layout(const float* vectors, std::int64_t count, std::int64_t dim, std::int64_t neighbors,
                          std::optional<std::int64_t> epochs, std::uint64_t seed,
                          std::int64_t neighborLimit = exactNeighborLimit);

// Positions of `count` new vectors among `among` (the placed projected
// vectors) whose positions are `coords`, in the index's row order; each
// lands at the weighted mean of its five most similar placed samples, plus a
// jitter that depends only on its place in the batch.
std::vector<float> place(const float* vectors, std::int64_t count, std::int64_t dim, const VectorIndex& among,
                         const std::vector<float>& coords, std::uint64_t seed);

// The exact k nearest other samples of every sample (k cut to n - 1).
Neighbors knn(const float* vectors, std::int64_t n, std::int64_t dim, std::int64_t k);
// The same from the samples of the lists nearest each sample's own list.
Neighbors approximateKnn(const float* vectors, std::int64_t n, std::int64_t dim, std::int64_t k,
                         std::int64_t probes, std::uint64_t seed);

Edges fuzzyEdges(const std::vector<std::int32_t>& nn, const std::vector<float>& dist, std::int64_t n,
                 std::int64_t k);
std::vector<float> initialPositions(const float* vectors, std::int64_t n, std::int64_t dim, std::uint64_t seed);
void optimize(std::vector<float>& positions, const Edges& edges, std::int64_t n, std::int64_t epochs,
              std::uint64_t seed);
// Centres on the median position and scales the distance at the 98th
// percentile to 1.
void normalize(std::vector<float>& positions, std::int64_t n);

// The epochs `layout` runs for n samples when none are given.
std::int64_t defaultEpochs(std::int64_t n);
// How many shards `optimize` runs for that many kept edges: one below
// 8,000, else a fixed 16 whatever the machine, so the map is the same
// everywhere.
std::int64_t shardCount(std::int64_t keptEdges);

}  // namespace MapLayout

}  // namespace velk
