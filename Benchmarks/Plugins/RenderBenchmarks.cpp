// The waveform kernels beside plain scalar loops over the same data, the sound
// edit renderer beside a copy of its buffer, and a 10-minute FLAC 24 export
// beside libsndfile reading and writing the same frames.

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Trim/EditRender.hpp"
#include "VelkCore/Features/Music/Trim/TrimExporter.hpp"
#include "csimd.h"

namespace {

namespace fs = std::filesystem;

// A linear congruential generator whose unsigned arithmetic wraps modulo 2^32. The same seed gives
// the same samples, so runs are comparable.
std::vector<float> noise(std::size_t n, unsigned seed) {
    std::vector<float> x(n);
    for (auto& v : x) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly. Dividing by 2^23 and subtracting 1 maps them to
        // [-1, 1): 12582912 becomes 1.5 - 1 = 0.5.
        v = float(seed >> 8) / 8388608.0f - 1.0f;
    }
    return x;
}

// The scalar loops the kernels replace.
float scalarMin(float m, float x) { return (x < m || (x == m && std::signbit(x))) ? x : m; }
// On a tie of zeros the maximum prefers +0 and scalarMin prefers -0, so the result does not depend
// on sample order. A NaN sample fails each comparison and leaves m as it was.
float scalarMax(float m, float x) { return (x > m || (x == m && !std::signbit(x))) ? x : m; }

// Merges all channels into one minimum and maximum per bin. The first channel sets the frame
// count, so the others must be at least as long.
void scalarPeaks(const std::vector<std::vector<float>>& channels, std::int64_t bins, float* peaks) {
    const auto frames = std::int64_t(channels[0].size());
    for (std::int64_t k = 0; k < bins; ++k) {
        // Multiplying before dividing spreads a remainder over the bins: 2,880,000 frames in 4,000
        // bins give 720 each, so bin 1 covers 720 up to but not including 1440. With fewer frames
        // than bins, lo + 1 still gives each bin one frame.
        const std::int64_t lo = k * frames / bins;
        const std::int64_t hi = std::min(std::max(lo + 1, (k + 1) * frames / bins), frames);
        // Starting at 0 means the range always includes silence: a bin holding only 0.2 to 0.6
        // gives 0 and 0.6.
        float mn = 0, mx = 0;
        for (const auto& c : channels)
            for (std::int64_t f = lo; f < hi; ++f) {
                mn = scalarMin(mn, c[std::size_t(f)]);
                mx = scalarMax(mx, c[std::size_t(f)]);
            }
        peaks[2 * k] = mn;
        peaks[2 * k + 1] = mx;
    }
}

void scalarColumns(const std::vector<float>& peaks, std::int64_t columns, float* out) {
    const auto p = std::int64_t(peaks.size() / 2);
    for (std::int64_t i = 0; i < columns; ++i) {
        // Here the last index is inclusive: 200,000 pairs in 2,000 columns give column 1 the pairs
        // 100 to 199. With more columns than pairs, max keeps l at e, so a pair is repeated
        // instead of a column being left empty.
        const std::int64_t e = i * p / columns, l = std::max(e, (i + 1) * p / columns - 1);
        // Unlike scalarPeaks this starts from the float limits, so 0 is not forced into the range
        // and the first ordinary pair replaces both.
        float mn = FLT_MAX, mx = -FLT_MAX;
        for (std::int64_t b = e; b <= l; ++b) {
            mn = scalarMin(mn, peaks[std::size_t(2 * b)]);
            mx = scalarMax(mx, peaks[std::size_t(2 * b + 1)]);
        }
        out[2 * i] = mn;
        out[2 * i + 1] = mx;
    }
}

// 60 s of stereo at 48 kHz into 4,000 bins.
void BM_PeaksBufferKernel(benchmark::State& state) {
    // 60 * 48,000 = 2,880,000 frames, with a different seed per channel so the two differ.
    const std::vector<std::vector<float>> channels = {noise(2'880'000, 1), noise(2'880'000, 2)};
    const float* pointers[] = {channels[0].data(), channels[1].data()};
    std::vector<float> peaks(8000);
    const double reference = velk::bench::bestSeconds([&] { scalarPeaks(channels, 4000, peaks.data()); }, 3);
    const double kernel = velk::bench::bestIterationSeconds(state, [&] {
        csimd_peaks_buffer_f32(pointers, 2, 2'880'000, 4000, 0, 4000, peaks.data());
        benchmark::DoNotOptimize(peaks.data());
    });
    state.counters["kernel_ms"] = kernel * 1000;
    state.counters["scalar_ms"] = reference * 1000;
    state.counters["speedup"] = reference / kernel;
}
BENCHMARK(BM_PeaksBufferKernel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// 200,000 peak pairs into 2,000 columns (a zoomed-out picture of a long file).
void BM_ColumnsKernel(benchmark::State& state) {
    // Raw noise stands for the pairs, so a "minimum" may exceed its "maximum". scalarColumns folds
    // the two halves separately and does not rely on their order.
    const auto peaks = noise(400'000, 3);
    std::vector<float> out(4000);
    const double reference = velk::bench::bestSeconds([&] { scalarColumns(peaks, 2000, out.data()); }, 5);
    const double kernel = velk::bench::bestIterationSeconds(state, [&] {
        csimd_columns_f32(peaks.data(), 200'000, 2000, out.data(), 0, 10, 10);
        benchmark::DoNotOptimize(out.data());
    });
    state.counters["kernel_us"] = kernel * 1e6;
    state.counters["scalar_us"] = reference * 1e6;
    state.counters["speedup"] = reference / kernel;
}
BENCHMARK(BM_ColumnsKernel)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(50);

// Four sections over 10 s of stereo, against the one-section-at-a-time loop.
void BM_BiquadKernel(benchmark::State& state) {
    auto left = noise(480'000, 4), right = noise(480'000, 5);
    const auto cascade = *velk::FilterCascade::make(48000, 100, 8000);
    // 4 sections * 2 values * 2 channels = 16. The scalar loop works on one channel at a time and
    // needs only the first 8.
    std::vector<double> st(16, 0.0);
    const double reference = velk::bench::bestSeconds(
        [&] {
            for (auto* x : {&left, &right}) {
                // Without this the right channel would start with the ringing of the left.
                std::fill(st.begin(), st.end(), 0.0);
                for (float& sample : *x) {
                    double v = sample;
                    for (int s = 0; s < 4; ++s) {
                        const double* c = &cascade.coefficients[std::size_t(5 * s)];
                        // Transposed direct form II with five coefficients per section: three for
                        // the input, then two for the feedback, subtracted here. The first state
                        // must be updated before the second, because it reads the second's old
                        // value.
                        const double y = std::fma(c[0], v, st[std::size_t(2 * s)]);
                        st[std::size_t(2 * s)] = std::fma(c[1], v, std::fma(-c[3], y, st[std::size_t(2 * s + 1)]));
                        st[std::size_t(2 * s + 1)] = std::fma(c[2], v, -c[4] * y);
                        // Each section feeds the next in double precision; rounding to float
                        // happens once, after the fourth.
                        v = y;
                    }
                    sample = float(v);
                }
            }
        },
        3);
    float* pointers[] = {left.data(), right.data()};
    const double kernel = velk::bench::bestIterationSeconds(state, [&] {
        // Each timed run starts from silence, like the scalar loop, and does not carry on from the
        // previous run's state.
        std::fill(st.begin(), st.end(), 0.0);
        csimd_biquad_f32(pointers, 2, 480'000, cascade.coefficients.data(), 4, st.data());
    });
    state.counters["kernel_ms"] = kernel * 1000;
    state.counters["scalar_ms"] = reference * 1000;
    state.counters["speedup"] = reference / kernel;
}
BENCHMARK(BM_BiquadKernel)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// EditRender.apply of 120 s of stereo at 48 kHz (speed, both filters, gain),
// beside copying the same buffer.
void BM_EditRenderApply(benchmark::State& state) {
    auto made = velk::AudioPCMBuffer::makeProcessing(48000, 2, 5'760'000);
    // Marks the whole capacity as filled, 120 * 48,000 = 5,760,000 frames.
    made->frameLength = made->frameCapacity;
    made->floats = noise(made->floats.size(), 6);
    for (auto& v : made->floats) v *= 0.5f;
    // Moved, not copied, into a shared const buffer, which is then the common source of the copy
    // and of every apply.
    const auto buffer = std::make_shared<const velk::AudioPCMBuffer>(std::move(*made));
    velk::SampleEdit edit;
    // All of the edit's stages get a value that does real work: 2 semitones is a ratio of about
    // 1.12 and -3 dB a factor of about 0.71.
    edit.speedSemitones = 2;
    edit.highPassHz = 80;
    edit.lowPassHz = 9000;
    edit.gainDB = -3;
    const double copy = velk::bench::bestSeconds(
        [&] { benchmark::DoNotOptimize(std::make_shared<velk::AudioPCMBuffer>(*buffer)); }, 3);
    const double apply = velk::bench::bestIterationSeconds(
        state, [&] { benchmark::DoNotOptimize(velk::EditRender::apply(buffer, edit)); });
    state.counters["apply_ms"] = apply * 1000;
    state.counters["copy_ms"] = copy * 1000;
    state.counters["ratio"] = apply / copy;
}
BENCHMARK(BM_EditRenderApply)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// A 10-minute stereo 16-bit WAV at 44.1 kHz.
fs::path tenMinutes() {
    const fs::path path = velk::bench::runFolder() / "ten-minutes.wav";
    // Written once per run folder; a file already there is used as it is, so a change to the
    // signal needs a new folder or name.
    if (fs::exists(path)) return path;
    SF_INFO info{};
    info.samplerate = 44100;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // One second of interleaved stereo, 88,200 values, written 600 times. sf_writef_float counts
    // frames, not values, hence 44100 in the call.
    const auto block = noise(2 * 44100, 7);
    for (int s = 0; s < 600; ++s) sf_writef_float(file, block.data(), 44100);
    sf_close(file);
    return path;
}

// Reading the frames and writing them as 24-bit FLAC with libsndfile alone.
void rawFlac24(const fs::path& from, const fs::path& to) {
    SF_INFO in{};
    SNDFILE* source = sf_open(from.c_str(), SFM_READ, &in);
    // sf_open has filled in by now. The whole file is held at once: 26,460,000 frames * 2 channels
    // * 4 bytes is about 212 MB.
    std::vector<float> frames(std::size_t(in.frames * in.channels));
    sf_readf_float(source, frames.data(), in.frames);
    sf_close(source);
    SF_INFO out{};
    out.samplerate = in.samplerate;
    out.channels = in.channels;
    out.format = SF_FORMAT_FLAC | SF_FORMAT_PCM_24;
    SNDFILE* target = sf_open(to.c_str(), SFM_WRITE, &out);
    sf_writef_float(target, frames.data(), in.frames);
    // Closing finishes the FLAC file, so that work is part of the measured time.
    sf_close(target);
}

void BM_TrimExportFlac24(benchmark::State& state) {
    const fs::path source = tenMinutes();
    const fs::path raw = velk::bench::runFolder() / "raw.flac";
    const fs::path ours = velk::bench::runFolder() / "ours.flac";
    velk::ExportFormat format;
    format.bitDepth = velk::ExportFormat::BitDepth::int24;
    format.container = velk::ExportContainer::flac;
    const double reference = velk::bench::bestSeconds([&] { rawFlac24(source, raw); }, 2);
    const double exported = velk::bench::bestIterationSeconds(state, [&] {
        // Removes the previous run's result, so each export creates its file anew.
        fs::remove(ours);
        velk::TrimExporter::write(source, std::nullopt, format, ours, std::nullopt, false);
    });
    state.counters["export_s"] = exported;
    state.counters["libsndfile_s"] = reference;
    state.counters["ratio"] = exported / reference;
}
BENCHMARK(BM_TrimExportFlac24)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

}  // namespace
