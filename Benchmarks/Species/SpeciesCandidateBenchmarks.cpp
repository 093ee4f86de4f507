// The species classifier's batch output to candidates: eight rows of 11,560
// half-precision scores read in place beside the road that copies the output
// to floats first, timed in the same iterations.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Recording/Species/SpeciesClassifier.hpp"
#include "Vectors/csimd_half.h"

// Its own namespace: in a unity batch, file-local names of other benchmarks share the unit.
namespace speciesCandidateBenchmarks {
using namespace velk;
namespace {

constexpr std::int64_t batchRows = 8;
constexpr std::int64_t speciesScores = 11560;

// Tiny scores with 12 a row above the floor, as a model answers.
std::vector<std::uint16_t> halfScores() {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> tiny(0.0f, 0.05f);
    std::uniform_real_distribution<float> heard(0.1f, 0.95f);
    std::uniform_int_distribution<std::int64_t> species(0, speciesScores - 1);
    std::vector<float> scores(static_cast<std::size_t>(batchRows * speciesScores));
    for (float& score : scores) score = tiny(rng);
    for (std::int64_t row = 0; row < batchRows; ++row)
        for (int k = 0; k < 12; ++k) scores[static_cast<std::size_t>(row * speciesScores + species(rng))] = heard(rng);
    std::vector<std::uint16_t> half(scores.size());
    csimd_f32_to_f16(scores.data(), half.data(), static_cast<std::int64_t>(scores.size()));
    return half;
}

void BM_SpeciesCandidatesInPlace(benchmark::State& state) {
    const auto half = halfScores();
    using ElementType = StridedArrayView::ElementType;
    const StridedArrayView inPlace{half.data(), {batchRows, speciesScores}, {speciesScores, 1}, ElementType::float16};
    // The same memory seen as [8, 1, 11,560]: its second stride is not 1, so
    // the rows are copied to floats before they are read.
    const StridedArrayView copying{half.data(),
                                   {batchRows, 1, speciesScores},
                                   {speciesScores, speciesScores, 1},
                                   ElementType::float16};
    auto extract = [&](const StridedArrayView& output) {
        auto rows = SpeciesClassifier::extractCandidates(output, batchRows, {}, 0.1f, 5, speciesScores);
        benchmark::DoNotOptimize(rows.data());
        return rows;
    };
    if (extract(inPlace) != extract(copying)) state.SkipWithError("the two roads disagree");
    double inPlaceSeconds = 1e9, copyingSeconds = 1e9;
    for (auto _ : state) {
        inPlaceSeconds = std::min(inPlaceSeconds, bench::secondsOf([&] { extract(inPlace); }));
        copyingSeconds = std::min(copyingSeconds, bench::secondsOf([&] { extract(copying); }));
    }
    state.counters["in_place_us"] = inPlaceSeconds * 1e6;
    state.counters["copying_us"] = copyingSeconds * 1e6;
    state.counters["speedup_over_copying"] = copyingSeconds / inPlaceSeconds;
}
BENCHMARK(BM_SpeciesCandidatesInPlace)->Iterations(2000);

}  // namespace
}  // namespace speciesCandidateBenchmarks
