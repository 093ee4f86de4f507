// LAION CLAP's real checkpoint run by our own modules, each figure beside its
// reference: transformers' ClapModel on the same clip, text and cores (its
// figures measured in the same run by Tools/ClapReference/make_reference.sh
// --bench and passed in CLAP_TRANSFORMERS_FIGURES), the time to read the
// weight file, and the weight file's size. Needs the checkpoint in the
// network test's cache (VelkClapCheckpointTests downloads it).

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <functional>
#include <memory>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/Audio/LogMelExtractor.hpp"
#include "ClapCheckpointPack.hpp"
#include "VelkCore/Features/Audio/ML/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/ClapTextEncoder.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"

namespace {

namespace fs = std::filesystem;

double transformersFigure(const std::string& key) {
    const char* file = std::getenv("CLAP_TRANSFORMERS_FIGURES");
    if (!file || !*file) return 0;
    std::ifstream in(file);
    const auto json = nlohmann::json::parse(in, nullptr, false);
    return json.is_object() && json.contains(key) ? json[key].get<double>() : 0;
}

using velk::bench::clapPack;
using Models = velk::bench::ClapModels;

fs::path checkpoint() { return velk::bench::clapCheckpoint(); }
Models& models() { return velk::bench::clapModels(); }
void pack() { clapPack(); }

double threadsSeconds(int threads, int perThread, const std::function<void()>& body) {
    return velk::bench::secondsOf([&] {
        std::vector<std::thread> running;
        for (int t = 0; t < threads; ++t)
            running.emplace_back([&] {
                for (int i = 0; i < perThread; ++i) body();
            });
        for (auto& thread : running) thread.join();
    });
}

void report(benchmark::State& state, const std::string& key, int threads, double seconds, int calls) {
    const double ours = calls / seconds;
    const double theirs = transformersFigure(key);
    state.counters["threads"] = threads;
    state.counters["per_second"] = ours;
    state.counters["transformers_per_second"] = theirs;
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
}

int coresArg(const benchmark::State& state) {
    return state.range(0) == 0 ? velk::BoundedConcurrency::activeProcessorCount() : int(state.range(0));
}

void BM_ClapCheckpointAudio(benchmark::State& state) {
    auto& m = models();
    const int threads = coresArg(state);
    const velk::MelSpectrogram mel = velk::warmUpSpectrogram(m.audio->frontEnd());
    const int perThread = threads == 1 ? 12 : 6;
    double best = 1e9;
    for (auto _ : state) {
        best = std::min(best, threadsSeconds(threads, perThread, [&] {
            benchmark::DoNotOptimize(m.audio->embedRaw(mel.values.data(), std::int64_t(mel.values.size())));
        }));
    }
    report(state, state.range(0) == 1 ? "audio_per_second_1" : "audio_per_second_all", threads, best,
           threads * perThread);
}
BENCHMARK(BM_ClapCheckpointAudio)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ClapCheckpointText(benchmark::State& state) {
    auto& m = models();
    const int threads = coresArg(state);
    const int perThread = 40;
    double best = 1e9;
    for (auto _ : state) {
        best = std::min(best, threadsSeconds(threads, perThread, [&] {
            benchmark::DoNotOptimize(m.text->embed("deep punchy bass drum"));
        }));
    }
    report(state, state.range(0) == 1 ? "text_per_second_1" : "text_per_second_all", threads, best,
           threads * perThread);
}
BENCHMARK(BM_ClapCheckpointText)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Both models loaded afresh (their warm-ups included) against reading the
// weight file once, both from the page cache.
void BM_ClapCheckpointLoad(benchmark::State& state) {
    pack();
    const fs::path weights = checkpoint() / "model.safetensors";
    std::vector<char> buffer(1 << 20);
    auto readAll = [&] {
        const int fd = ::open(weights.c_str(), O_RDONLY | O_CLOEXEC);
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    };
    readAll();
    (void)velk::ClapEmbedder::load();  // the first load also lays out the cache and opens libtorch
    double load = 1e9, read = 1e9;
    for (auto _ : state) {
        read = std::min(read, velk::bench::secondsOf(readAll));
        load = std::min(load, velk::bench::secondsOf([] {
            benchmark::DoNotOptimize(velk::ClapEmbedder::load());
            benchmark::DoNotOptimize(velk::ClapTextEncoder::load());
        }));
    }
    state.counters["load_ms"] = load * 1e3;
    state.counters["read_weights_ms"] = read * 1e3;
    state.counters["ratio"] = load / read;
}
BENCHMARK(BM_ClapCheckpointLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Resident memory once both models ran, the audio one from as many threads
// as its pool has slots, against the weight file's size.
void BM_ClapCheckpointMemory(benchmark::State& state) {
    const double before = double(velk::bench::statusKiB("VmRSS:")) * 1024;
    auto& m = models();
    const velk::MelSpectrogram mel = velk::warmUpSpectrogram(m.audio->frontEnd());
    const int slots = std::min(std::max(velk::BoundedConcurrency::activeProcessorCount(), 2), 8);
    for (auto _ : state) {
        threadsSeconds(slots, 1, [&] {
            benchmark::DoNotOptimize(m.audio->embedRaw(mel.values.data(), std::int64_t(mel.values.size())));
            benchmark::DoNotOptimize(m.text->embed("kick drum"));
        });
    }
    const double resident = double(velk::bench::statusKiB("VmRSS:")) * 1024;
    const double weights = double(fs::file_size(checkpoint() / "model.safetensors"));
    state.counters["slots"] = slots;
    state.counters["resident_MB"] = resident / 1e6;
    state.counters["resident_before_load_MB"] = before / 1e6;
    state.counters["weights_MB"] = weights / 1e6;
    state.counters["ratio"] = resident / weights;
}
BENCHMARK(BM_ClapCheckpointMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
