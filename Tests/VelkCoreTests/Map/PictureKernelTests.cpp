/*
 * Checks three csimd kernels, a cubic resampler, a band peak finder and a byte transpose, against
 * plain scalar loops written here. Each test builds its input, works out the expected output one
 * element at a time, calls the kernel and compares. Float results from random input are compared
 * by bits, so the reference has to round exactly as the kernel does.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "csimd.h"

namespace {

// Comparing bytes is stricter than == on floats: 0.0 and -0.0 count as different, while two NaNs
// with the same bits count as equal.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Written from the kernel's definition: the position clamped to [-2, count]
// (not a number reads 0), the taps clamped to the source, fused in this order.
float refCubic(const std::vector<float>& s, double t) {
    if (std::isnan(t)) t = 0;
    t = std::clamp(t, -2.0, double(s.size()));
    // Truncation goes towards zero, so a position between -2 and 0 gives a fraction that is zero
    // or negative. At t = -0.7, a is 0 and f is -0.7; floor would give a = -1 and f = 0.3, and in
    // general another value.
    const auto a = std::int64_t(std::trunc(t));
    const float f = float(t - std::trunc(t));
    const auto last = std::int64_t(s.size()) - 1;
    const auto at = [&](std::int64_t i) { return s[size_t(std::clamp<std::int64_t>(i, 0, last))]; };
    const float b = at(a - 1), c = at(a), d = at(a + 1), e = at(a + 2);
    // std::fma rounds once where a separate multiply and add round twice, so splitting or
    // regrouping these steps can change the last bit and fail sameBits. When f is 0 the result is
    // exactly c, the sample at that position.
    const float x = std::fma(3.0f, c - d, e) - b;
    const float y = std::fma(x, f, 2.0f * b - 5.0f * c + 4.0f * d - e);
    const float z = std::fma(y, f, d - b);
    return std::fma(z, 0.5f * f, c);
}

TEST(PictureKernels, ResamplerClampsPositionsOutsideTheSourceAndReadsNotANumberAsZero) {
    std::mt19937 random(7);
    std::normal_distribution<float> noise;
    std::vector<float> source(37);
    for (float& v : source) v = noise(random);
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // At i = 0 an infinite ratio gives infinity times 0, which is not a number, so output 0 reads
    // position 0 there too.
    for (const double ratio : {-0.7, -1e300, 1e300, 3.3, inf, -inf, nan}) {
        std::vector<float> out(9, 99.0f), expected(9);
        csimd_resample_cubic_f32(source.data(), std::int64_t(source.size()), out.data(), 9, ratio);
        for (std::int64_t i = 0; i < 9; ++i) expected[size_t(i)] = refCubic(source, ratio * double(i));
        EXPECT_TRUE(sameBits(out, expected)) << ratio;
    }
    // Far before the start reads the first sample, far past the end the last.
    std::vector<float> out(2);
    csimd_resample_cubic_f32(source.data(), 37, out.data(), 2, -1e300);
    EXPECT_EQ(out[1], source.front());
    csimd_resample_cubic_f32(source.data(), 37, out.data(), 2, inf);
    EXPECT_EQ(out[1], source.back());
    csimd_resample_cubic_f32(source.data(), 37, out.data(), 2, nan);
    EXPECT_EQ(out[1], source.front());
}

TEST(PictureKernels, BandPeaksMatchTheReference) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    std::uniform_int_distribution<int> at(0, 199);
    std::vector<float> values(200);
    for (float& v : values) v = value(random);
    std::vector<std::int32_t> starts, ends;
    for (int band = 0; band < 64; ++band) {
        const int a = at(random), b = at(random);
        starts.push_back(a);
        // b + 1 is at most 200, the size of values, so no band reads past the end. An empty band
        // still has a peak, the value at its start.
        ends.push_back(band % 7 == 0 ? a : b + 1);  // some bands end at or before their start
    }
    starts.push_back(3);
    ends.push_back(4);
    const auto bands = std::int64_t(starts.size());
    std::vector<float> peaks(static_cast<size_t>(bands)), expected(static_cast<size_t>(bands));
    float most = 0;
    for (size_t i = 0; i < starts.size(); ++i) {
        float peak = values[size_t(starts[i])];
        for (int k = starts[i] + 1; k < ends[i]; ++k) peak = std::max(peak, values[size_t(k)]);
        expected[i] = peak;
        if (peak > most) most = peak;
    }
    EXPECT_EQ(csimd_band_peaks_f32(values.data(), starts.data(), ends.data(), bands, peaks.data()), most);
    EXPECT_TRUE(sameBits(peaks, expected));
    EXPECT_EQ(peaks.back(), values[3]);

    // All negative: each band keeps its own peak, the maximum stays 0.
    const std::vector<float> negative = {-3, -1, -2, -5};
    const std::vector<std::int32_t> s = {0, 2}, e = {2, 4};
    std::vector<float> out(2);
    EXPECT_EQ(csimd_band_peaks_f32(negative.data(), s.data(), e.data(), 2, out.data()), 0.0f);
    EXPECT_EQ(out, (std::vector<float>{-1, -2}));
    EXPECT_EQ(csimd_band_peaks_f32(negative.data(), s.data(), e.data(), 0, out.data()), 0.0f);
}

TEST(PictureKernels, TransposeWritesEachColumnAsADestinationRow) {
    struct Case {
        std::int64_t rows, columns, stride, offset;
    };
    for (const Case c : {Case{1, 5, 3, 2}, Case{5, 1, 9, 1}, Case{70, 45, 80, 7}, Case{33, 65, 33, 0}}) {
        std::vector<std::uint8_t> source(size_t(c.rows * c.columns));
        for (size_t i = 0; i < source.size(); ++i) source[i] = std::uint8_t(i * 31 + 7);
        // Leaves spare bytes after the last row, and a stride above the row length leaves gaps
        // between rows; the 0xAA fill shows a stray write there. In the first case the source
        // bytes 7, 38, 69, 100 and 131 land at 2, 5, 8, 11 and 14.
        const auto size = size_t(c.offset + c.columns * c.stride + c.rows);
        std::vector<std::uint8_t> out(size, 0xAA), expected(size, 0xAA);
        for (std::int64_t i = 0; i < c.columns; ++i)
            for (std::int64_t j = 0; j < c.rows; ++j)
                expected[size_t(c.offset + i * c.stride + j)] = source[size_t(i + j * c.columns)];
        csimd_transpose_u8(source.data(), c.rows, c.columns, c.stride, c.offset, out.data());
        EXPECT_EQ(out, expected) << c.rows << "x" << c.columns;
    }
    std::vector<std::uint8_t> untouched(4, 1);
    const std::uint8_t one = 9;
    csimd_transpose_u8(&one, 0, 1, 1, 0, untouched.data());
    csimd_transpose_u8(&one, 1, 0, 1, 0, untouched.data());
    EXPECT_EQ(untouched, std::vector<std::uint8_t>(4, 1));
}

}  // namespace
