// The indexing fast road per file (read, mono, resample, fused pass,
// built-in embedding) beside the decode alone, and the fused pass beside the
// separate descriptor analysis and log-mel extraction it replaces.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/FrontEnd/FloatBuffer.hpp"
#include "VelkCore/Features/Audio/FrontEnd/LogMelExtractor.hpp"
#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "csimd.h"

namespace {

// A drum-like loop of 10 s in 44.1 kHz 16-bit stereo, written into `folder`.
std::filesystem::path writeLoopWav(const std::filesystem::path& folder) {
    const auto path = folder / "Loop.wav";
    constexpr std::uint32_t frames = 441000;
    // The samples are interleaved left and right, so 441,000 frames take 882,000 values.
    std::vector<std::int16_t> pcm(frames * 2, 0);
    // The seed is fixed, so each run draws the same noise and times the same audio.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-1, 1);
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The decay restarts every 22,050 frames, which is half a second at 44.1 kHz or 120 beats
        // a minute, and falls to 1/e within 900 frames, about 20 ms.
        const float beat = std::exp(-static_cast<float>(i % 22050) / 900.0f);
        // The step of 0.0627 radians a frame is a tone near 440 Hz. The two parts sum to at most
        // 0.8 in size, so the factor 30000 below gives at most 24,000 and cannot overflow 16 bits.
        const float v = 0.6f * beat * noise(random) + 0.2f * std::sin(static_cast<float>(i) * 0.0627f);
        pcm[2 * i] = pcm[2 * i + 1] = static_cast<std::int16_t>(v * 30000);
    }
    std::ofstream f(path, std::ios::binary);
    velk::bench::writeWavHeader(f, 44100, 2, frames);
    f.write(reinterpret_cast<const char*>(pcm.data()), static_cast<std::streamsize>(pcm.size() * 2));
    return path;
}

void BM_IndexingFastRoadPerFile(benchmark::State& state) {
    const velk::bench::TempFolder folder;
    const auto path = writeLoopWav(folder.path());
    const auto& frontEnd = velk::FrontEndConfig::builtIn;
    const auto rate = frontEnd.sampleRate;
    velk::WavReadBuffer buffer;
    velk::FloatBuffer scratch;
    velk::DescriptorAnalyzer analyzer;
    velk::LogMelExtractor extractor(frontEnd);
    // This holds exactly the 10 s that decode() resamples to. A longer clip needs a larger buffer
    // here, as the resampler is given only a bare pointer.
    std::vector<float> resampled(static_cast<std::size_t>(rate * 10));
    std::vector<float> mel(static_cast<std::size_t>(frontEnd.frameCount() * frontEnd.nMels));
    std::vector<float> power(mel.size());
    // The lambdas cannot end the benchmark themselves, so a refusal is noted here and reported
    // after the timing.
    bool failed = false;

    // Gives the number of resampled frames, or 0 when the file does not open. The full road and
    // the decode-only timing both call it, so they share the same reading, mixing and resampling
    // work.
    auto decode = [&]() -> std::int64_t {
        const auto wav = velk::MappedWav::open(path, &buffer);
        if (!wav) {
            failed = true;
            return 0;
        }
        float* mono = buffer.monoScratch(wav->totalFrames);
        // The |= keeps a failure from an earlier call, which a later good decode would otherwise
        // wipe out.
        failed |= !wav->decodePCM(wav->dataOffset, wav->totalFrames, mono);
        // Multiplying before dividing keeps the length exact: 441000 * rate / 44100 is 10 * rate,
        // just the size of the resampled buffer.
        const std::int64_t out = wav->totalFrames * rate / wav->sampleRate;
        csimd_resample_sinc_f32(mono, wav->totalFrames, resampled.data(), out, wav->sampleRate, rate);
        return out;
    };
    auto road = [&] {
        const std::int64_t n = decode();
        const auto fused = analyzer.analyzeAndExtractMel(resampled.data(), n, 10.0, extractor, scratch, mel.data(), {});
        // At least one frame goes to the embedder, even when the fused pass reports none.
        const std::int64_t valid = std::max<std::int64_t>(fused.validFrames, 1);
        // Only the valid frames are converted, so the rest of the power buffer must not be read.
        // The same count goes to the embedding below.
        velk::HandcraftedEmbedder::powerFromDecibels(mel.data(), valid * frontEnd.nMels, power.data());
        const auto vector = velk::HandcraftedEmbedder::embedFromPointers(mel.data(), power.data(), valid,
                                                                         fused.validSeconds, 64, 200);
        benchmark::DoNotOptimize(vector.data());
    };
    // One untimed run keeps first-use costs out of both measurements.
    road();
    const double decodeTime = velk::bench::bestSeconds([&] { benchmark::DoNotOptimize(decode()); }, 10);
    const double best = velk::bench::bestIterationSeconds(state, road);
    state.counters["filesPerSecond"] = 1.0 / best;
    state.counters["decodeFilesPerSecond"] = 1.0 / decodeTime;
    // The whole road over its own first part: 12 ms against 8 ms gives 1.5, so half a decode went
    // on analysis and embedding.
    state.counters["timeVsDecode"] = best / decodeTime;
    if (failed) state.SkipWithError("the fast road refused the file");
}
BENCHMARK(BM_IndexingFastRoadPerFile)->Unit(benchmark::kMillisecond);

// 10 s at 48 kHz through the CLAP front end: one fused pass against the plain
// analysis followed by the plain log-mel extraction.
void BM_FusedVersusSeparatePasses(benchmark::State& state) {
    const auto& frontEnd = velk::FrontEndConfig::clap;
    // 480,000 samples are 10 s at 48 kHz, which must agree with the 48000 and 10.0 passed to the
    // passes below.
    std::vector<float> x(480000);
    std::mt19937 random(2);
    std::uniform_real_distribution<float> noise(-1, 1);
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = 0.6f * std::exp(-static_cast<float>(i % 24000) / 1000.0f) * noise(random) +
               0.2f * std::sin(static_cast<float>(i) * 0.0576f);
    velk::FloatBuffer scratch;
    velk::DescriptorAnalyzer analyzer;
    velk::LogMelExtractor extractor(frontEnd);
    std::vector<float> mel(static_cast<std::size_t>(frontEnd.frameCount() * frontEnd.nMels));
    const auto n = static_cast<std::int64_t>(x.size());
    // Storing the flag outside the lambda gives the fused result a use, and it is reported as a
    // counter.
    bool loop = false;
    auto fused = [&] {
        loop = analyzer.analyzeAndExtractMel(x.data(), n, 10.0, extractor, scratch, mel.data(), {}).descriptors.isLoop;
    };
    // Both calls read the same samples as the fused pass, and the log-mel output goes to the same
    // buffer.
    auto separate = [&] {
        benchmark::DoNotOptimize(analyzer.analyze(x.data(), n, 48000, 10.0, {}));
        extractor.extractInto(x.data(), n, mel.data());
        benchmark::DoNotOptimize(mel.data());
    };
    fused();
    separate();
    const double separateTime = velk::bench::bestSeconds(separate, 10);
    // Below 1 the fused pass is the cheaper one: 6 ms against 8 ms gives 0.75.
    state.counters["timeVsSeparate"] = velk::bench::bestIterationSeconds(state, fused) / separateTime;
    state.counters["isLoop"] = loop ? 1 : 0;
}
BENCHMARK(BM_FusedVersusSeparatePasses)->Unit(benchmark::kMillisecond);

}  // namespace
