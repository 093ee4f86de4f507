// Ranking by an aspect scores every row, looks up every row's record once
// and sorts all entries. The least that ranking has to do is the index's
// scores and a stable sort of as many (score, row) pairs, so that is the
// figure it stands beside.
#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "BenchSupport.hpp"
#include "LibraryBenchRecords.hpp"
#include "LibraryVectorIndex.hpp"
#include "VelkCore/Features/Search/Similarity/SimilarSounds.hpp"

namespace {

// The pack-like records with spread-out centroids; record i has id i + 1,
// like row i of the index.
const std::vector<velk::SampleRecord>& measuredRecords() {
    static const std::vector<velk::SampleRecord> records = [] {
        auto out = velk::bench::realisticRecords();
        for (std::size_t i = 0; i < out.size(); ++i)
            if (i % 10 != 0) out[i].centroidHz = 200.0 + static_cast<double>((i * 7919) % 8000);
        return out;
    }();
    return records;
}

void BM_SimilarSoundsRankBrightness(benchmark::State& state) {
    const auto& index = velk::bench::libraryIndex();
    const auto& records = measuredRecords();
    const velk::SimilarSounds::Lookup lookup = [&](std::int64_t id) -> const velk::SampleRecord* {
        return id >= 1 && id <= static_cast<std::int64_t>(records.size()) ? &records[static_cast<std::size_t>(id - 1)]
                                                                          : nullptr;
    };
    const velk::SimilarSoundsWeights weights{.overall = 1, .brightness = 1};
    const auto& reference = records[0];
    const double rankSeconds = velk::bench::bestIterationSeconds(state, [&] {
        benchmark::DoNotOptimize(velk::SimilarSounds::rank(reference, index, weights, 50, {}, lookup).data());
    });

    const auto query = index.vector(0);
    const double floorSeconds = velk::bench::bestSeconds(
        [&] {
            const auto scores = index.scores(query);
            std::vector<std::pair<float, std::int64_t>> pairs;
            pairs.reserve(scores.size());
            for (std::size_t row = 0; row < scores.size(); ++row)
                pairs.emplace_back(scores[row], static_cast<std::int64_t>(row));
            std::stable_sort(pairs.begin(), pairs.end(),
                             [](const auto& a, const auto& b) { return a.first > b.first; });
            benchmark::DoNotOptimize(pairs.data());
        },
        10);
    state.counters["rank_ms"] = rankSeconds * 1e3;
    state.counters["scores_sort_ms"] = floorSeconds * 1e3;
    state.counters["ratio_to_scores_sort"] = rankSeconds / floorSeconds;
}
BENCHMARK(BM_SimilarSoundsRankBrightness)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
