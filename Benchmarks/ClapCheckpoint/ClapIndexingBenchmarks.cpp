// A folder of real one-shots indexed with the real listening model, as the
// application's indexing phase runs it (decoding, sound measures, the
// embedding through the slot pool, the saves), on 2 workers and on every
// processor, against transformers' batch inference of the same sounds on as
// many threads (its model time alone, the clips' features made beforehand),
// measured in the same run by Tools/ClapReference/index_reference.py, which
// passes its figures in CLAP_TRANSFORMERS_INDEXING and the folder in
// CLAP_INDEX_FOLDER (Tools/EvalSet/make_one_shots.py makes one).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchSupport.hpp"
#include "ClapCheckpointPack.hpp"
#include "VelkCore/Features/Audio/ML/EmbedderFactory.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t soundCount = 1000;

double processSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

double referenceSecondsPerSound(int threads) {
    const char* file = std::getenv("CLAP_TRANSFORMERS_INDEXING");
    if (!file || !*file) return 0;
    std::ifstream in(file);
    const auto json = nlohmann::json::parse(in, nullptr, false);
    const std::string key = std::to_string(threads);
    if (!json.is_object() || !json.contains("seconds_per_sound") || !json["seconds_per_sound"].contains(key)) return 0;
    return json["seconds_per_sound"][key].get<double>();
}

// The first 1,000 files of the folder by name, as the reference takes them.
std::vector<fs::path> oneShots() {
    const char* folder = std::getenv("CLAP_INDEX_FOLDER");
    if (!folder || !*folder) return {};
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(folder)) paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    if (paths.size() > soundCount) paths.resize(soundCount);
    return paths;
}

void BM_ClapIndexingOneShots(benchmark::State& state) {
    const auto paths = oneShots();
    if (paths.size() < soundCount) {
        state.SkipWithError("CLAP_INDEX_FOLDER must hold 1,000 one-shots");
        return;
    }
    velk::bench::clapPack();
    const auto choice = velk::EmbedderFactory::make();
    if (choice.isFallback) {
        state.SkipWithError("the listening model did not load");
        return;
    }
    const int workers = state.range(0) == 0 ? velk::IndexingPipeline::defaultWorkerCount() : int(state.range(0));
    const auto locator = velk::VolumeLocator::fromVolumes({});
    double seconds = 1e9, processor = 0;
    std::int64_t indexed = 0;
    for (auto _ : state) {
        velk::bench::TempFolder folder;
        velk::LibraryStore store(folder.path() / "library.sqlite", velk::Schema::steps(locator));
        const auto root = store.rootFolders().addRoot(paths.front().parent_path().native(), false, locator).id;
        std::vector<velk::ScannedFile> scanned;
        for (const auto& path : paths)
            scanned.push_back({path.filename().native(), static_cast<std::int64_t>(fs::file_size(path)), 0, {}});
        store.folderSync().sync(root, scanned, {}, locator);
        velk::IndexingPipeline pipeline(store, *choice.provider, workers);
        const double cpu = processSeconds();
        double run = 0;
        run = velk::bench::secondsOf([&] {
            indexed = pipeline.run({}, [] { return false; }, [] { return false; }).succeeded;
        });
        if (run < seconds) {
            seconds = run;
            processor = processSeconds() - cpu;
        }
    }
    const double perSound = seconds / double(paths.size());
    const double reference = referenceSecondsPerSound(workers);
    state.counters["workers"] = workers;
    state.counters["indexed"] = double(indexed);
    state.counters["ms_per_sound"] = perSound * 1e3;
    state.counters["transformers_ms_per_sound"] = reference * 1e3;
    state.counters["ratio"] = reference > 0 ? perSound / reference : 0;
    // Processor time over the time the workers had: 1 is every worker busy all along.
    state.counters["busy"] = processor / (seconds * workers);
}
BENCHMARK(BM_ClapIndexingOneShots)->ArgName("workers")->Arg(2)->Arg(0)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
