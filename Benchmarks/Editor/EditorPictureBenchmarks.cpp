// The editor's pictures beside the work they cannot avoid: waveform peaks of
// an hour-long WAV beside reading it on as many threads, filtered peaks
// beside plain ones, a file spectrogram beside reading the file, a buffer
// spectrogram beside its DFT calls alone, and an edited spectrogram beside
// copying its levels.

#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Editor/EditedPicture.hpp"
#include "VelkCore/Features/Music/Editor/Sonogram.hpp"
#include "VelkCore/Features/Music/Editor/WaveformPeaks.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "csimd.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t pictureRate = 44'100;

// A mono 16-bit WAV of noise, written once per run.
fs::path noiseWav(const char* name, std::uint32_t seconds) {
    const fs::path path = velk::bench::runFolder() / name;
    if (fs::exists(path)) return path;
    const std::uint32_t frames = seconds * pictureRate;
    std::ofstream out(path, std::ios::binary);
    velk::bench::writeWavHeader(out, pictureRate, 1, frames);
    std::vector<std::int16_t> block(pictureRate);
    std::uint32_t seed = 11;
    for (std::uint32_t s = 0; s < seconds; ++s) {
        for (auto& v : block) {
            seed = seed * 1664525u + 1013904223u;
            v = std::int16_t(seed >> 17) - 16'384;
        }
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 2));
    }
    return path;
}

// Reads frames from ..< to in chunks and does nothing with them.
void readSpan(const fs::path& path, std::int64_t from, std::int64_t to, std::int64_t chunk) {
    const auto file = velk::AudioFile::open(path);
    auto buffer = velk::AudioPCMBuffer::makeProcessing(file->sampleRate(), file->channels(), chunk);
    file->setFramePosition(from);
    for (std::int64_t at = from; at < to;) {
        file->read(*buffer, std::min(chunk, to - at));
        if (buffer->frameLength == 0) break;
        benchmark::DoNotOptimize(buffer->floats.data());
        at += buffer->frameLength;
    }
}

// The file read in `threads` equal shares at once.
void readShared(const fs::path& path, int threads) {
    const std::int64_t total = velk::AudioFile::open(path)->length();
    tbb::parallel_for(0, threads, [&](int w) {
        readSpan(path, total * w / threads, total * (w + 1) / threads, velk::WaveformPeaks::plainChunkFrames);
    });
}

// The best of each over the benchmark's iterations, the reference and the
// figure taken in turn, so that a burst of load on a shared machine falls on
// both alike.
struct Pair {
    double reference = 1e9;
    double figure = 1e9;
};

Pair bestInTurn(benchmark::State& state, auto&& reference, auto&& figure) {
    Pair best;
    for (auto _ : state) {
        best.reference = std::min(best.reference, velk::bench::secondsOf(reference));
        best.figure = std::min(best.figure, velk::bench::secondsOf(figure));
    }
    return best;
}

int processors() { return std::min(velk::BoundedConcurrency::activeProcessorCount(), 8); }

// An hour into 65,536 bins on 1 and on N workers.
void BM_WaveformPeaksOneHour(benchmark::State& state) {
    const auto path = noiseWav("hour.wav", 3'600);
    const int workers = state.range(0) == 1 ? 1 : processors();
    readShared(path, workers);  // warm the page cache
    int used = 0;
    const auto [reference, peaks] = bestInTurn(
        state, [&] { readShared(path, workers); },
        [&] {
            benchmark::DoNotOptimize(
                velk::WaveformPeaks::compute(path, velk::WaveformPeaks::zoomBins, nullptr, {workers, &used}));
        });
    state.counters["workers"] = used;
    state.counters["peaks_ms"] = peaks * 1000;
    state.counters["read_ms"] = reference * 1000;
    state.counters["ratio_vs_read"] = peaks / reference;
}
BENCHMARK(BM_WaveformPeaksOneHour)->Arg(1)->Arg(0)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ten minutes through a high-pass and a low-pass (4 sections) on every
// worker, beside the plain peaks of the same file.
void BM_FilteredPeaksTenMinutes(benchmark::State& state) {
    const auto path = noiseWav("ten.wav", 600);
    velk::SampleEdit edit;
    edit.highPassHz = 80;
    edit.lowPassHz = 6'000;
    const int workers = processors();
    int used = 0;
    const auto [reference, filtered] = bestInTurn(
        state,
        [&] {
            benchmark::DoNotOptimize(
                velk::WaveformPeaks::compute(path, velk::WaveformPeaks::zoomBins, nullptr, {workers}));
        },
        [&] {
            benchmark::DoNotOptimize(velk::WaveformPeaks::compute(path, velk::WaveformPeaks::zoomBins, {0, 600},
                                                                  edit, nullptr, {workers, &used}));
        });
    state.counters["workers"] = used;
    state.counters["filtered_ms"] = filtered * 1000;
    state.counters["plain_ms"] = reference * 1000;
    state.counters["ratio_vs_plain"] = filtered / reference;
}
BENCHMARK(BM_FilteredPeaksTenMinutes)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// An hour streamed into 32,768 columns beside reading the file once.
void BM_SpectrogramOneHourFile(benchmark::State& state) {
    const auto path = noiseWav("hour.wav", 3'600);
    const std::int64_t total = velk::AudioFile::open(path)->length();
    const auto [reference, spectrogram] = bestInTurn(
        state, [&] { readSpan(path, 0, total, 524'288); },
        [&] { benchmark::DoNotOptimize(velk::SpectrogramBuilder::compute(path, 32'768, 128)); });
    state.counters["spectrogram_ms"] = spectrogram * 1000;
    state.counters["read_ms"] = reference * 1000;
    state.counters["ratio_vs_read"] = spectrogram / reference;
}
BENCHMARK(BM_SpectrogramOneHourFile)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// 120 s of stereo in memory beside 32,768 forward DFTs of 2,048 points on one thread.
void BM_SpectrogramBuffer120s(benchmark::State& state) {
    const std::int64_t frames = 120 * 48'000;
    auto buffer = *velk::AudioPCMBuffer::makeProcessing(48'000, 2, frames);
    buffer.frameLength = frames;
    std::uint32_t seed = 5;
    for (auto& v : buffer.floats) {
        seed = seed * 1664525u + 1013904223u;
        v = float(seed >> 8) / 8388608.0f - 1.0f;
    }
    auto* setup = csimd_dft_setup_create(2'048, 1);
    std::vector<float> inRe(1'024, 0.25f), inIm(1'024, -0.5f), outRe(1'024), outIm(1'024);
    const auto [reference, spectrogram] = bestInTurn(
        state,
        [&] {
            for (int i = 0; i < 32'768; ++i) {
                inRe[std::size_t(i) & 1'023] = float(i);
                csimd_dft_execute(setup, inRe.data(), inIm.data(), outRe.data(), outIm.data());
                benchmark::DoNotOptimize(outRe.data());
            }
        },
        [&] { benchmark::DoNotOptimize(velk::SpectrogramBuilder::compute(buffer, 32'768, 128)); });
    csimd_dft_setup_destroy(setup);
    state.counters["spectrogram_ms"] = spectrogram * 1000;
    state.counters["dft_ms"] = reference * 1000;
    state.counters["ratio_vs_dft"] = spectrogram / reference;
}
BENCHMARK(BM_SpectrogramBuffer120s)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

// A slowed, reversed, louder and low-passed span of a 32,768 × 128
// spectrogram beside copying its 4 MiB of levels.
void BM_EditedSpectrogram(benchmark::State& state) {
    velk::Spectrogram whole{32'768, 128, std::vector<std::uint8_t>(32'768 * 128), 20'000, -6};
    for (std::size_t i = 0; i < whole.values.size(); ++i) whole.values[i] = std::uint8_t((i * 2'654'435'761u) >> 24);
    velk::SampleEdit edit;
    edit.speedSemitones = -3;
    edit.reverse = true;
    edit.gainDB = 4;
    edit.lowPassHz = 5'000;
    std::vector<std::uint8_t> copy(whole.values.size());
    const auto [reference, edited] = bestInTurn(
        state,
        [&] {
            std::memcpy(copy.data(), whole.values.data(), copy.size());
            benchmark::DoNotOptimize(copy.data());
        },
        [&] { benchmark::DoNotOptimize(velk::EditedPicture::spectrogram(whole, 300, {60, 180}, edit)); });
    state.counters["edited_ms"] = edited * 1000;
    state.counters["copy_ms"] = reference * 1000;
    state.counters["ratio_vs_copy"] = edited / reference;
}
BENCHMARK(BM_EditedSpectrogram)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
