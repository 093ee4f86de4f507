// Indexing with the installed listening-model pack (TESSMERE_MODELS_DIR) on
// 1, 2, 8 and every worker, and on every worker with the pool held to 8 slots
// as the plan once clamped it: the folder's first CLAP_INDEX_COUNT files by
// name (750 unless set) from CLAP_INDEX_FOLDER (Tools/EvalSet/make_one_shots.py
// makes one). Each row is the others' reference; `sounds_per_s` is the figure,
// and the rows run in one process on one loaded model.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Models/ClapCheckpoint/IndexedFolder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"

namespace {

// The installed audio model, loaded once for every row.
std::shared_ptr<const velk::LoadedModel> installedAudioModel() {
    static std::shared_ptr<const velk::LoadedModel> shared = [] {
        std::unique_ptr<velk::LoadedModel> model = velk::ModelLocator::load(
                std::string(velk::ClapEmbedder::audioModelName), velk::MLComputeUnits::cpuAndGPU, {});
        return std::shared_ptr<const velk::LoadedModel>(std::move(model));
    }();
    return shared;
}

// range(0): workers (0: every processor); range(1): the slots' processor
// count (0: every processor).
void BM_ClapIndexingOnCores(benchmark::State& state) {
    const char* count = std::getenv("CLAP_INDEX_COUNT");
    const auto paths = velk::bench::folderSounds(count && *count ? std::size_t(std::atol(count)) : 750);
    if (paths.empty()) {
        state.SkipWithError("CLAP_INDEX_FOLDER must name a folder of sounds");
        return;
    }
    const int all = velk::BoundedConcurrency::activeProcessorCount();
    const int workers = state.range(0) == 0 ? all : int(state.range(0));
    velk::ClapSlotPool::Options options;
    options.processors = state.range(1) == 0 ? all : int(state.range(1));
    const velk::ClapEmbedder embedder(installedAudioModel(), velk::ClapEmbedder::versionTag(), false, options);
    velk::bench::IndexingTimes times;
    for (auto _ : state) times = velk::bench::indexIntoNewLibrary(paths, embedder, workers);
    const double seconds = times.seconds, processor = times.processor;
    state.counters["workers"] = workers;
    state.counters["slots"] = double(embedder.pool().plan().total());
    state.counters["indexed"] = double(times.indexed);
    state.counters["sounds_per_s"] = double(paths.size()) / seconds;
    state.counters["cpu_s_per_sound"] = processor / double(paths.size());
    // Processor time over the time the workers had: 1 is every worker busy all along.
    state.counters["busy"] = processor / (seconds * workers);
}
BENCHMARK(BM_ClapIndexingOnCores)
        ->ArgNames({"workers", "slot_cores"})
        ->Args({1, 0})
        ->Args({2, 0})
        ->Args({8, 0})
        ->Args({0, 0})
        ->Args({0, 8})
        ->Iterations(1)
        ->Unit(benchmark::kSecond)
        ->UseRealTime();

}  // namespace
