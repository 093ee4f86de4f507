// A folder of real one-shots indexed with the real listening model, as the
// application's indexing phase runs it (decoding, sound measures, the
// embedding through the slot pool, the saves), on 2 workers and on every
// processor, against transformers' batch inference of the same sounds on as
// many threads (its model time alone, the clips' features made beforehand),
// measured in the same run by Tools/ClapReference/index_reference.py, which
// passes its figures in CLAP_TRANSFORMERS_INDEXING and the folder in
// CLAP_INDEX_FOLDER (Tools/EvalSet/make_one_shots.py makes one).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "Models/ClapCheckpoint/IndexedFolder.hpp"
#include "ClapCheckpointPack.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/EmbedderFactory.hpp"

namespace {


constexpr std::size_t soundCount = 1000;

double referenceSecondsPerSound(int threads) {
    const char* file = std::getenv("CLAP_TRANSFORMERS_INDEXING");
    if (!file || !*file) return 0;
    std::ifstream in(file);
    const auto json = nlohmann::json::parse(in, nullptr, false);
    const std::string key = std::to_string(threads);
    if (!json.is_object() || !json.contains("seconds_per_sound") || !json["seconds_per_sound"].contains(key)) return 0;
    return json["seconds_per_sound"][key].get<double>();
}

void BM_ClapIndexingOneShots(benchmark::State& state) {
    // The first 1,000 files of the folder by name, as the reference takes them.
    const auto paths = velk::bench::folderSounds(soundCount);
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
    double seconds = 1e9, processor = 0;
    std::int64_t indexed = 0;
    for (auto _ : state) {
        const auto times = velk::bench::indexIntoNewLibrary(paths, *choice.provider, workers);
        indexed = times.indexed;
        if (times.seconds < seconds) {
            seconds = times.seconds;
            processor = times.processor;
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
