// The WAV fast road: mono conversion against memcpy of the same bytes, the
// sinc resampler against a plain scalar loop doing the same filtering, and
// the whole road (read, convert, resample) against a raw read of the file.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "AllocationCounter.hpp"
#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"
#include "csimd.h"

namespace {

// Runs `f` per iteration and reports its best time as a ratio to `reference`.
template <class F>
void timedAgainst(benchmark::State& state, double reference, const char* counter, F&& f) {
    // The counter is a ratio of times: 1.0 means `f` takes as long as the reference, 0.5 half as
    // long. `reference` is in seconds and must not be zero.
    state.counters[counter] = velk::bench::bestIterationSeconds(state, f) / reference;
}

std::vector<std::uint8_t> randomBytes(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    // The fixed seed gives the same bytes on each run, so timings compare like with like.
    std::uint32_t x = 12345;
    for (auto& b : v) {
        x = x * 1664525u + 1013904223u;
        // The top byte is kept because the low bits of such a generator repeat quickly: with an
        // odd factor and an odd increment, the lowest bit just flips at each step.
        b = std::uint8_t(x >> 24);
    }
    return v;
}

// `width` is the number of bytes per sample: 2 selects the 16-bit kernel and any other value the
// 24-bit one, so callers pass only 2 or 3. The source holds 480000 * 2 * width bytes, 1,920,000
// for width 2.
void monoStereo(benchmark::State& state, int width) {
    constexpr std::int64_t frames = 480000;
    const auto src = randomBytes(std::size_t(frames) * 2 * std::size_t(width));
    std::vector<std::uint8_t> copy(src.size());
    std::vector<float> out(frames);
    const double memcpyTime = velk::bench::bestSeconds([&] {
        std::memcpy(copy.data(), src.data(), src.size());
        benchmark::DoNotOptimize(copy.data());
    }, 15);
    auto kernel = width == 2 ? csimd_pcm16_to_mono_f32 : csimd_pcm24_to_mono_f32;
    timedAgainst(state, memcpyTime, "timeVsMemcpy", [&] {
        kernel(src.data(), 2, frames, out.data());
        benchmark::DoNotOptimize(out.data());
    });
    // Counts the interleaved input bytes, not the floats written, which matches what the memcpy
    // reference moves.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(src.size()));
}

void BM_MonoPcm16Stereo(benchmark::State& state) { monoStereo(state, 2); }
void BM_MonoPcm24Stereo(benchmark::State& state) { monoStereo(state, 3); }
BENCHMARK(BM_MonoPcm16Stereo);
BENCHMARK(BM_MonoPcm24Stereo);

// The same 8-tap, 128-phase filtering as a plain loop with a check per tap.
void scalarFilter(const float* src, std::int64_t n, const float* table, float* dst, std::int64_t m, double step) {
    // The step as 32.32 fixed point: 44100/48000 = 0.91875 becomes 3946001203. Positions are then
    // exact integer multiples of it, without float drift over a long output.
    const auto inc = std::uint64_t(std::llround(step * 4294967296.0));
    for (std::int64_t j = 0; j < m; ++j) {
        // Bits 25 to 31 select one of 128 phases, so adding 2^24, half a phase, rounds to the
        // nearest one. For j = 1 the position 0.91875 is phase 117.6, and the sum gives idx 0 and
        // row 118. A fraction just under 1 carries into idx and uses row 0.
        const std::uint64_t r = std::uint64_t(j) * inc + (std::uint64_t(1) << 24);
        const auto idx = std::int64_t(r >> 32);
        const float* row = table + ((r >> 25) & 127) * 8;
        float acc = 0;
        for (int k = 0; k < 8; ++k) {
            // The taps cover idx - 3 to idx + 4. Those outside the source are skipped, which
            // equals padding with zeros: at j = 0 the first three taps add nothing.
            const std::int64_t i = idx + k - 3;
            if (i >= 0 && i < n) acc = std::fmaf(row[k], src[i], acc);
        }
        dst[j] = acc;
    }
}

void BM_Resample44To48TenSeconds(benchmark::State& state) {
    std::vector<float> src(441000), dst(480000);
    for (std::size_t i = 0; i < src.size(); ++i) src[i] = float(std::sin(double(i) * 0.05));
    // A flat table is enough here because only the time of the loop is used, and its work does not
    // depend on the coefficients. The output is not compared with the kernel's.
    const std::vector<float> table(128 * 8, 0.125f);
    const double scalarTime = velk::bench::bestSeconds([&] {
        scalarFilter(src.data(), 441000, table.data(), dst.data(), 480000, 44100.0 / 48000.0);
        benchmark::DoNotOptimize(dst.data());
    }, 5);
    timedAgainst(state, scalarTime, "timeVsScalar", [&] {
        csimd_resample_sinc_f32(src.data(), 441000, dst.data(), 480000, 44100, 48000);
        benchmark::DoNotOptimize(dst.data());
    });
    // Multiplying the ratio by the scalar time gives back the kernel's seconds, and 441000 samples
    // at 44100 Hz are 10 s of sound. It reads the counter that timedAgainst sets, so it has to
    // follow that call.
    state.counters["realtimeX"] = 10.0 / (state.counters["timeVsScalar"] * scalarTime);
}
BENCHMARK(BM_Resample44To48TenSeconds);

// 10 s of 44.1 kHz 16-bit stereo: open through the worker's buffer,
// convert to mono into its scratch, resample to 48 kHz into reused scratch.
void BM_WavFastRoadTenSeconds(benchmark::State& state) {
    const auto path = velk::bench::runFolder() / "fast-road-ten-seconds.wav";
    {
        const auto frames = randomBytes(441000 * 4);
        // The enclosing block destroys the stream, which flushes and closes the file before
        // anything reads it.
        std::ofstream f(path, std::ios::binary);
        auto le32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
        auto le16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
        f.write("RIFF", 4);
        // The RIFF size leaves out its own first 8 bytes: 4 for WAVE, 24 for the fmt chunk and 8
        // for the data header make 36, plus the frames.
        le32(std::uint32_t(36 + frames.size()));
        f.write("WAVEfmt ", 8);
        le32(16);
        le16(1), le16(2), le32(44100), le32(44100 * 4), le16(4), le16(16);
        f.write("data", 4);
        le32(std::uint32_t(frames.size()));
        f.write(reinterpret_cast<const char*>(frames.data()), std::streamsize(frames.size()));
    }
    // 2 MiB is more than the 1,764,044 bytes of the file, so a single pread can take it whole.
    std::vector<std::uint8_t> raw(2 * 1024 * 1024);
    const double readTime = velk::bench::bestSeconds([&] {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        benchmark::DoNotOptimize(::pread(fd, raw.data(), raw.size(), 0));
        ::close(fd);
    }, 15);
    // Both buffers live outside the lambda, so their memory is reused from one call to the next.
    velk::WavReadBuffer buffer;
    std::vector<float> resampled(480000);
    std::uint64_t allocations = 0;
    bool failed = false;
    auto road = [&] {
        const auto before = velk::bench::allocationCount();
        const auto wav = velk::MappedWav::open(path, &buffer);
        if (!wav) {
            failed = true;
            return;
        }
        float* mono = buffer.monoScratch(wav->totalFrames);
        // `failed` is only ever set, never cleared, so one refusal in any call is still seen after
        // the timing loop.
        failed |= !wav->decodePCM(wav->dataOffset, wav->totalFrames, mono);
        // The count stops before the resampler and is overwritten by each call, so the counter
        // shows the last call's open and decode, not a total.
        allocations = velk::bench::allocationCount() - before;
        csimd_resample_sinc_f32(mono, wav->totalFrames, resampled.data(), 480000, wav->sampleRate, 48000);
        benchmark::DoNotOptimize(resampled.data());
    };
    road();  // the buffers grow once
    timedAgainst(state, readTime, "timeVsRawRead", road);
    state.counters["allocationsPerFile"] = double(allocations);
    std::filesystem::remove(path);
    if (failed) state.SkipWithError("the fast road refused the file");
}
BENCHMARK(BM_WavFastRoadTenSeconds);

}  // namespace
