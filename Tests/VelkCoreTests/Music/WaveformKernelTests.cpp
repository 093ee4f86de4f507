/*
 * Checks the SIMD peak, column, raster, filter and resampling kernels of csimd.h. For most of them
 * a scalar reference defined here computes the expected output from the same generated input, and
 * sameBits compares the two by bit pattern, so a zero of the wrong sign or a differently rounded
 * last bit is a mismatch. The rasterizer is held to pixel values worked out by hand instead. Peaks
 * are stored as pairs, the lowest value of bin k at 2k and the highest at 2k + 1. Chunked tests
 * pass the same peaks or filter state from one kernel call to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "csimd.h"

namespace {

// ---- scalar references, written from the kernels' definitions

float refMin(float m, float x) { return (x < m || (x == m && std::signbit(x))) ? x : m; }
// A tie between zeros goes to +0 here and to -0 in refMin, so the result doesn't depend on the
// order of the samples. Comparisons with a NaN x are false, which leaves m as it was; that holds
// only while m itself starts as a number.
float refMax(float m, float x) { return (x > m || (x == m && !std::signbit(x))) ? x : m; }

// Rounds up for a non-negative a and a positive b: ceilDiv(30, 20) is 49 / 20 = 2.
std::int64_t ceilDiv(std::int64_t a, std::int64_t b) { return (a + b - 1) / b; }

// Folds frames start ..< start + count into peaks, which the caller zeroes before the first chunk.
// Frame f belongs to bin floor(f * bins / total), hence the rounded-up bounds. With 10 frames in
// 20 bins, bin 2 runs from ceil(20 / 20) = 1 to ceil(30 / 20) = 2 and holds frame 1, while bin 3
// runs from 2 to 2 and stays empty.
void refPeaksChunk(const std::vector<std::vector<float>>& file, std::int64_t start, std::int64_t count,
                   std::int64_t bins, std::vector<float>& peaks) {
    const auto total = std::int64_t(file[0].size());
    for (std::int64_t k = 0; k < bins; ++k) {
        // Bin bounds are frames of the whole file. Clamping them to the chunk gives lo >= hi for a
        // bin the chunk doesn't reach, and its pair is left alone.
        const std::int64_t lo = std::max(ceilDiv(k * total, bins), start);
        const std::int64_t hi = std::min(ceilDiv((k + 1) * total, bins), start + count);
        for (std::int64_t f = lo; f < hi; ++f)
            for (const auto& channel : file) {
                peaks[size_t(2 * k)] = refMin(peaks[size_t(2 * k)], channel[size_t(f)]);
                peaks[size_t(2 * k + 1)] = refMax(peaks[size_t(2 * k + 1)], channel[size_t(f)]);
            }
    }
}

// Unlike refPeaksChunk, this rounds the bounds down and gives each bin at least one frame, so a
// short buffer repeats frames instead of leaving gaps.
std::vector<float> refPeaksBuffer(const std::vector<std::vector<float>>& buffer, std::int64_t bins) {
    const auto frames = std::int64_t(buffer[0].size());
    std::vector<float> peaks(size_t(2 * bins), 0.0f);
    for (std::int64_t k = 0; k < bins; ++k) {
        const std::int64_t lo = k * frames / bins;
        // The lo + 1 matters when bins outnumber frames. With 3001 frames in 5000 bins, bin 0
        // would end at 3001 / 5000 = 0 and be empty; it takes frame 0 instead, which bin 1 takes
        // as well.
        const std::int64_t hi = std::min(std::max(lo + 1, (k + 1) * frames / bins), frames);
        for (std::int64_t f = lo; f < hi; ++f)
            for (const auto& channel : buffer) {
                peaks[size_t(2 * k)] = refMin(peaks[size_t(2 * k)], channel[size_t(f)]);
                peaks[size_t(2 * k + 1)] = refMax(peaks[size_t(2 * k + 1)], channel[size_t(f)]);
            }
    }
    return peaks;
}

// Reduces the peak pairs to one pair per column for the time span that begins at start and lasts
// length, where duration is the time covered by the whole array. Neighbouring columns may share a
// pair: 4000 pairs over 10 seconds in 7 columns put pairs 0 to 571 in column 0, and column 1
// begins at 571 again.
std::vector<float> refColumns(const std::vector<float>& peaks, std::int64_t columns, double start, double length,
                              double duration) {
    const auto p = std::int64_t(peaks.size() / 2);
    std::vector<float> out(size_t(2 * columns), 0.0f);
    for (std::int64_t i = 0; i < columns; ++i) {
        auto e = std::int64_t(std::floor(double(p) / duration * (start + length * double(i) / double(columns))));
        // A column that begins past the end falls back to the last pair, so e is a valid index
        // from here on.
        e = std::clamp<std::int64_t>(e, 0, p - 1);
        const auto f =
            std::int64_t(std::ceil(double(p) / duration * (start + length * double(i + 1) / double(columns))));
        // f is the exclusive end and l the last pair included. When f doesn't exceed e the column
        // still shows pair e, and an end beyond the array stops at p - 1.
        const std::int64_t l = f <= e ? e : (f > p ? p - 1 : f - 1);
        float mn = FLT_MAX, mx = -FLT_MAX;
        // A lone pair is copied with its bits unchanged; longer runs are folded from the finite
        // float extremes.
        if (e == l) {
            mn = peaks[size_t(2 * e)];
            mx = peaks[size_t(2 * e + 1)];
        } else {
            for (std::int64_t b = e; b <= l; ++b) {
                mn = refMin(mn, peaks[size_t(2 * b)]);
                mx = refMax(mx, peaks[size_t(2 * b + 1)]);
            }
        }
        out[size_t(2 * i)] = mn;
        out[size_t(2 * i + 1)] = mx;
    }
    return out;
}

// Cascade of second-order sections in transposed direct form II, filtering x in place. A section
// has five coefficients, b0, b1, b2, a1 and a2 with a0 already divided out, and two state values.
// The state stays in st, so a signal can continue in a later call.
void refBiquad(std::vector<float>& x, const std::vector<double>& co, std::vector<double>& st) {
    const auto sections = co.size() / 5;
    for (float& sample : x) {
        double v = sample;
        for (size_t s = 0; s < sections; ++s) {
            const double* c = &co[5 * s];
            const double y = std::fma(c[0], v, st[2 * s]);
            // Reads the old second state value, so it must run before the next line replaces it.
            // The nesting of the fma calls fixes where rounding happens, which the bitwise
            // comparison depends on.
            st[2 * s] = std::fma(c[1], v, std::fma(-c[3], y, st[2 * s + 1]));
            st[2 * s + 1] = std::fma(c[2], v, -c[4] * y);
            v = y;
        }
        // The sections hand each other doubles; rounding to float happens once, after the last
        // one.
        sample = float(v);
    }
}

// Catmull-Rom interpolation between samples a and a + 1, evaluated with Horner's scheme. At a
// whole position f is 0 and the result is sample a.
float refCubic(const std::vector<float>& s, double position) {
    const auto last = std::int64_t(s.size()) - 1;
    const auto a = std::int64_t(std::trunc(position));
    const auto f = float(position - std::trunc(position));
    // Neighbours outside the source repeat its first or last sample. Once a is past the end, the
    // four inputs are equal, the polynomial vanishes and the last sample comes back.
    auto at = [&](std::int64_t i) { return s[size_t(std::clamp<std::int64_t>(i, 0, last))]; };
    const float b = at(a - 1), c = at(a), d = at(a + 1), e = at(a + 2);
    const float x = std::fma(3.0f, c - d, e) - b;
    const float y = std::fma(x, f, 2.0f * b - 5.0f * c + 4.0f * d - e);
    const float z = std::fma(y, f, d - b);
    return std::fma(z, 0.5f * f, c);
}

::testing::AssertionResult sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    // Sizes are compared first because the loop indexes both vectors by the length of a.
    if (a.size() != b.size()) return ::testing::AssertionFailure() << "sizes " << a.size() << " and " << b.size();
    for (size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint32_t>(a[i]) != std::bit_cast<std::uint32_t>(b[i]))
            return ::testing::AssertionFailure() << "element " << i << ": " << a[i] << " vs " << b[i];
    return ::testing::AssertionSuccess();
}

// Noise with NaNs, signed zeros and infinities sprinkled in.
std::vector<float> awkwardNoise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i) {
        // Four of the 23 outcomes are special values, roughly one sample in six. The infinity case
        // draws a second number for its sign.
        switch (rng() % 23) {
            case 0: x[i] = std::numeric_limits<float>::quiet_NaN(); break;
            case 1: x[i] = -0.0f; break;
            case 2: x[i] = 0.0f; break;
            case 3: x[i] = (rng() & 1) ? INFINITY : -INFINITY; break;
            default: x[i] = u(rng);
        }
    }
    return x;
}

float kernelUniform(std::mt19937& rng) { return std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng); }

// Borrows the channels' storage, so the vectors must outlive the result and not be resized. The
// offset moves each pointer to a chunk's first frame.
std::vector<const float*> pointers(const std::vector<std::vector<float>>& channels, std::int64_t offset = 0) {
    std::vector<const float*> out;
    for (const auto& c : channels) out.push_back(c.data() + offset);
    return out;
}

}  // namespace

// Cuts fall inside bins on purpose: with 64 bins, bin 11 holds frames 860 ..< 939 and is split by
// the cuts at 900 and 901, so three calls have to fold into the same pair. With 6000 bins there
// are more bins than frames and some stay at zero.
TEST(WaveformKernels, FileChunksMatchTheReferenceInAnyOrder) {
    const std::vector<std::vector<float>> file = {awkwardNoise(5003, 1), awkwardNoise(5003, 2)};
    for (const std::int64_t bins : {1, 7, 64, 1000, 6000}) {
        std::vector<float> expected(size_t(2 * bins), 0.0f);
        refPeaksChunk(file, 0, 5003, bins, expected);
        // Chunks of uneven sizes folded back to front.
        const std::vector<std::int64_t> cuts = {0, 1, 17, 900, 901, 4096, 5003};
        std::vector<float> peaks(size_t(2 * bins), 0.0f);
        for (size_t c = cuts.size() - 1; c > 0; --c) {
            // The kernel gets pointers to the chunk's own first frame, together with that frame's
            // index in the file so it can find the bins.
            const auto ptrs = pointers(file, cuts[c - 1]);
            csimd_peaks_chunk_f32(ptrs.data(), 2, cuts[c - 1], cuts[c] - cuts[c - 1], 5003, bins, peaks.data());
        }
        EXPECT_TRUE(sameBits(peaks, expected)) << bins << " bins";
    }
}

TEST(WaveformKernels, PeaksKeepTheZeroStartIgnoreNaNsAndLeaveEmptyBins) {
    // Ten positive frames in twenty bins: every other bin gets no frame.
    std::vector<std::vector<float>> file = {{0.1f, 0.2f, 0.3f, NAN, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f}};
    std::vector<float> peaks(40, 0.0f);
    const auto ptrs = pointers(file);
    csimd_peaks_chunk_f32(ptrs.data(), 1, 0, 10, 10, 20, peaks.data());
    for (int k = 0; k < 20; ++k) {
        // The samples are positive, yet the lowest value stays 0, because the zero the pair starts
        // with takes part in the fold.
        EXPECT_EQ(peaks[size_t(2 * k)], 0.0f) << k;
        if (k % 2 == 1) {
            EXPECT_EQ(peaks[size_t(2 * k + 1)], 0.0f) << k;
        }
    }
    EXPECT_EQ(peaks[1], 0.1f);
    EXPECT_EQ(peaks[13], 0.0f);  // the NaN frame's bin
    // Index 37 is the highest value of bin 18, which holds the last frame, 9.
    EXPECT_EQ(peaks[38 + 1 - 2], 1.0f);

    // Stereo: one bin holds the extremes of both channels.
    std::vector<std::vector<float>> stereo = {{0.2f, -0.1f}, {-0.7f, 0.4f}};
    std::vector<float> one(2, 0.0f);
    const auto sp = pointers(stereo);
    csimd_peaks_chunk_f32(sp.data(), 2, 0, 2, 2, 1, one.data());
    EXPECT_EQ(one, (std::vector<float>{-0.7f, 0.4f}));
}

// Bins long enough for the kernels' whole-run folds (32 samples or more),
// whose inputs the sprinkled noise above never reaches without a NaN.
TEST(WaveformKernels, LongBinsMatchTheReferenceWhateverTheirSigns) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        float (*sample)(std::mt19937&, size_t);
        std::vector<size_t> nanAt;  // frames of channel 0 set to NaN
    };
    // The one-sided cases show whether the zero start survives: for negative input the highest
    // value must remain +0, also when the samples are -0. The NaN frames sit on bin boundaries for
    // 64 bins, where bin 0 is frames 0 ..< 65: frame 64 ends it, 65 begins bin 1 and 4098 is the
    // last of the file.
    const Case cases[] = {
        {"mixed signs", [](std::mt19937& r, size_t) { return kernelUniform(r); }, {}},
        {"all negative", [](std::mt19937& r, size_t) { return -std::fabs(kernelUniform(r)) - 0.001f; }, {}},
        {"all positive", [](std::mt19937& r, size_t) { return std::fabs(kernelUniform(r)) + 0.001f; }, {}},
        {"signed zeros", [](std::mt19937&, size_t i) { return i % 3 ? 0.0f : -0.0f; }, {}},
        {"negative zeros", [](std::mt19937&, size_t) { return -0.0f; }, {}},
        {"negative values and zeros", [](std::mt19937& r, size_t i) { return i % 5 ? -0.0f : -std::fabs(kernelUniform(r)); }, {}},
        {"infinities", [](std::mt19937& r, size_t i) { return i % 97 == 0 ? (i % 2 ? INFINITY : -INFINITY) : kernelUniform(r); }, {}},
        {"NaNs at bin edges", [](std::mt19937& r, size_t) { return kernelUniform(r); }, {0, 64, 65, 4098}},
        {"NaN amid negatives", [](std::mt19937& r, size_t) { return -std::fabs(kernelUniform(r)); }, {1000}},
    };
    for (const auto& c : cases) {
        for (const int channels : {1, 2}) {
            // Reseeding for each case and channel count keeps the input independent of the cases
            // that ran before.
            std::mt19937 rng(7);
            std::vector<std::vector<float>> file(size_t(channels), std::vector<float>(4099));
            for (auto& channel : file)
                for (size_t i = 0; i < channel.size(); ++i) channel[i] = c.sample(rng, i);
            // Odd frames get a NaN with the opposite sign, so neither sign may leak into the
            // peaks.
            for (const size_t at : c.nanAt) file[0][at] = (at % 2) ? -nan : nan;
            const auto ptrs = pointers(file);
            for (const std::int64_t bins : {1, 3, 64}) {
                std::vector<float> expected(size_t(2 * bins), 0.0f);
                refPeaksChunk(file, 0, 4099, bins, expected);
                std::vector<float> peaks(size_t(2 * bins), 0.0f);
                // With 64 bins, frame 1031 lies inside bin 16, frames 1025 ..< 1089, so that bin
                // is finished by the second call.
                for (const auto& [from, to] : {std::pair<std::int64_t, std::int64_t>{0, 1031}, {1031, 4099}}) {
                    const auto at = pointers(file, from);
                    csimd_peaks_chunk_f32(at.data(), channels, from, to - from, 4099, bins, peaks.data());
                }
                EXPECT_TRUE(sameBits(peaks, expected)) << c.name << ", " << channels << " channels, " << bins << " bins";
                // The buffer kernel must overwrite its output. If it folded into what is there,
                // the 42 would survive as a highest value.
                std::vector<float> whole(size_t(2 * bins), 42.0f);
                csimd_peaks_buffer_f32(ptrs.data(), channels, 4099, bins, 0, bins, whole.data());
                EXPECT_TRUE(sameBits(whole, refPeaksBuffer(file, bins)))
                    << c.name << ", " << channels << " channels, " << bins << " bins (buffer)";
            }
        }
    }
}

TEST(WaveformKernels, BufferPeaksMatchTheReference) {
    const std::vector<std::vector<float>> buffer = {awkwardNoise(3001, 3), awkwardNoise(3001, 4),
                                                    awkwardNoise(3001, 5)};
    const auto ptrs = pointers(buffer);
    for (const std::int64_t bins : {1, 3, 100, 3001, 5000}) {
        const auto expected = refPeaksBuffer(buffer, bins);
        // Two workers' disjoint ranges make the whole array.
        std::vector<float> peaks(size_t(2 * bins), 42.0f);
        // The bin range is bins / 3 ..< bins, written before the lower one. For a single bin the
        // lower range is empty, and that call must write nothing.
        csimd_peaks_buffer_f32(ptrs.data(), 3, 3001, bins, bins / 3, bins, peaks.data());
        csimd_peaks_buffer_f32(ptrs.data(), 3, 3001, bins, 0, bins / 3, peaks.data());
        EXPECT_TRUE(sameBits(peaks, expected)) << bins << " bins";
    }
}

TEST(WaveformKernels, ColumnsMatchTheReference) {
    std::vector<float> peaks = refPeaksBuffer({awkwardNoise(20000, 6)}, 4000);
    struct Case {
        std::int64_t columns;
        double start, length, duration;
    };
    // Besides ordinary zooms, 9 to 14 seconds runs past the 10 second end, where columns repeat
    // the last pair, and 0.001 seconds covers 0.4 of a pair, so its 500 columns show pair 0.
    const Case cases[] = {{800, 0, 10, 10}, {100, 2.5, 1, 10}, {3000, 9, 5, 10}, {7, 0, 10, 10}, {500, 0, 0.001, 10}};
    for (const auto& c : cases) {
        std::vector<float> out(size_t(2 * c.columns), 7.0f);
        csimd_columns_f32(peaks.data(), 4000, c.columns, out.data(), c.start, c.length, c.duration);
        EXPECT_TRUE(sameBits(out, refColumns(peaks, c.columns, c.start, c.length, c.duration)))
            << c.columns << " columns from " << c.start;
    }
    // A span of zero length must leave the output as it was.
    std::vector<float> untouched(4, 7.0f);
    csimd_columns_f32(peaks.data(), 4000, 2, untouched.data(), 0, 0, 10);
    EXPECT_EQ(untouched, std::vector<float>(4, 7.0f));
}

TEST(WaveformKernels, RasterizedPixelsFollowCoverage) {
    const std::vector<float> top = {0.5f, 2.0f, 1.25f, 3.0f};
    const std::vector<float> bottom = {3.5f, 2.0f, 1.75f, 1.0f};
    // Two bytes a pixel, filled with 9 so that a pixel the kernel skips can't pass for a cleared
    // one.
    std::vector<std::uint8_t> pixels(4 * 5 * 2, 9);
    // The last two arguments are the smallest top and the largest bottom of the columns above.
    csimd_rasterize_waveform_la8(top.data(), bottom.data(), 4, 5, pixels.data(), 0.5f, 3.5f);
    auto at = [&](int row, int x) {
        EXPECT_EQ(pixels[size_t((row * 4 + x) * 2)], pixels[size_t((row * 4 + x) * 2 + 1)]);
        return int(pixels[size_t((row * 4 + x) * 2)]);
    };
    // Column 0 spans 0.5 ..< 3.5: half rows at both ends (127.5 rounds to even 128).
    EXPECT_EQ(at(0, 0), 128);
    EXPECT_EQ(at(1, 0), 255);
    EXPECT_EQ(at(3, 0), 128);
    EXPECT_EQ(at(4, 0), 0);  // below the largest bottom: cleared
    EXPECT_EQ(at(2, 1), 0);  // an empty span
    // The span 1.25 ..< 1.75 lies within row 1 and covers half of it.
    EXPECT_EQ(at(1, 2), 128);
    EXPECT_EQ(at(1, 3), 0);  // bottom above top covers nothing
    EXPECT_EQ(at(2, 3), 0);
}

TEST(WaveformKernels, BiquadMatchesTheReferenceInChunksAndOnEveryPath) {
    // Stable low-pass sections, different per section.
    std::vector<double> co;
    for (int s = 0; s < 5; ++s) {
        const double w = 0.1 + 0.15 * s, alpha = std::sin(w) / 1.41421356, a0 = 1 + alpha;
        const double b0 = (1 - std::cos(w)) / 2 / a0;
        // Stored in the order refBiquad reads them, divided by a0. The second value is twice b0.
        co.insert(co.end(), {b0, (1 - std::cos(w)) / a0, b0, -2 * std::cos(w) / a0, (1 - alpha) / a0});
    }
    for (const int sections : {1, 2, 3, 4, 5}) {
        // Channels run in groups of eight (where the machine has the width),
        // then four, then two, then one.
        for (const int channels : {1, 2, 3, 4, 5, 7, 8, 9, 12, 16}) {
            const std::vector<double> coefficients(co.begin(), co.begin() + 5 * sections);
            std::vector<std::vector<float>> expected, chunked;
            for (int c = 0; c < channels; ++c) {
                auto x = awkwardNoise(2000, unsigned(10 + c));
                // A NaN or infinity would stay in the recursive state and spoil the samples after
                // it, so finite values replace them.
                for (float& v : x) if (!std::isfinite(v)) v = 0.25f;
                std::vector<double> st(size_t(2 * sections), 0.0);
                // The copy has to be taken before refBiquad filters x in place.
                chunked.push_back(x);
                refBiquad(x, coefficients, st);
                expected.push_back(x);
            }
            std::vector<double> state(size_t(2 * sections * channels), 0.0);
            std::vector<float*> ptrs;
            for (auto& c : chunked) ptrs.push_back(c.data());
            csimd_biquad_f32(ptrs.data(), channels, 700, coefficients.data(), sections, state.data());
            // The second call continues at frame 700 with the same state, and must give the same
            // bits as one pass over 2000 frames.
            for (auto& p : ptrs) p += 700;
            csimd_biquad_f32(ptrs.data(), channels, 1300, coefficients.data(), sections, state.data());
            for (int c = 0; c < channels; ++c)
                EXPECT_TRUE(sameBits(chunked[size_t(c)], expected[size_t(c)]))
                    << sections << " sections, channel " << c << " of " << channels;
        }
    }
}

TEST(WaveformKernels, CubicResamplingMatchesTheReference) {
    const auto source = [] {
        auto x = awkwardNoise(1001, 20);
        // Non-finite samples are replaced because one would reach the neighbouring outputs through
        // the four-point formula.
        for (float& v : x) if (!std::isfinite(v)) v = -0.5f;
        return x;
    }();
    for (const double ratio : {1.0, 0.5, 2.0, 1.0 / 3.0, 1.4983070768766815}) {
        const auto n = std::int64_t(1001 / ratio) + 5;  // a few positions past the end
        std::vector<float> out(static_cast<size_t>(n));
        csimd_resample_cubic_f32(source.data(), 1001, out.data(), n, ratio);
        std::vector<float> expected(static_cast<size_t>(n));
        // Positions are i times the ratio, not a running sum, whose rounding errors would build up
        // and change bits.
        for (std::int64_t i = 0; i < n; ++i) expected[size_t(i)] = refCubic(source, ratio * double(i));
        EXPECT_TRUE(sameBits(out, expected)) << ratio;
    }
    // Ratio 1 reproduces the source; ratio 0.5 keeps it at even outputs.
    std::vector<float> same(1001), half(2002);
    csimd_resample_cubic_f32(source.data(), 1001, same.data(), 1001, 1.0);
    csimd_resample_cubic_f32(source.data(), 1001, half.data(), 2002, 0.5);
    for (size_t i = 0; i < 1001; ++i) {
        // Compared by value, as adding a zero product to -0 can give +0, which sameBits would
        // reject.
        ASSERT_EQ(same[i], source[i]) << i;  // -0 may come back as +0
        ASSERT_EQ(half[2 * i], source[i]) << i;
    }
    // Past the end: the last sample.
    const std::vector<float> ramp = {0.0f, 0.25f, 0.5f};
    std::vector<float> tail(6, 9.0f);
    csimd_resample_cubic_f32(ramp.data(), 3, tail.data(), 6, 0.75);
    // Output 5 is at 5 * 0.75 = 3.75, so its neighbours 2 to 5 clamp to index 2.
    EXPECT_EQ(tail[5], 0.5f);
}
