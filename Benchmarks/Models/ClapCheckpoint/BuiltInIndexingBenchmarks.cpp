// Indexing with the built-in embedder (no model pack) against decoding alone,
// on the same workers and the same sounds: the folder's first
// CLAP_INDEX_COUNT files by name (750 unless set) from CLAP_INDEX_FOLDER.
// Decoding alone reads what indexing reads of each file, its first ten
// seconds to mono at the file's own rate (WAVs by the fast reader, as
// indexing reads them), the workers taking files from one shared counter;
// the rates are read before the clock starts. `ratio` (indexing over decoding) is the figure; the
// two run in turn, the order changing every iteration. With `map` 1 the
// indexing side also makes the sound map afterwards (the analyzer's full
// computation, as the application's pass runs it when indexing ends), on
// the same workers; `map_s` is its part of `indexing_s`.

#include <benchmark/benchmark.h>
#include <tbb/task_arena.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "Models/ClapCheckpoint/IndexedFolder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Support/Math/MatrixProduct.hpp"

namespace {

// Every file decoded on `workers` threads at its rate; the frames decoded in all.
std::int64_t decodeAll(const std::vector<std::filesystem::path>& paths, const std::vector<double>& rates, int workers) {
    std::atomic<std::size_t> next{0};
    std::atomic<std::int64_t> frames{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < workers; ++w) {
        threads.emplace_back([&] {
            for (std::size_t i = next++; i < paths.size(); i = next++) {
                if (!(rates[i] > 0)) continue;
                try {
                    const auto audio = velk::AudioDecoder::decodeForAnalysis(
                            paths[i], velk::DescriptorAnalyzer::analysisSeconds, rates[i]);
                    frames += std::int64_t(audio.samples.size());
                } catch (const std::exception&) {
                    // A file that does not decode fails indexing too; both skip it.
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    return frames;
}

void BM_BuiltInIndexingAgainstDecoding(benchmark::State& state) {
    const char* count = std::getenv("CLAP_INDEX_COUNT");
    const auto paths = velk::bench::folderSounds(count && *count ? std::size_t(std::atol(count)) : 750);
    if (paths.empty()) {
        state.SkipWithError("CLAP_INDEX_FOLDER must name a folder of sounds");
        return;
    }
    // As the program does first thing: OpenBLAS's idle workers would spin
    // beside both runs.
    velk::MatrixProduct::holdToOneThread();
    const int workers = int(state.range(0));
    const bool withMap = state.range(1) != 0;
    // The application's analyzer seed.
    constexpr std::uint64_t analyzerSeed = 42;
    std::vector<double> rates;
    for (const auto& path : paths) {
        try {
            rates.push_back(velk::AudioDecoder::fileInfo(path).sampleRate);
        } catch (const std::exception&) {
            // Not a sound indexing can read either.
            rates.push_back(0);
        }
    }
    const velk::HandcraftedEmbedder embedder;
    double indexing = 0, decoding = 0, indexingProcessor = 0, decodingProcessor = 0, map = 0;
    std::int64_t indexed = 0, turn = 0;
    // Each round's own ratio: on a shared machine the rounds differ more than the builds.
    std::vector<double> pairs;
    for (auto _ : state) {
        double roundIndexing = 0, roundDecoding = 0;
        for (int k = 0; k < 2; ++k) {
            if ((turn + k) % 2 == 0) {
                const auto times = velk::bench::indexIntoNewLibrary(paths, embedder, workers, [&](velk::LibraryStore& store) {
                    if (!withMap) return;
                    // As many threads as decoding has, for the map's parallel loops too.
                    map += velk::bench::secondsOf([&] {
                        tbb::task_arena(workers).execute([&] {
                            static_cast<void>(velk::LibraryAnalyzer(store, analyzerSeed)
                                                      .refresh(embedder.version(), true, std::nullopt, {}));
                        });
                    });
                });
                roundIndexing = times.seconds;
                indexing += times.seconds;
                indexingProcessor += times.processor;
                indexed = times.indexed;
            } else {
                const double cpu = velk::bench::processSeconds();
                roundDecoding = velk::bench::secondsOf([&] { benchmark::DoNotOptimize(decodeAll(paths, rates, workers)); });
                decoding += roundDecoding;
                decodingProcessor += velk::bench::processSeconds() - cpu;
            }
        }
        pairs.push_back(roundIndexing / roundDecoding);
        ++turn;
    }
    const double n = double(state.iterations());
    state.counters["workers"] = workers;
    state.counters["map"] = withMap;
    state.counters["indexed"] = double(indexed);
    state.counters["indexing_s"] = indexing / n;
    state.counters["decoding_s"] = decoding / n;
    // The map's share of indexing_s, so a figure shows what is left without it.
    state.counters["map_s"] = map / n;
    state.counters["ratio"] = indexing / decoding;
    std::sort(pairs.begin(), pairs.end());
    state.counters["ratio_min"] = pairs.front();
    state.counters["ratio_median"] = pairs[pairs.size() / 2];
    state.counters["processor_ratio"] = indexingProcessor / decodingProcessor;
}
BENCHMARK(BM_BuiltInIndexingAgainstDecoding)
        ->ArgNames({"workers", "map"})
        ->ArgsProduct({{1, 4, 8}, {0, 1}})
        ->Iterations(3)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

}  // namespace
