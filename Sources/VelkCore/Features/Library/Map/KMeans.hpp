#pragma once

#include <cstdint>
#include <vector>

#include "VelkCore/Support/DataStructures/SplitMix64.hpp"

namespace velk {

struct KMeansResult {
    std::int64_t k = 0;  // clusters used: 1 ... count, 0 for no input
    std::int64_t dim = 0;
    std::vector<float> centroids;         // k x dim, unit length unless degenerate
    std::vector<std::int32_t> assignments;  // one per input vector

    bool operator==(const KMeansResult&) const = default;
};

// Spherical k-means: unit vectors grouped by their largest dot product with
// a centroid, each centroid the normalised sum of its members. Repeatable for
// a seed: every random choice comes from one SplitMix64 in a fixed order.
// Emptied clusters are revived by splitting a populated one.
struct KMeans {
    static KMeansResult run(const float* vectors, std::int64_t count, std::int64_t dim, std::int64_t k,
                            std::int64_t iterations, std::uint64_t seed);
    static KMeansResult run(const std::vector<float>& vectors, std::int64_t count, std::int64_t dim, std::int64_t k,
                            std::int64_t iterations, std::uint64_t seed) {
        return run(vectors.data(), count, dim, k, iterations, seed);
    }
    // The cluster of each vector: its largest dot product with a centroid,
    // the lowest cluster on ties.
    static std::vector<std::int32_t> assign(const float* vectors, std::int64_t count, std::int64_t dim,
                                            const float* centroids, std::int64_t k);

private:
    // k-means++ on the distance 1 - cosine.
    static std::vector<float> seedCentroids(const float* vectors, std::int64_t count, std::int64_t dim,
                                            std::int64_t k, SplitMix64& rng);
    struct Revival {
        std::vector<float> centroids;
        std::vector<std::int64_t> revived;
    };
    static Revival reviveEmptyClusters(std::vector<float> centroids, std::int64_t dim, std::vector<std::int64_t> sizes,
                                       const std::vector<std::int64_t>& empty, SplitMix64& rng);
};

}  // namespace velk
