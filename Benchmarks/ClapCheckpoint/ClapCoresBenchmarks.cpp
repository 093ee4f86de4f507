// Indexing with the installed listening-model pack (TESSMERE_MODELS_DIR) on
// 1, 2, 8 and every worker, and on every worker with the pool held to 8 slots
// as the plan once clamped it: the folder's first CLAP_INDEX_COUNT files by
// name (750 unless set) from CLAP_INDEX_FOLDER (Tools/EvalSet/make_one_shots.py
// makes one). Each row is the others' reference; `sounds_per_s` is the figure,
// and the rows run in one process on one loaded model.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/ML/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/ModelLocator.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace {

namespace fs = std::filesystem;

double processorSecondsSoFar() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

std::vector<fs::path> soundsToIndex() {
    const char* folder = std::getenv("CLAP_INDEX_FOLDER");
    if (!folder || !*folder) return {};
    const char* count = std::getenv("CLAP_INDEX_COUNT");
    const std::size_t wanted = count && *count ? std::size_t(std::atol(count)) : 750;
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(folder)) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    if (paths.size() > wanted) paths.resize(wanted);
    return paths;
}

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
    const auto paths = soundsToIndex();
    if (paths.empty()) {
        state.SkipWithError("CLAP_INDEX_FOLDER must name a folder of sounds");
        return;
    }
    const int all = velk::BoundedConcurrency::activeProcessorCount();
    const int workers = state.range(0) == 0 ? all : int(state.range(0));
    velk::ClapSlotPool::Options options;
    options.processors = state.range(1) == 0 ? all : int(state.range(1));
    const velk::ClapEmbedder embedder(installedAudioModel(), velk::ClapEmbedder::versionTag(), false, options);
    const auto locator = velk::VolumeLocator::fromVolumes({});
    double seconds = 0, processor = 0;
    std::int64_t indexed = 0;
    for (auto _ : state) {
        velk::bench::TempFolder folder;
        velk::LibraryStore store(folder.path() / "library.sqlite", velk::Schema::steps(locator));
        const auto root = store.rootFolders().addRoot(paths.front().parent_path().native(), false, locator).id;
        std::vector<velk::ScannedFile> scanned;
        for (const auto& path : paths)
            scanned.push_back({path.filename().native(), static_cast<std::int64_t>(fs::file_size(path)), 0, {}});
        store.folderSync().sync(root, scanned, {}, locator);
        velk::IndexingPipeline pipeline(store, embedder, workers);
        const double cpu = processorSecondsSoFar();
        seconds = velk::bench::secondsOf(
                [&] { indexed = pipeline.run({}, [] { return false; }, [] { return false; }).succeeded; });
        processor = processorSecondsSoFar() - cpu;
    }
    state.counters["workers"] = workers;
    state.counters["slots"] = double(embedder.pool().plan().total());
    state.counters["indexed"] = double(indexed);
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
