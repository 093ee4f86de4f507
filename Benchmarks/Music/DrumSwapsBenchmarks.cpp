// "Shuffle Kit" over eight tracks in a 100,000-sample library, against eight
// direct DrumSwap::next calls on the same state; and building a kit from the
// model, against KitBuilder::suggest alone on the same records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/DrumSwap.hpp"
#include "VelkCore/Features/Music/Kits/KitBuilder.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Drums/DrumKitsCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/DrumSwapsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace {

// Times two drum actions through the application model and sets each beside the bare algorithm it
// relies on. Both benchmarks build the same synthetic library, which fills the model's sample
// table, filter columns, analysis snapshot and drum pattern before the clock starts. The timed
// call goes through a coordinator, while the reference calls the algorithm directly on the records
// and vector index the model was filled from. The ratio of the two best times therefore shows what
// the coordinator adds.
constexpr std::int64_t swapLibrarySize = 100'000;
constexpr std::int64_t swapVectorWidth = 16;

// 100,000 samples over eight drum categories, each with a vector in the map.
struct SwapLibrary {
    // Declared before model, which is made with it, so it is built first and destroyed last.
    velk::ManualMainQueue queue;
    std::shared_ptr<velk::AppModel> model;
    std::vector<velk::SampleRecord> records;
    // Shared by the model, through setSnapshot, and the references, which read index directly, so
    // both rank over the same vectors.
    std::shared_ptr<velk::AnalysisSnapshot> analysis = std::make_shared<velk::AnalysisSnapshot>();

    SwapLibrary() {
        const std::vector<std::string> categories{"Kick", "Snare", "Clap", "Hi-hat", "Cymbal", "Tom", "Percussion", "Bass"};
        // The fixed seed gives each benchmark's library the same vectors, so their timings rest on
        // equal data.
        std::mt19937_64 random(5);
        std::normal_distribution<float> normal;
        std::vector<std::int64_t> ids;
        std::vector<float> vectors;
        for (std::int64_t id = 1; id <= swapLibrarySize; ++id) {
            velk::SampleRecord made{};
            made.id = id;
            made.rootID = 1;
            made.rootPath = "/bench";
            made.relPath = "folder" + std::to_string(id % 50) + "/s" + std::to_string(id) + ".wav";
            made.name = "s" + std::to_string(id);
            made.ext = "wav";
            made.status = velk::SampleStatus::ok;
            made.duration = 0.5;
            // Ids run from 1, so id 1 is a Snare and id 8 wraps to Kick; each category gets 12,500
            // samples.
            made.categoryManual = categories[static_cast<std::size_t>(id % 8)];
            records.push_back(made);
            ids.push_back(id);
            // Vectors lie end to end in the order of ids: the sample at position n owns the 16
            // floats from n * 16, 1.6 million floats in all.
            for (std::int64_t d = 0; d < swapVectorWidth; ++d) vectors.push_back(normal(random));
        }
        analysis->index = velk::VectorIndex(ids, vectors, swapVectorWidth);
        model = velk::makeAppModel(queue, velk::AppModelOptions{});
        velk::area<velk::LibraryDataCoordinator>(*model).modifySampleByID(
            [&](velk::SampleTable& table) { table = velk::SampleTable(records); });
        velk::area<velk::LibraryCache>(*model).filterColumns = velk::LibraryColumns(records, swapLibrarySize, {}, 0);
        velk::area<velk::LibraryOpeningCoordinator>(*model).setSnapshot(analysis);
        velk::DrumPattern pattern;
        // Track 0 gets id 1 and index 1, Snare; track 7 gets id 8 and index 0, Kick. This is the
        // id % 8 rule used for the records, so each track's category agrees with its sample's.
        // Change both together.
        for (std::int64_t track = 0; track < 8; ++track)
            pattern.addTrack(track + 1, categories[static_cast<std::size_t>((track + 1) % 8)],
                             categories[static_cast<std::size_t>((track + 1) % 8)], {}, false);
        velk::area<velk::DrumState>(*model).setPattern(pattern);
    }
};

void BM_ShuffleKit8Tracks(benchmark::State& state) {
    SwapLibrary library;
    auto& swaps = velk::area<velk::DrumSwapsCoordinator>(*library.model);
    swaps.seed(3);
    // A copy by value, since every shuffle changes the model's pattern and this one has to stay as
    // it was, both for the restore and for the reference.
    const velk::DrumPattern start = velk::area<velk::DrumState>(*library.model).pattern();
    double best = 1e9;
    for (auto _ : state) {
        best = std::min(best, velk::bench::secondsOf([&] { swaps.shuffleDrumKit(); }));
        // Putting the pattern back is not part of a shuffle. It falls outside secondsOf already;
        // the pause keeps it out of the library's own time column too.
        state.PauseTiming();
        velk::area<velk::DrumState>(*library.model).setPattern(start);
        state.ResumeTiming();
    }
    // The reference: the ranking alone, each track against the state as it is.
    const velk::SampleTable table(library.records);
    // Looks up in a table built here from the same records, so the reference does not go through
    // the model.
    const velk::SimilarSounds::Lookup lookup = [&](std::int64_t id) { return table[id]; };
    // Same seed as the coordinator was given. It is made once, outside the timed function, so the
    // five passes draw on from one another instead of repeating the same numbers.
    std::mt19937_64 generator(3);
    const double direct = velk::bench::bestSeconds(
        [&] {
            // Rebuilt on each pass from the eight starting samples. Picks are added as they are
            // made, so a later track's call sees those of the tracks before it.
            velk::DrumSwap::SampleIDs inUse;
            for (const velk::DrumTrack& track : start.tracks) inUse.insert(track.sampleID);
            for (const velk::DrumTrack& track : start.tracks) {
                // The dereference relies on the sample being in the table, which holds for ids 1
                // to 8. start is const, so the histories passed in stay the same on every pass.
                const auto picked = velk::DrumSwap::next(*table[track.sampleID], track.history, 12,
                                                         &library.analysis->index, velk::area<velk::MapState>(*library.model).similarSoundsWeights(),
                                                         library.records, lookup, inUse, generator);
                if (picked) inUse.insert(*picked);
                benchmark::DoNotOptimize(picked);
            }
        },
        5);
    state.counters["shuffle_ms"] = best * 1e3;
    state.counters["direct_next_ms"] = direct * 1e3;
    state.counters["ratio_to_direct"] = best / direct;
}
BENCHMARK(BM_ShuffleKit8Tracks)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_BuildKit(benchmark::State& state) {
    SwapLibrary library;
    auto& kits = velk::area<velk::DrumKitsCoordinator>(*library.model);
    // Id 1 is records[0], the very record the reference hands to suggest, so both build from the
    // same sample.
    const double built = velk::bench::bestIterationSeconds(state, [&] { kits.buildKit(1); });
    const double suggest = velk::bench::bestSeconds(
        [&] {
            // perSlot comes from the coordinator itself, so the reference keeps asking for the
            // same number of suggestions if that constant changes.
            auto slots = velk::KitBuilder::suggest(library.records[0], library.records, library.analysis->index,
                                                   velk::KitBuilder::defaultCategories(),
                                                   velk::DrumKitsCoordinator::perSlot);
            benchmark::DoNotOptimize(slots.data());
        },
        5);
    state.counters["build_kit_ms"] = built * 1e3;
    state.counters["suggest_ms"] = suggest * 1e3;
    state.counters["ratio_to_suggest"] = built / suggest;
}
BENCHMARK(BM_BuildKit)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
