// Log-mel, YIN and chroma beside the bare FFTW transforms they are built on,
// measured in the same run so the ratio holds on a busy machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "FftwReference.hpp"
#include "VelkCore/Features/Audio/FrontEnd/LogMelExtractor.hpp"
#include "VelkCore/Features/Audio/Decoding/Resampling.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Features/Audio/Descriptors/YinWorkspace.hpp"

using namespace velk;
using velk::bench::fftwSecondsPerRound;

namespace {

std::vector<float> music(std::int64_t count, double rate) {
    std::mt19937 rng(1);
    std::uniform_real_distribution<float> noise(-0.1f, 0.1f);
    std::vector<float> x(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        x[static_cast<std::size_t>(i)] =
            static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * i / rate) + 0.2 * std::sin(2 * M_PI * 1330 * i / rate)) +
            noise(rng);
    return x;
}

template <class Body>
double secondsPerCall(benchmark::State& state, Body&& body) {
    using Clock = std::chrono::steady_clock;
    const auto begin = Clock::now();
    std::int64_t calls = 0;
    for (auto _ : state) {
        body();
        ++calls;
    }
    return std::chrono::duration<double>(Clock::now() - begin).count() / static_cast<double>(calls);
}

void BM_LogMelClapTenSeconds(benchmark::State& state) {
    const auto signal = music(480000, 48000);
    LogMelExtractor extractor(FrontEndConfig::clap);
    std::vector<float> mel(1001 * 64);
    const double perCall = secondsPerCall(state, [&] {
        extractor.extractInto(signal.data(), static_cast<std::int64_t>(signal.size()), mel.data());
        benchmark::DoNotOptimize(mel.data());
    });
    const double fft = fftwSecondsPerRound(signal, 1024, 1001, 480);
    state.counters["frames_per_s"] = 1001.0 / perCall;
    state.counters["fftw_frames_per_s"] = 1001.0 / fft;
    state.counters["ratio_to_fftw"] = perCall / fft;
}
BENCHMARK(BM_LogMelClapTenSeconds)->Unit(benchmark::kMillisecond);

// 10 s of a 44.1 kHz file to the listening model's 48 kHz through libsoxr's
// high quality (the checkpoint's front end) against the short polyphase sinc
// the other front ends keep.
void BM_ResampleToListeningModel(benchmark::State& state) {
    const auto signal = music(441000, 44100);
    using Clock = std::chrono::steady_clock;
    auto best = [&](Resampler resampler, double& kept) {
        const auto begin = Clock::now();
        benchmark::DoNotOptimize(Resampling::whole(signal, 44100, 48000, resampler));
        kept = std::min(kept, std::chrono::duration<double>(Clock::now() - begin).count());
    };
    // In turns, the best of each: the machine is shared.
    double soxr = 1e9, sinc = 1e9;
    for (auto _ : state) {
        best(Resampler::soxrHighQuality, soxr);
        best(Resampler::polyphaseSinc, sinc);
    }
    state.counters["soxr_ms"] = soxr * 1e3;
    state.counters["sinc_ms"] = sinc * 1e3;
    state.counters["ratio_to_sinc"] = soxr / sinc;
}
BENCHMARK(BM_ResampleToListeningModel)->Unit(benchmark::kMillisecond);

void BM_YinPitchPerFile(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0));
    const auto signal = music(static_cast<std::int64_t>(rate * 2), rate);
    YinWorkspace yin;
    const double perCall = secondsPerCall(state, [&] {
        benchmark::DoNotOptimize(yin.pitch(signal.data(), static_cast<std::int64_t>(signal.size()), rate, 4000));
    });
    // Two forward transforms and one inverse of the same length.
    const int n = rate > 60000 ? 8192 : 4096;
    const double fft = fftwSecondsPerRound(signal, n, 3, 1);
    state.counters["ratio_to_fftw"] = perCall / fft;
}
BENCHMARK(BM_YinPitchPerFile)->Arg(48000)->Arg(96000)->Unit(benchmark::kMicrosecond);

void BM_ChromaPerFile(benchmark::State& state) {
    const auto signal = music(480000, 48000);  // a 10 s loop: 8192-sample hops
    DescriptorAnalyzer analyzer;
    const double perCall = secondsPerCall(state, [&] {
        benchmark::DoNotOptimize(analyzer.computeChroma(signal.data(), static_cast<std::int64_t>(signal.size()), 48000));
    });
    const std::int64_t frames = (480000 - 4096) / 8192 + 1;
    const double fft = fftwSecondsPerRound(signal, 4096, frames, 8192);
    state.counters["ratio_to_fftw"] = perCall / fft;
}
BENCHMARK(BM_ChromaPerFile)->Unit(benchmark::kMicrosecond);

}  // namespace
