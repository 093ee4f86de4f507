/*
 * Clusters row-major float vectors by largest dot product: the code seeds centroids from the data,
 * then alternates assigning vectors and re-averaging members until an assignment repeats or the
 * iteration limit is reached. One generator is passed by reference from seeding through revival,
 * so adding, dropping or reordering a draw changes the random choices after it. Rows too short to
 * normalise become zero, and the main loop then puts the previous round's centroid in their place.
 * The sums of one round become the centroids of the next by being moved, not copied.
 */
#include "VelkCore/Features/Library/Map/KMeans.hpp"
#include "VelkCore/Support/Math/Blas.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Library/Map/MatrixProducts.hpp"
#include "Map/csimd_map.h"

namespace velk {

namespace {

float length(const float* row, std::int64_t dim) {
    float squares = 0;
    for (std::int64_t j = 0; j < dim; ++j) squares += row[j] * row[j];
    return std::sqrt(squares);
}

// Divides the row by its length; false (row untouched) when that is 1e-12 or less.
bool normalize(float* row, std::int64_t dim) {
    const float norm = length(row, dim);
    // Written as a negated comparison so that a NaN length is also rejected; a plain norm <=
    // 1e-12f would let it through.
    if (!(norm > 1e-12f)) return false;
    for (std::int64_t j = 0; j < dim; ++j) row[j] /= norm;
    return true;
}

// A zero row marks a direction that could not be found: run's later normalize fails on it and
// falls back to an older centroid.
void normalizeOrZero(float* row, std::int64_t dim) {
    if (!normalize(row, dim)) std::fill(row, row + dim, 0.0f);
}

// Keeps the top 24 bits, giving a value from 0 up to but not including 1. A draw with just its
// highest bit set shifts down to 8388608 and yields 0.5.
double unit(std::uint64_t draw) { return static_cast<double>(draw >> 40) / 16777216.0; }

// Per cluster the sum of its members' vectors, and its size.
void sumMembers(const float* vectors, std::int64_t count, std::int64_t dim, const std::vector<std::int32_t>& assigned,
                std::int64_t k, std::vector<float>& sums, std::vector<std::int64_t>& sizes) {
    sums.assign(static_cast<std::size_t>(k * dim), 0.0f);
    sizes.assign(static_cast<std::size_t>(k), 0);
    for (std::int64_t i = 0; i < count; ++i) {
        // Entries index both arrays unchecked, so they must lie in 0 ... k-1. The -1 markers that
        // run starts with are not passed here.
        const std::int64_t c = assigned[static_cast<std::size_t>(i)];
        float* sum = sums.data() + c * dim;
        const float* v = vectors + i * dim;
        for (std::int64_t j = 0; j < dim; ++j) sum[j] += v[j];
        ++sizes[static_cast<std::size_t>(c)];
    }
}

}  // namespace

std::vector<std::int32_t> KMeans::assign(const float* vectors, std::int64_t count, std::int64_t dim,
                                         const float* centroids, std::int64_t k) {
    if (count < 1) return {};
    std::vector<std::int32_t> out(static_cast<std::size_t>(count), 0);
    if (k <= 1) return out;
    // In slices, so a large library never holds count x k scores at once.
    constexpr std::int64_t slice = 8192;
    // Sized for the largest slice and reused. For 10000 vectors the slices are 8192 and 1808 rows,
    // and the second fills just the front of the buffer.
    std::vector<float> scores(static_cast<std::size_t>(std::min(count, slice) * k));
    for (std::int64_t begin = 0; begin < count; begin += slice) {
        const std::int64_t rows = std::min(slice, count - begin);
        MatrixProducts::productNT(vectors + begin * dim, rows, centroids, k, dim, scores.data());
        csimd_argmax_rows_f32(scores.data(), rows, k, out.data() + begin);
    }
    return out;
}

std::vector<float> KMeans::seedCentroids(const float* vectors, std::int64_t count, std::int64_t dim, std::int64_t k,
                                         SplitMix64& rng) {
    MatrixProducts::holdBlasToOneThread();
    std::vector<float> centroids(static_cast<std::size_t>(k * dim), 0.0f);
    // Holds each vector's highest dot product with a centroid picked so far. -1 is the lowest
    // value for unit vectors, so the first pick replaces it.
    std::vector<float> best(static_cast<std::size_t>(count), -1.0f);
    std::vector<float> dots(static_cast<std::size_t>(count));
    std::vector<double> weights(static_cast<std::size_t>(count));
    const auto n = static_cast<std::uint64_t>(count);
    // The remainder needs a count above 0, which run ensures by returning early on empty input.
    std::int64_t chosen = static_cast<std::int64_t>(rng.next() % n);
    for (std::int64_t i = 0; i < k; ++i) {
        if (i > 0) {
            double total = 0;
            for (std::int64_t j = 0; j < count; ++j) {
                // Clamped before squaring: rounding can push a dot product just above 1, and the
                // negative distance would square into a positive weight. A best of 0.8 weighs
                // about 0.04, a best of 0 weighs 1.
                const double w = static_cast<double>(std::max(1.0f - best[static_cast<std::size_t>(j)], 0.0f));
                weights[static_cast<std::size_t>(j)] = w * w;
                total += w * w;
            }
            // Drawn before the branch so that both paths use up exactly one number.
            const std::uint64_t r = rng.next();
            // With no weight left, the vectors all coincide with chosen centroids, so any row is
            // picked evenly and duplicates are possible.
            if (total <= 0) {
                chosen = static_cast<std::int64_t>(r % n);
            } else {
                double target = total * unit(r);
                // Stands when rounding leaves the target slightly positive after the last
                // subtraction. With weights 0, 1, 3 and a unit draw of 0.5, the target runs 2, 1,
                // -2 and row 2 is chosen.
                chosen = count - 1;
                for (std::int64_t j = 0; j < count; ++j) {
                    target -= weights[static_cast<std::size_t>(j)];
                    if (target <= 0) {
                        chosen = j;
                        break;
                    }
                }
            }
        }
        const float* picked = vectors + chosen * dim;
        std::copy(picked, picked + dim, centroids.begin() + i * dim);
        if (i + 1 == k) break;
        Blas::calls().sgemv(CblasRowMajor, CblasNoTrans, static_cast<int>(count), static_cast<int>(dim), 1.0f, vectors,
                    static_cast<int>(dim), picked, 1, 0.0f, dots.data(), 1);
        for (std::size_t j = 0; j < dots.size(); ++j) best[j] = std::max(best[j], dots[j]);
    }
    return centroids;
}

// Fills each empty row by splitting a populated cluster, picked with a chance proportional to its
// size. The sizes are a private copy, so halving them here does not reach the caller. An empty
// cluster without a donor is left out of the revived list, and the caller must fill it.
KMeans::Revival KMeans::reviveEmptyClusters(std::vector<float> centroids, std::int64_t dim,
                                            std::vector<std::int64_t> sizes, const std::vector<std::int64_t>& empty,
                                            SplitMix64& rng) {
    Revival out;
    std::vector<bool> split(sizes.size(), false);
    std::vector<std::int64_t> candidates;
    std::vector<float> direction(static_cast<std::size_t>(dim));
    for (const std::int64_t e : empty) {
        candidates.clear();
        bool anyUnsplit = false;
        for (std::size_t c = 0; c < sizes.size(); ++c) {
            if (sizes[c] > 1) {
                candidates.push_back(static_cast<std::int64_t>(c));
                anyUnsplit = anyUnsplit || !split[c];
            }
        }
        // Clusters not yet split go first; those already split stay eligible only when no unsplit
        // one is left.
        if (anyUnsplit) std::erase_if(candidates, [&](std::int64_t c) { return split[static_cast<std::size_t>(c)]; });
        if (candidates.empty()) continue;

        const std::uint64_t r = rng.next();
        double total = 0;
        for (const std::int64_t c : candidates) total += static_cast<double>(sizes[static_cast<std::size_t>(c)]);
        // Sizes 6 and 2 with a unit draw of 0.8 give a target of 6.4, then 0.4, then -1.6, so the
        // second is chosen.
        double target = total * unit(r);
        std::int64_t chosen = candidates.back();
        for (const std::int64_t c : candidates) {
            target -= static_cast<double>(sizes[static_cast<std::size_t>(c)]);
            if (target <= 0) {
                chosen = c;
                break;
            }
        }
        float* base = centroids.data() + chosen * dim;
        float* revived = centroids.data() + e * dim;
        if (dim == 1) {
            // One dimension has just two directions, so the revived centroid takes the opposite
            // sign and the donor stays put.
            revived[0] = base[0] >= 0 ? -1.0f : 1.0f;
        } else if (dim >= 2) {
            for (auto& v : direction) v = 2.0f * rng.nextFloat() - 1.0f;
            const auto removeAlongBase = [&] {
                float along = 0;
                for (std::int64_t j = 0; j < dim; ++j) along += direction[static_cast<std::size_t>(j)] * base[j];
                for (std::int64_t j = 0; j < dim; ++j) direction[static_cast<std::size_t>(j)] -= along * base[j];
            };
            removeAlongBase();
            // A random direction almost parallel to the base leaves nothing after the projection
            // is removed, so the first two axes are tried. For base (1, 0) axis 0 gives (0, 0) and
            // axis 1 gives (0, 1); a unit base cannot be parallel to both.
            for (std::int64_t axis = 0; axis < 2 && length(direction.data(), dim) < 1e-6f; ++axis) {
                for (std::int64_t j = 0; j < dim; ++j)
                    direction[static_cast<std::size_t>(j)] = (j == axis ? 1.0f : 0.0f) - base[axis] * base[j];
            }
            const float norm = length(direction.data(), dim);
            for (auto& v : direction) v /= norm;
            for (std::int64_t j = 0; j < dim; ++j) {
                const float step = 0.001f * direction[static_cast<std::size_t>(j)];
                // The revived row is written first because it needs the base value before that is
                // overwritten. The two end up 0.002 apart on opposite sides of the old centroid,
                // so the next assignment can divide its members.
                revived[j] = base[j] - step;
                base[j] = base[j] + step;
            }
            normalizeOrZero(base, dim);
            normalizeOrZero(revived, dim);
        }
        split[static_cast<std::size_t>(chosen)] = true;
        // Halving lowers the donor's chance of being picked again; a cluster of 2 drops to 1 and
        // is no longer a candidate.
        sizes[static_cast<std::size_t>(chosen)] /= 2;
        out.revived.push_back(e);
    }
    out.centroids = std::move(centroids);
    return out;
}

KMeansResult KMeans::run(const float* vectors, std::int64_t count, std::int64_t dim, std::int64_t k,
                         std::int64_t iterations, std::uint64_t seed) {
    if (count < 1) return KMeansResult{0, dim, {}, {}};
    const std::int64_t clusters = k < 1 ? 1 : std::min(k, count);
    SplitMix64 rng(seed);
    std::vector<float> current = seedCentroids(vectors, count, dim, clusters, rng);
    // No real cluster is -1, so the first round always counts as changed.
    std::vector<std::int32_t> previous(static_cast<std::size_t>(count), -1);
    if (iterations <= 0) return KMeansResult{clusters, dim, std::move(current), std::move(previous)};

    std::vector<float> sums;
    std::vector<std::int64_t> sizes;
    const auto n = static_cast<std::uint64_t>(count);
    for (std::int64_t iteration = 1;; ++iteration) {
        std::vector<std::int32_t> assigned = assign(vectors, count, dim, current.data(), clusters);
        const bool changed = assigned != previous;
        sumMembers(vectors, count, dim, assigned, clusters, sums, sizes);
        std::vector<std::int64_t> empty;
        for (std::int64_t c = 0; c < clusters; ++c) {
            // Must happen before revival, which treats the donor's row as a unit vector when it
            // removes the part along it.
            if (sizes[static_cast<std::size_t>(c)] > 0) normalizeOrZero(sums.data() + c * dim, dim);
            else empty.push_back(c);
        }
        std::vector<std::int64_t> revived;
        if (!empty.empty()) {
            Revival revival = reviveEmptyClusters(std::move(sums), dim, sizes, empty, rng);
            sums = std::move(revival.centroids);
            revived = std::move(revival.revived);
            for (const std::int64_t e : empty) {
                if (std::find(revived.begin(), revived.end(), e) != revived.end()) continue;
                const float* source = vectors + static_cast<std::int64_t>(rng.next() % n) * dim;
                std::copy(source, source + dim, sums.begin() + e * dim);
                normalizeOrZero(sums.data() + e * dim, dim);
            }
        }
        for (std::int64_t c = 0; c < clusters; ++c) {
            // Members that cancel out, such as (1, 0) and (-1, 0), leave a zero row; it keeps the
            // centroid of the round before.
            if (!normalize(sums.data() + c * dim, dim))
                std::copy(current.begin() + c * dim, current.begin() + (c + 1) * dim, sums.begin() + c * dim);
        }
        // A revived centroid has no members yet, so a round that revived one cannot be the result
        // even if the assignment repeated.
        if (revived.empty() && (!changed || iteration >= iterations))
            return KMeansResult{clusters, dim, std::move(sums), std::move(assigned)};
        if (iteration >= iterations) {
            // A last iteration that revived clusters: one more assignment so
            // the result's centroids and members agree.
            std::vector<std::int32_t> lastAssigned = assign(vectors, count, dim, sums.data(), clusters);
            std::vector<float> finalSums;
            sumMembers(vectors, count, dim, lastAssigned, clusters, finalSums, sizes);
            for (std::int64_t c = 0; c < clusters; ++c) {
                float* row = finalSums.data() + c * dim;
                // The new sums have a zero row for a cluster without members, so its centroid is
                // carried over from the last round.
                if (sizes[static_cast<std::size_t>(c)] > 0) normalizeOrZero(row, dim);
                else std::copy(sums.begin() + c * dim, sums.begin() + (c + 1) * dim, row);
                if (!normalize(row, dim)) std::copy(sums.begin() + c * dim, sums.begin() + (c + 1) * dim, row);
            }
            return KMeansResult{clusters, dim, std::move(finalSums), std::move(lastAssigned)};
        }
        previous = std::move(assigned);
        current = std::move(sums);
        sums.clear();
    }
}

}  // namespace velk
