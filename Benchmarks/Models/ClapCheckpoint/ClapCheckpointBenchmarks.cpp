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
#include "VelkCore/Features/Audio/FrontEnd/LogMelExtractor.hpp"
#include "ClapCheckpointPack.hpp"
#include "VelkCore/Features/Audio/ML/Tokenizers/BPETokenizer.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ClapCheckpointPackage.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapTextEncoder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"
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

// Both models loaded afresh against reading the weight file once, both from
// the page cache. A load checks the pack (what a library's opening pays) and
// brings the model in at its first prediction (load, warm-up and the
// prediction itself), so the load is the check and both first predictions;
// the same prediction on the loaded model beside each shows the cost moved
// there.
void BM_ClapCheckpointLoad(benchmark::State& state) {
    pack();
    const fs::path weights = checkpoint() / "model.safetensors";
    // Page-aligned, as a reader of large files has it: into a buffer 16 bytes
    // past a page (what a vector of this size gets from malloc) the kernel's
    // copy runs three times slower, which made the reference look slow.
    constexpr std::size_t chunk = 1 << 20;
    std::unique_ptr<char, decltype(&std::free)> buffer(static_cast<char*>(std::aligned_alloc(4096, chunk)), &std::free);
    auto readAll = [&] {
        const int fd = ::open(weights.c_str(), O_RDONLY | O_CLOEXEC);
        while (::read(fd, buffer.get(), chunk) > 0) {
        }
        ::close(fd);
    };
    readAll();
    // The first load also lays out the cache and opens libtorch.
    (void)velk::ClapEmbedder::load()->pool();
    // A clip other than the warm-up's tone.
    velk::MelSpectrogram clip = velk::warmUpSpectrogram(velk::FrontEndConfig::clapCheckpoint);
    for (std::size_t i = 0; i < clip.values.size(); ++i) clip.values[i] = -40.0f + float((i * 7919) % 53);
    velk::MelSpectrogram other = clip;
    for (std::size_t i = 0; i < other.values.size(); ++i) other.values[i] = -35.0f + float((i * 104729) % 47);
    double load = 1e9, read = 1e9, check = 1e9, modules = 1e9, tokenizer = 1e9, together = 1e9;
    double firstAudio = 1e9, firstText = 1e9, loadedAudio = 1e9, loadedText = 1e9;
    for (auto _ : state) {
        read = std::min(read, velk::bench::secondsOf(readAll));
        // The parts without the warm-up predictions the loader runs.
        modules = std::min(modules, velk::bench::secondsOf([] {
            for (auto name : {velk::ClapEmbedder::audioModelName, velk::ClapEmbedder::textModelName}) {
                benchmark::DoNotOptimize(velk::ModelLocator::load(std::string(name), velk::MLComputeUnits::cpuOnly));
            }
        }));
        tokenizer = std::min(tokenizer, velk::bench::secondsOf([] {
            const auto folder = velk::ModelLocator::resource(velk::ClapTextEncoder::vocabFile);
            const auto merges = velk::ModelLocator::resource(velk::ClapTextEncoder::mergesFile);
            if (folder && merges) benchmark::DoNotOptimize(velk::BPETokenizer(*folder, *merges));
        }));
        std::shared_ptr<velk::ClapEmbedder> audioModel;
        std::shared_ptr<velk::ClapTextEncoder> textModel;
        const double c = velk::bench::secondsOf([&] {
            audioModel = velk::ClapEmbedder::load();
            textModel = velk::ClapTextEncoder::load();
        });
        const double a = velk::bench::secondsOf([&] { benchmark::DoNotOptimize(audioModel->embed(clip)); });
        const double t = velk::bench::secondsOf([&] { benchmark::DoNotOptimize(textModel->embed("deep punchy bass drum")); });
        check = std::min(check, c);
        load = std::min(load, c + a + t);
        firstAudio = std::min(firstAudio, a);
        firstText = std::min(firstText, t);
        loadedAudio = std::min(loadedAudio, velk::bench::secondsOf([&] { benchmark::DoNotOptimize(audioModel->embed(other)); }));
        loadedText = std::min(loadedText, velk::bench::secondsOf([&] { benchmark::DoNotOptimize(textModel->embed("a soft felt piano note")); }));
        audioModel.reset();
        textModel.reset();
        // The two first predictions side by side, as the indexing and the search jobs may run them.
        together = std::min(together, velk::bench::secondsOf([&] {
            std::thread side([] { benchmark::DoNotOptimize(velk::ClapTextEncoder::load()->embed("kick drum")); });
            benchmark::DoNotOptimize(velk::ClapEmbedder::load()->embed(clip));
            side.join();
        }));
    }
    state.counters["load_ms"] = load * 1e3;
    state.counters["check_ms"] = check * 1e3;
    state.counters["modules_without_warm_up_ms"] = modules * 1e3;
    state.counters["tokenizer_ms"] = tokenizer * 1e3;
    state.counters["first_audio_prediction_ms"] = firstAudio * 1e3;
    state.counters["first_text_prediction_ms"] = firstText * 1e3;
    state.counters["loaded_audio_prediction_ms"] = loadedAudio * 1e3;
    state.counters["loaded_text_prediction_ms"] = loadedText * 1e3;
    state.counters["loads_side_by_side_ms"] = together * 1e3;
    state.counters["read_weights_ms"] = read * 1e3;
    // The goal's figure is the loading alone: the predictions themselves
    // (their time on a loaded model) are taken out of the first ones.
    state.counters["ratio"] = (load - loadedAudio - loadedText) / read;
    state.counters["side_by_side_ratio"] = together / read;
}
BENCHMARK(BM_ClapCheckpointLoad)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// Resident memory once both models ran, the audio one from as many threads
// as its pool has slots, against the weight file's size: the whole process
// (the goal's figure), and what the models add to a process that has
// libtorch open. Run it alone: the other benchmarks' models stay resident.
void BM_ClapCheckpointMemory(benchmark::State& state) {
    pack();
    // libtorch's module opened first (asking it for a model that is not
    // there), so that what the models add is told apart from what libtorch
    // costs any process that runs a model.
    try {
        (void)velk::ModelRuntime::torch().load(checkpoint() / "no-such-model", velk::MLComputeUnits::cpuOnly);
    } catch (const velk::ModelLoadError&) {
    }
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
    state.counters["models_add_MB"] = (resident - before) / 1e6;
    state.counters["models_add_ratio"] = (resident - before) / weights;
    // What the resident memory is: mapped files (weights, libraries) and the
    // rest, and the most it was while the slots ran.
    state.counters["peak_MB"] = double(velk::bench::statusKiB("VmHWM:")) * 1024 / 1e6;
    state.counters["resident_files_MB"] = double(velk::bench::statusKiB("RssFile:")) * 1024 / 1e6;
    state.counters["resident_anonymous_MB"] = double(velk::bench::statusKiB("RssAnon:")) * 1024 / 1e6;
    state.counters["weights_MB"] = weights / 1e6;
    state.counters["ratio"] = resident / weights;
}
BENCHMARK(BM_ClapCheckpointMemory)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
