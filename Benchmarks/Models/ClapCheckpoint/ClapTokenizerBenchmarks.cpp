// The text model's tokenizer built from the checkpoint's own vocabulary and
// merges, as every load of the text model builds it, against reading the two
// files alone.

#include <benchmark/benchmark.h>

#include <filesystem>

#include "BenchSupport.hpp"
#include "Models/ClapCheckpoint/ClapCheckpointPack.hpp"
#include "VelkCore/Features/Audio/ML/Tokenizers/BPETokenizer.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"

namespace {

namespace fs = std::filesystem;

void BM_ClapCheckpointTokenizerLoad(benchmark::State& state) {
    const fs::path vocab = velk::bench::clapCheckpoint() / "vocab.json";
    const fs::path merges = velk::bench::clapCheckpoint() / "merges.txt";
    if (!fs::exists(vocab) || !fs::exists(merges)) {
        state.SkipWithError("no checkpoint: run VelkClapCheckpointTests first");
        return;
    }
    double build = 1e9, read = 1e9;
    for (auto _ : state) {
        read = std::min(read, velk::bench::secondsOf([&] {
            benchmark::DoNotOptimize(velk::FileBytes::read(vocab));
            benchmark::DoNotOptimize(velk::FileBytes::read(merges));
        }));
        build = std::min(build, velk::bench::secondsOf([&] { benchmark::DoNotOptimize(velk::BPETokenizer(vocab, merges)); }));
    }
    state.counters["tokenizer_ms"] = build * 1e3;
    state.counters["read_files_ms"] = read * 1e3;
    state.counters["ratio"] = build / read;
}
BENCHMARK(BM_ClapCheckpointTokenizerLoad)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

}  // namespace
