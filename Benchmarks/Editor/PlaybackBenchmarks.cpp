// The player's engine rendering a block of four voices beside a scalar loop
// that only mixes the same buffers, the same with two voices time-pitched,
// four voices stretched beside four plain ones, and a decoded-buffer cache miss of two minutes of WAV and MP3 beside
// libsndfile decoding plus a libsoxr conversion of the same frames.

#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <soxr.h>

#include <memory>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Music/Playback/AudioBufferCache.hpp"
#include "VelkCore/Features/Music/Playback/AudioEngine.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace {

namespace fs = std::filesystem;

constexpr int block = 256;
constexpr double outputRate = 44100;

std::shared_ptr<const velk::AudioPCMBuffer> noiseBuffer(double seconds, unsigned seed) {
    auto b = velk::AudioPCMBuffer::makeProcessing(outputRate, 2, std::int64_t(seconds * outputRate));
    b->frameLength = b->frameCapacity;
    for (auto& v : b->floats) {
        seed = seed * 1664525u + 1013904223u;
        v = float(seed >> 8) / 8388608.0f - 1.0f;
    }
    return std::make_shared<velk::AudioPCMBuffer>(std::move(*b));
}

// An engine of four looping voices on a manual output, the first `pitched`
// of them at `rate` and `cents`.
struct VoiceBench {
    VoiceBench(int pitched, double rate, double cents) {
        auto made = std::make_unique<velk::ManualOutput>(outputRate);
        output = made.get();
        engine = std::make_unique<velk::AudioEngine>(std::move(made), queue, 4);
        engine->start();
        for (int v = 0; v < 4; ++v) {
            buffers.push_back(noiseBuffer(2, unsigned(v + 1)));
            velk::NodeSound sound;
            sound.loop = buffers.back();
            sound.rate = v < pitched ? rate : 1;
            sound.cents = v < pitched ? cents : 0;
            sound.gainDB = -6;
            sound.token = std::uint64_t(v + 1);
            engine->play(v, sound);
        }
    }

    // A thousand blocks.
    void renderBlocks() {
        for (int r = 0; r < 1000; ++r) {
            output->renderInto(left.data(), right.data(), block);
            benchmark::DoNotOptimize(left.data());
        }
    }

    velk::ManualMainQueue queue;
    velk::ManualOutput* output = nullptr;
    std::unique_ptr<velk::AudioEngine> engine;
    std::vector<std::shared_ptr<const velk::AudioPCMBuffer>> buffers;
    std::vector<float> left = std::vector<float>(block), right = std::vector<float>(block);
};

// Four voices, the first `pitched` of them time-pitched, beside a scalar
// loop that only scales and adds the same buffers.
void renderVoices(benchmark::State& state, int pitched) {
    VoiceBench bench(pitched, 1.25, 200);
    auto& left = bench.left;
    auto& right = bench.right;
    std::int64_t position = 0;
    const auto frames = bench.buffers[0]->frameLength;
    const double reference = velk::bench::bestSeconds(
        [&] {
            for (int r = 0; r < 1000; ++r) {
                std::fill(left.begin(), left.end(), 0.0f);
                std::fill(right.begin(), right.end(), 0.0f);
                for (const auto& b : bench.buffers) {
                    const float* l = b->floatChannel(0) + position;
                    const float* rr = b->floatChannel(1) + position;
                    for (int i = 0; i < block; ++i) {
                        left[std::size_t(i)] += l[i] * 0.5f;
                        right[std::size_t(i)] += rr[i] * 0.5f;
                    }
                }
                position = (position + block) % (frames - block);
                benchmark::DoNotOptimize(left.data());
            }
        },
        5) / 1000;
    const double engineSeconds = velk::bench::bestIterationSeconds(state, [&] { bench.renderBlocks(); }) / 1000;
    state.counters["block_us"] = engineSeconds * 1e6;
    state.counters["scalar_mix_us"] = reference * 1e6;
    state.counters["ratio"] = engineSeconds / reference;
}

void BM_PlayerBlockFourVoices(benchmark::State& state) { renderVoices(state, 0); }
void BM_PlayerBlockTwoTimePitched(benchmark::State& state) { renderVoices(state, 2); }

// Four voices stretched to rate 1.5 beside the same four played plainly, and
// the block's share of its own real time (it must stay under a quarter).
void BM_PlayerBlockFourStretched(benchmark::State& state) {
    VoiceBench plain(0, 1, 0);
    VoiceBench stretched(4, 1.5, 0);
    const double reference = velk::bench::bestSeconds([&] { plain.renderBlocks(); }, 5) / 1000;
    const double seconds = velk::bench::bestIterationSeconds(state, [&] { stretched.renderBlocks(); }) / 1000;
    state.counters["block_us"] = seconds * 1e6;
    state.counters["plain_block_us"] = reference * 1e6;
    state.counters["ratio"] = seconds / reference;
    state.counters["real_time_share"] = seconds / (block / outputRate);
}

// Two minutes of stereo noise at 44.1 kHz in `format`.
fs::path writeFile(const fs::path& folder, const char* name, int format) {
    const fs::path path = folder / name;
    SF_INFO info{};
    info.samplerate = int(outputRate);
    info.channels = 2;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    const auto noise = noiseBuffer(120, 7);
    std::vector<float> interleaved(std::size_t(noise->frameLength) * 2);
    for (std::int64_t i = 0; i < noise->frameLength; ++i) {
        interleaved[std::size_t(2 * i)] = noise->floatChannel(0)[i] * 0.5f;
        interleaved[std::size_t(2 * i + 1)] = noise->floatChannel(1)[i] * 0.5f;
    }
    sf_writef_float(file, interleaved.data(), noise->frameLength);
    sf_close(file);
    return path;
}

// libsndfile's whole read, then libsoxr to 48 kHz at the same quality, one channel at a time.
void decodeAndResample(const fs::path& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<float> interleaved;
    std::vector<float> chunk(65536 * 2);
    for (sf_count_t n; (n = sf_readf_float(file, chunk.data(), 65536)) > 0;)
        interleaved.insert(interleaved.end(), chunk.begin(), chunk.begin() + n * 2);
    sf_close(file);
    const std::size_t frames = interleaved.size() / 2;
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    std::vector<float> out(std::size_t(double(frames) * 48000 / outputRate + 1024) * 2);
    std::size_t done = 0;
    soxr_oneshot(outputRate, 48000, 2, interleaved.data(), frames, nullptr, out.data(), out.size() / 2, &done, &io, &quality,
                 nullptr);
    benchmark::DoNotOptimize(out.data());
}

void cacheMiss(benchmark::State& state, const char* name, int format) {
    velk::bench::TempFolder folder;
    const fs::path path = writeFile(folder.path(), name, format);
    const double reference = velk::bench::bestSeconds([&] { decodeAndResample(path); }, 2);
    const double miss = velk::bench::bestIterationSeconds(state, [&] {
        velk::AudioBufferCache cache(48000, velk::AudioBufferCache::maxSeconds * 48000 * 8 * 2);
        benchmark::DoNotOptimize(cache.buffer(path).get());
    });
    state.counters["miss_ms"] = miss * 1000;
    state.counters["decode_soxr_ms"] = reference * 1000;
    state.counters["ratio"] = miss / reference;
}

void BM_CacheMissWav(benchmark::State& state) { cacheMiss(state, "two.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16); }
void BM_CacheMissMp3(benchmark::State& state) {
    cacheMiss(state, "two.mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
}

}  // namespace

BENCHMARK(BM_PlayerBlockFourVoices)->Unit(benchmark::kMicrosecond)->Iterations(20);
BENCHMARK(BM_PlayerBlockTwoTimePitched)->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_PlayerBlockFourStretched)->Unit(benchmark::kMicrosecond)->Iterations(5);
BENCHMARK(BM_CacheMissWav)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CacheMissMp3)->Unit(benchmark::kMillisecond)->Iterations(2);
