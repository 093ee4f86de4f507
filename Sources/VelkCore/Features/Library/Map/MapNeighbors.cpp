// The neighbour graph of the map layout: exact by comparing every pair in
// blocks, or approximate through lists made by k-means.

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "VelkCore/Features/Library/Map/KMeans.hpp"
#include "VelkCore/Features/Library/Map/MapLayout.hpp"
#include "VelkCore/Features/Library/Map/MatrixProducts.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"
#include "Map/csimd_map.h"

namespace velk::MapLayout {

namespace {

// Bounds the score buffer of knn to 256 rows of n floats: 6.4 million floats for 25,000 samples.
constexpr std::int64_t exactBlock = 256;
constexpr std::int64_t listAssignBlock = 8192;
// Members of one list scored at a time: a list of many identical sounds
// would otherwise need members x candidates scores at once.
constexpr std::int64_t memberBlock = 256;

}  // namespace

// Scores one block of rows against all n samples in a single product, then lets tasks pick the
// best k of each row. Blocks run one after another because they share `scores`; within a block
// each task writes only its own row of the output, so no lock is needed.
Neighbors knn(const float* vectors, std::int64_t n, std::int64_t dim, std::int64_t k) {
    Neighbors out;
    if (n <= 0 || k <= 0) return out;
    // A sample is not its own neighbour, so at most n - 1 remain. A single sample ends with k = 0
    // and empty vectors.
    k = std::min(k, n - 1);
    out.idx.assign(static_cast<std::size_t>(n * k), 0);
    out.dist.assign(static_cast<std::size_t>(n * k), 0.0f);
    if (k <= 0) return out;
    std::vector<float> scores(static_cast<std::size_t>(std::min(n, exactBlock) * n));
    for (std::int64_t begin = 0; begin < n; begin += exactBlock) {
        const std::int64_t rows = std::min(exactBlock, n - begin);
        MatrixProducts::productNT(vectors + begin * dim, rows, vectors, n, dim, scores.data());
        tbb::parallel_for(std::int64_t{0}, rows, HandOff::spread([&](std::int64_t r) {
            const std::int64_t i = begin + r;
            // Column j of the scores is sample j here, so no list of ids is passed.
            csimd_knn_select_row(scores.data() + r * n, n, nullptr, static_cast<std::int32_t>(i),
                                 static_cast<std::int32_t>(k), -1, out.idx.data() + i * k, out.dist.data() + i * k);
        }));
    }
    return out;
}

// Groups the samples into lists by k-means, then scores each sample only against members of the
// lists whose centres are most similar to the centre of its own list. Unlike in knn, k is used as
// given, so rows stay k wide however small n is.
Neighbors approximateKnn(const float* vectors, std::int64_t n, std::int64_t dim, std::int64_t k,
                         std::int64_t probes, std::uint64_t seed) {
    Neighbors out;
    if (n <= 0 || k <= 0) return out;
    out.idx.assign(static_cast<std::size_t>(n * k), 0);
    out.dist.assign(static_cast<std::size_t>(n * k), 0.0f);

    // For 40,000 samples this asks for 400 lists, about 100 samples each on average, and trains on
    // 32 x 400 = 12,800 samples.
    const std::int64_t lists = std::max<std::int64_t>(32, std::llround(2.0 * std::sqrt(static_cast<double>(n))));
    const std::int64_t m = std::min(32 * lists, n);
    std::vector<float> training(static_cast<std::size_t>(m * dim));
    for (std::int64_t i = 0; i < m; ++i) {
        // Takes training samples at even steps through the input, without randomness: 40,000
        // samples and m = 12,800 give a step of 3.125, so sources 0, 3, 6, 9, 12. When m equals n,
        // every sample is taken once.
        const auto source = static_cast<std::int64_t>(std::floor(static_cast<double>(n) * static_cast<double>(i) /
                                                                 static_cast<double>(m)));
        std::copy(vectors + source * dim, vectors + (source + 1) * dim, training.begin() + i * dim);
    }
    const KMeansResult centres = KMeans::run(training, m, dim, lists, 12, seed);
    // Everything below is sized by the number of centres k-means returned, not by the number asked
    // for.
    const std::int64_t used = centres.k;

    std::vector<std::int32_t> listOf(static_cast<std::size_t>(n), 0);
    {
        std::vector<float> scores(static_cast<std::size_t>(std::min(n, listAssignBlock) * used));
        for (std::int64_t begin = 0; begin < n; begin += listAssignBlock) {
            const std::int64_t rows = std::min(listAssignBlock, n - begin);
            MatrixProducts::productNT(vectors + begin * dim, rows, centres.centroids.data(), used, dim, scores.data());
            csimd_argmax_rows_f32(scores.data(), rows, used, listOf.data() + begin);
        }
    }
    // Counting sort: the members of each list in ascending sample order.
    std::vector<std::int64_t> start(static_cast<std::size_t>(used + 1), 0);
    // Counting one slot late makes the running sum give each list's first position, with its end
    // in the next slot: sizes 2, 0, 3 become 0, 2, 2, 5.
    for (const std::int32_t list : listOf) ++start[static_cast<std::size_t>(list) + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<std::int32_t> members(static_cast<std::size_t>(n));
    {
        // The write positions advance in a copy, because `start` must still mark the list ranges
        // in the search below.
        std::vector<std::int64_t> next(start.begin(), start.end() - 1);
        for (std::int64_t i = 0; i < n; ++i)
            members[static_cast<std::size_t>(next[static_cast<std::size_t>(listOf[static_cast<std::size_t>(i)])]++)] =
                static_cast<std::int32_t>(i);
    }
    std::vector<float> centreScores(static_cast<std::size_t>(used * used));
    MatrixProducts::productNT(centres.centroids.data(), used, centres.centroids.data(), used, dim,
                              centreScores.data());

    // Leaves 4k others once the sample itself is set aside: 61 for k = 15.
    const std::int64_t enough = 4 * k + 1;
    // Each sample belongs to exactly one list, so tasks for different lists write different output
    // rows and need no lock.
    tbb::parallel_for(std::int64_t{0}, used, HandOff::spread([&](std::int64_t a) {
        const std::int64_t memberBegin = start[static_cast<std::size_t>(a)];
        const std::int64_t memberCount = start[static_cast<std::size_t>(a) + 1] - memberBegin;
        if (memberCount == 0) return;
        std::vector<std::int64_t> order(static_cast<std::size_t>(used));
        std::iota(order.begin(), order.end(), 0);
        const float* similarity = centreScores.data() + a * used;
        // Stable, so equally similar lists keep their index order and the candidates come out in
        // the same order on each run.
        std::stable_sort(order.begin(), order.end(), [&](std::int64_t x, std::int64_t y) {
            return similarity[x] > similarity[y];
        });
        std::vector<std::int32_t> candidates;
        for (std::int64_t j = 0; j < used; ++j) {
            const std::int64_t list = order[static_cast<std::size_t>(j)];
            candidates.insert(candidates.end(), members.begin() + start[static_cast<std::size_t>(list)],
                              members.begin() + start[static_cast<std::size_t>(list) + 1]);
            // Both conditions must hold, so small or empty lists widen the search, if need be to
            // all lists. With probes = 8, k = 15 and lists of 5 members, 8 lists give only 40
            // candidates, and the loop goes on to the 13th list, at 65.
            if (j + 1 >= probes && static_cast<std::int64_t>(candidates.size()) >= enough) break;
        }
        const auto candidateCount = static_cast<std::int64_t>(candidates.size());
        // The candidates lie scattered through the input; copying them into adjacent rows lets one
        // matrix product score them all.
        std::vector<float> candidateVectors(static_cast<std::size_t>(candidateCount * dim));
        for (std::int64_t c = 0; c < candidateCount; ++c)
            std::copy(vectors + candidates[static_cast<std::size_t>(c)] * dim,
                      vectors + (candidates[static_cast<std::size_t>(c)] + 1) * dim,
                      candidateVectors.begin() + c * dim);
        const std::int64_t blockRows = std::min(memberBlock, memberCount);
        std::vector<float> memberVectors(static_cast<std::size_t>(blockRows * dim));
        std::vector<float> scores(static_cast<std::size_t>(blockRows * candidateCount));
        for (std::int64_t b = 0; b < memberCount; b += memberBlock) {
            const std::int64_t rows = std::min(memberBlock, memberCount - b);
            for (std::int64_t r = 0; r < rows; ++r) {
                const std::int64_t sample = members[static_cast<std::size_t>(memberBegin + b + r)];
                std::copy(vectors + sample * dim, vectors + (sample + 1) * dim, memberVectors.begin() + r * dim);
            }
            // Inside a parallel loop already: one single-threaded call.
            MatrixProducts::productSerialNT(memberVectors.data(), rows, candidateVectors.data(), candidateCount, dim,
                                            scores.data());
            for (std::int64_t r = 0; r < rows; ++r) {
                const std::int64_t sample = members[static_cast<std::size_t>(memberBegin + b + r)];
                // Column c stands for candidates[c] here, so the ids go along with the scores. The
                // output row follows the sample index, not its place in the list, and the modulo
                // wraps the last sample to 0 to stay in range.
                csimd_knn_select_row(scores.data() + r * candidateCount, candidateCount, candidates.data(),
                                     static_cast<std::int32_t>(sample), static_cast<std::int32_t>(k),
                                     static_cast<std::int32_t>((sample + 1) % n), out.idx.data() + sample * k,
                                     out.dist.data() + sample * k);
            }
        }
    }));
    return out;
}

}  // namespace velk::MapLayout
