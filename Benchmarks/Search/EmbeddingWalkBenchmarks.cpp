// The decoded embedding walk behind the search index, and top-k selection
// over a whole library's similarity scores.

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "EmbeddedLibrary.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Embeddings/LibraryEmbeddings.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/TopK.hpp"

namespace {

using velk::bench::bestSeconds;
using velk::bench::embeddedLibrary;
using velk::bench::secondsOf;
// Both sizes come from the shared benchmark support, so the copy buffers below match the library
// that is walked. The row count is signed because it is compared with counts that SQLite and the
// walk report as 64-bit integers.
constexpr std::int64_t walkRows = velk::bench::embeddedRows;
constexpr std::size_t walkWidth = velk::bench::embeddedWidth;

// The walk with its half-to-float widening, against memcpy of the same bytes.
void BM_EmbeddingWalkDecode100k(benchmark::State& state) {
    auto& store = embeddedLibrary();
    const std::string version = velk::ClapEmbedder::versionTag();
    // Two bytes per half float, so the copy moves as many bytes as the rows' embeddings hold. Both
    // vectors are filled on construction, so their memory has been written before the copy is
    // timed.
    std::vector<std::uint8_t> source(walkRows * walkWidth * 2, 1), target(source.size());
    double walkSeconds = 0;
    std::int64_t rows = 0;
    for (auto _ : state) {
        // Reset in each iteration so that the rows counter reports one walk and not the sum of all
        // five.
        rows = 0;
        walkSeconds += secondsOf([&] {
            store.embeddings().forEachEmbeddingChunk(version, 4096, false,
                                        [&](std::span<const std::int64_t>, std::span<const float> flat,
                                            std::int64_t count) {
                                            benchmark::DoNotOptimize(flat.data());
                                            // The walk hands over rows in chunks, so their counts
                                            // have to be added up. The chunk's floats are kept
                                            // alive by the line before, without which the widening
                                            // could look unused.
                                            rows += count;
                                        });
        });
    }
    // What SQLite alone costs: the same rows stepped, the blobs only touched.
    const double scanSeconds = bestSeconds(
        [&] {
            std::int64_t bytes = 0;
            // Column 1 is the embedding, since columns count from 0 and id comes first. Adding up
            // blob sizes gives the scan a result to keep while leaving out the widening that the
            // walk does.
            store.writeConnection().forEach(
                "SELECT id, embedding FROM samples WHERE status = 'ok' AND model_version = ? ORDER BY id", {version},
                [&](velk::Row& row) { row.withBlobBytes(1, [&](auto blob) { bytes += static_cast<std::int64_t>(blob.size()); }); });
            benchmark::DoNotOptimize(bytes);
        },
        3);
    const double copySeconds = bestSeconds(
        [&] {
            std::memcpy(target.data(), source.data(), source.size());
            benchmark::DoNotOptimize(target.data());
        },
        5);
    // walkSeconds is a sum over the iterations, so it is divided to give a mean: 0.5 s over 5
    // iterations is 0.1 s, shown as 100 ms.
    const double perWalk = walkSeconds / static_cast<double>(state.iterations());
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["walk_ms"] = perWalk * 1e3;
    state.counters["memcpy_ms"] = copySeconds * 1e3;
    state.counters["sqlite_scan_ms"] = scanSeconds * 1e3;
    state.counters["ratio_to_memcpy"] = perWalk / copySeconds;
}
BENCHMARK(BM_EmbeddingWalkDecode100k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// TopK.selectIndices over n scores with limit k, against one plain pass that
// finds the best score (the least any selection must do) and against sorting
// the k best with std::partial_sort.
void BM_TopKSelectIndices(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    const auto k = static_cast<int>(state.range(1));
    std::vector<float> scores(static_cast<std::size_t>(n));
    // A fixed seed gives the same scores in each run of a given n, so differences in time do not
    // come from the data.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    for (auto& s : scores) s = uniform(random);

    const double selectSeconds = velk::bench::bestIterationSeconds(state, [&] {
        auto rows = velk::TopK::selectIndices(0, n, scores.data(), k);
        benchmark::DoNotOptimize(rows.data());
    });
    const double scanSeconds = bestSeconds(
        [&] {
            // Starts from element 0, so n must be at least 1. The strict comparison keeps the
            // first of equal best scores, and handing the index to DoNotOptimize stops the loop
            // from being dropped.
            float best = scores[0];
            int at = 0;
            for (int i = 1; i < n; ++i) {
                if (scores[static_cast<std::size_t>(i)] > best) {
                    best = scores[static_cast<std::size_t>(i)];
                    at = i;
                }
            }
            benchmark::DoNotOptimize(at);
        },
        20);
    std::vector<int> rows(static_cast<std::size_t>(n));
    const double partialSortSeconds = bestSeconds(
        [&] {
            // The refill belongs inside the timed part: the sort permutes rows, and without a
            // fresh 0 to n - 1 the later repetitions would start from partly sorted input.
            std::iota(rows.begin(), rows.end(), 0);
            // Needs k to be no larger than n. The registered arguments keep to that, with k at
            // most 1,000 and n at least 100,000.
            std::partial_sort(rows.begin(), rows.begin() + k, rows.end(), [&](int a, int b) {
                const float sa = scores[static_cast<std::size_t>(a)], sb = scores[static_cast<std::size_t>(b)];
                // Equal scores are ordered by the lower index, because partial_sort is not stable.
                // If rows 3 and 7 both score 0.5, row 3 comes first, so the result is the same
                // each time.
                return sa > sb || (sa == sb && a < b);
            });
            benchmark::DoNotOptimize(rows.data());
        },
        5);
    state.counters["select_us"] = selectSeconds * 1e6;
    state.counters["ratio_to_scan"] = selectSeconds / scanSeconds;
    state.counters["ratio_to_partial_sort"] = selectSeconds / partialSortSeconds;
}
// The product of both lists gives six runs, one for each pairing of n and k.
BENCHMARK(BM_TopKSelectIndices)
    ->ArgsProduct({{100'000, 1'000'000}, {10, 100, 1'000}})
    ->ArgNames({"n", "k"})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace
