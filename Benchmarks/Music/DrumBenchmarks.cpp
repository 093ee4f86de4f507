// A kit suggestion scores the anchor against the whole index once and then
// only filters and keeps the best few per slot, so one `VectorIndex::scores`
// call is the figure it stands beside. A swap ranks at most 600 rows and
// checks their records, so the ranking alone is its reference.
#include <oneapi/tbb/task_arena.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "BenchSupport.hpp"
#include "LibraryBenchRecords.hpp"
#include "LibraryVectorIndex.hpp"
#include "VelkCore/Features/Music/Drums/DrumSwap.hpp"
#include "VelkCore/Features/Music/Kits/KitBuilder.hpp"
#include "VelkCore/Features/Music/Kits/KitSamples.hpp"

namespace {

// The pack-like records with the categories their names suggest; record i
// has id i + 1, like row i of the index.
const std::vector<velk::SampleRecord>& drumRecords() {
    static const std::vector<velk::SampleRecord> records = [] {
        auto out = velk::bench::realisticRecords();
        const char* prefixes[][2] = {{"Kick", "Kick"}, {"Snare", "Snare"}, {"Hat", "Hi-hat"}, {"Clap", "Clap"},
                                     {"Perc", "Percussion"}, {"Tom", "Tom"}, {"Bass", "Bass"}, {"Pad", "Pad"}};
        for (std::size_t i = 0; i < out.size(); ++i) {
            auto& record = out[i];
            for (const auto& [prefix, category] : prefixes)
                if (record.name.rfind(prefix, 0) == 0) record.category = category;
            record.isLoop = record.name.rfind("Bass_Loop", 0) == 0;
            record.loudnessDB = -30.0 + static_cast<double>(i % 25);
        }
        return out;
    }();
    return records;
}

const velk::SampleRecord* drumRecordOf(std::int64_t id) {
    const auto& records = drumRecords();
    return id >= 1 && id <= static_cast<std::int64_t>(records.size()) ? &records[static_cast<std::size_t>(id - 1)]
                                                                      : nullptr;
}

// Both the suggestion and its reference run with the same number of threads
// (the benchmark's argument): 1 compares the work, 4 what a user waits.
// The kit's column is built once per record set, as a caller keeps it beside
// its records, so the timed part is what each suggestion costs; its build is
// reported beside (`samples_build_ms`), measured once.
void BM_KitSuggest100k(benchmark::State& state) {
    const auto& index = velk::bench::libraryIndex();
    const auto& records = drumRecords();
    const auto& anchor = records[1];  // a snare
    double buildSeconds = 0;
    const velk::KitSamples samples = [&] {
        const auto start = std::chrono::steady_clock::now();
        velk::KitSamples built(records);
        buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        return built;
    }();
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    double suggestSeconds = 0;
    double scoresSeconds = 0;
    arena.execute([&] {
        suggestSeconds = velk::bench::bestIterationSeconds(state, [&] {
            benchmark::DoNotOptimize(velk::KitBuilder::suggest(anchor, samples, index,
                                                               velk::KitBuilder::defaultCategories(),
                                                               velk::KitBuilder::defaultPerSlot)
                                         .data());
        });
        const auto query = index.vector(1);
        scoresSeconds = velk::bench::bestSeconds([&] { benchmark::DoNotOptimize(index.scores(query).data()); }, 10);
    });
    state.counters["suggest_ms"] = suggestSeconds * 1e3;
    state.counters["scores_ms"] = scoresSeconds * 1e3;
    state.counters["ratio_to_scores"] = suggestSeconds / scoresSeconds;
    state.counters["samples_build_ms"] = buildSeconds * 1e3;
}
BENCHMARK(BM_KitSuggest100k)->ArgName("threads")->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_DrumSwapNext100k(benchmark::State& state) {
    const auto& index = velk::bench::libraryIndex();
    const auto& records = drumRecords();
    const auto& reference = records[0];
    const velk::SimilarSounds::Lookup lookup = drumRecordOf;
    const std::vector<std::int64_t> history = {records[10].id, records[20].id, records[30].id};
    const velk::DrumSwap::SampleIDs inUse = {records[2].id, records[3].id};
    std::mt19937_64 generator(1);
    const double nextSeconds = velk::bench::bestIterationSeconds(state, [&] {
        benchmark::DoNotOptimize(velk::DrumSwap::next(reference, history, 12, &index, velk::SimilarSoundsWeights{}, records,
                                                      lookup, inUse, generator));
    });
    const double rankSeconds = velk::bench::bestSeconds(
        [&] {
            benchmark::DoNotOptimize(velk::SimilarSounds::rank(reference, index, velk::SimilarSoundsWeights{},
                                                                  velk::DrumSwap::rankLimit, [] { return false; },
                                                                  lookup)
                                         .data());
        },
        10);
    state.counters["next_ms"] = nextSeconds * 1e3;
    state.counters["rank_ms"] = rankSeconds * 1e3;
    state.counters["ratio_to_rank"] = nextSeconds / rankSeconds;
}
BENCHMARK(BM_DrumSwapNext100k)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
