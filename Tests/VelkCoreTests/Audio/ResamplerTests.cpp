/*
 * Checks the sinc resampler, both through csimd_resample_sinc_f32 and through
 * velk::MappedWav::resample, against a slow scalar model built here. In the model, pathFor picks
 * taps, cutoff and step for a rate pair, table turns them into coefficients, and filter evaluates
 * each output. Comparisons with the model are by bits, so its order of operations and its rounding
 * to float matter as much as its formulas. Other tests measure the signal itself: gain, edges,
 * amplitude, aliasing and output length.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"
#include "csimd.h"

namespace {

// ---- scalar reference, straight from the filter's definition

double besselI0(double y) {
    // Sums ((y/2)^m / m!)^2 over m. term carries the unsquared factor from one round to the next,
    // so no factorial is formed. For y = 5, the largest value used here, the break comes at m =
    // 16.
    double sum = 1.0, term = 1.0;
    for (int m = 1; m <= 25; ++m) {
        term *= (y * 0.5) / m;
        const double add = term * term;
        sum += add;
        if (add < 1e-15 * sum) break;
    }
    return sum;
}

std::vector<float> table(int taps, double fc) {
    std::vector<float> t(static_cast<size_t>(128 * taps));
    const double pi = std::numbers::pi;
    for (int p = 0; p < 128; ++p) {
        std::vector<double> row(static_cast<size_t>(taps));
        double sum = 0;
        for (int k = 0; k < taps; ++k) {
            // Distance in source samples from the output's position to tap k. With 8 taps, k = 3
            // gives d = 0 at phase 0; at phase 64, taps 3 and 4 lie half a sample to either side.
            const double d = double(k - taps / 2 + 1) - double(p) / 128.0;
            const double x = d / double(taps / 2);
            // The Kaiser window is zero from |x| = 1 on, which also keeps the square root's
            // argument positive. The last tap at phase 0 meets that limit: k = 7 of 8 gives d = 4
            // and x = 1.
            const double w = std::fabs(x) < 1.0 ? besselI0(5.0 * std::sqrt(1.0 - x * x)) / besselI0(5.0) : 0.0;
            // At d = 0 the quotient would be 0 / 0, so the sinc's limit of 1 stands in.
            const double s = std::fabs(fc * d) < 1e-12 ? 1.0 : std::sin(pi * fc * d) / (pi * fc * d);
            row[size_t(k)] = w * fc * s;
            sum += row[size_t(k)];
        }
        // Dividing by the row's sum gives each phase unity gain for a constant input. Everything
        // stays in double until this one rounding to float.
        for (int k = 0; k < taps; ++k)
            t[size_t(p * taps + k)] = float(sum > 0 ? row[size_t(k)] / sum : row[size_t(k)]);
    }
    return t;
}

// Every output by the bounds-checked rule: 32.32 positions, rounded to the
// nearest of 128 phases, FMA in tap order from zero.
std::vector<float> filter(const std::vector<float>& src, int64_t outCount, const std::vector<float>& tab, int taps,
                          double step) {
    // The step is rounded once, and j * inc is then exact integer arithmetic, so no further
    // rounding error builds up along the output.
    const uint64_t inc = uint64_t(std::llround(step * 4294967296.0));
    std::vector<float> out(static_cast<size_t>(outCount));
    for (int64_t j = 0; j < outCount; ++j) {
        // One phase is 2^25 units, so adding 2^24 rounds to the nearest, and a carry moves on to
        // the next sample. Step 1.5 at j = 1 gives index 1, phase 64; a fraction of 0.998 becomes
        // phase 0 of the following index.
        const uint64_t r = uint64_t(j) * inc + (uint64_t(1) << 24);
        const int64_t idx = int64_t(r >> 32);
        const int phase = int((r >> 25) & 127);
        float acc = 0;
        for (int k = 0; k < taps; ++k) {
            const int64_t i = idx + k - taps / 2 + 1;
            // Taps off either end are skipped, as if silence surrounded the source. fmaf rounds
            // once per tap, so a separate multiply and add, or another tap order, could change the
            // last bits.
            if (i >= 0 && i < int64_t(src.size())) acc = std::fmaf(tab[size_t(phase * taps + k)], src[size_t(i)], acc);
        }
        out[size_t(j)] = acc;
    }
    return out;
}

// The filter for one rate pair: cutoff is a fraction of the source's Nyquist frequency, step the
// source samples advanced per output.
struct Path {
    int taps;
    double cutoff;
    double step;
};

Path pathFor(double from, double to) {
    auto near = [](double a, double b) { return std::fabs(a - b) < 1.0; };
    // Upsampling leaves here, so the pairs below all lower the rate. Their cutoffs equal 0.95 * to
    // / from at the nominal rates (0.95 * 48000 / 96000 = 0.475) and stay fixed when a rate is
    // merely near.
    if (to >= from) return {8, 0.96, from / to};
    // The step is a literal 1.5, so 47999.5 yields the same positions as 48000. The other named
    // pairs keep their true ratio.
    if (near(from, 48000) && near(to, 32000)) return {8, 0.6333333333333333, 1.5};
    if (near(from, 44100) && near(to, 32000)) return {8, 0.6893424036281178, from / to};
    if (near(from, 88200) && near(to, 48000)) return {12, 0.5170068027210885, from / to};
    if (near(from, 96000) && near(to, 48000)) return {12, 0.475, from / to};
    if (near(from, 96000) && near(to, 32000)) return {12, 0.31666666666666665, from / to};
    return {12, 0.95 * to / from, from / to};
}

std::vector<float> reference(const std::vector<float>& src, int64_t outCount, double from, double to) {
    const Path p = pathFor(from, to);
    return filter(src, outCount, table(p.taps, p.cutoff), p.taps, p.step);
}

std::vector<float> kernel(const std::vector<float>& src, int64_t outCount, double from, double to) {
    // The fill value is far outside what the test signals produce, so an output left unwritten
    // shows up.
    std::vector<float> out(size_t(outCount), -99.0f);
    csimd_resample_sinc_f32(src.data(), int64_t(src.size()), out.data(), outCount, from, to);
    return out;
}

std::vector<float> noise(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> v(n);
    for (auto& x : v) x = dist(rng);
    return v;
}

// By bits, 0.0 and -0.0 differ, while identical NaN patterns match. A failed ASSERT returns from
// this helper alone; the calling test runs on.
void expectSameBits(const std::vector<float>& got, const std::vector<float>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(want[i]))
            << "output " << i << ": " << got[i] << " vs " << want[i];
}

// ---- tests

// Shared tables, the exact 3:2 path, the per-call table and upsampling, for
// sources shorter than the filter up to long ones: the vector interior gives
// the same bits as the checked evaluation.
TEST(Resampler, MatchesScalarReference) {
    const std::pair<double, double> rates[] = {
        {44100, 48000}, {8000, 48000},  {44100, 32000}, {48000, 32000}, {88200, 48000}, {96000, 48000},
        {96000, 32000}, {22050, 16000}, {47999, 32000}, {47999.5, 32000}, {192000, 44100}, {32000, 48000},
    };
    for (auto [from, to] : rates) {
        // 1 and 5 samples are fewer than the shorter filter's 8 taps, and 13 is one more than the
        // longer filter's 12.
        for (size_t n : {size_t(1), size_t(5), size_t(13), size_t(100), size_t(4099)}) {
            SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to) + ", " + std::to_string(n) + " samples");
            const auto src = noise(n, unsigned(n));
            // A few outputs past the source's end as well.
            const auto outCount = int64_t(std::ceil(double(n) * to / from)) + 7;
            expectSameBits(kernel(src, outCount, from, to), reference(src, outCount, from, to));
        }
    }
}

TEST(Resampler, WithinOneHertzCountsAsTheSharedPair) {
    const auto src = noise(3000, 3);
    // 47,999.5 runs the exact 3:2 path; 47,999 builds its own table.
    expectSameBits(kernel(src, 2000, 47999.5, 32000), kernel(src, 2000, 48000, 32000));
    // 47999 is exactly 1 Hz away and the comparison in pathFor is strict, so the general 12-tap
    // rule applies.
    const auto own = kernel(src, 2000, 47999, 32000);
    expectSameBits(own, filter(src, 2000, table(12, 0.95 * 32000 / 47999), 12, 47999.0 / 32000.0));
    EXPECT_NE(own, kernel(src, 2000, 48000, 32000));
}

TEST(Resampler, UnityGainAtZeroFrequencyAwayFromTheEdges) {
    const std::vector<float> ones(2000, 1.0f);
    for (auto [from, to] : {std::pair{44100.0, 48000.0}, {44100.0, 32000.0}, {48000.0, 32000.0},
                            {96000.0, 48000.0}, {88200.0, 48000.0}, {96000.0, 32000.0}, {22050.0, 16000.0}}) {
        const auto out = kernel(ones, int64_t(2000 * to / from), from, to);
        // Ten outputs are skipped at each end. At the smallest step, 0.91875, they span about 9
        // source samples, beyond the 4 that 8 taps reach to a side.
        for (size_t j = 10; j + 10 < out.size(); ++j) ASSERT_NEAR(out[j], 1.0f, 2e-6f) << from << " -> " << to;
        // Taps beyond the ends fall on silence and rows are not renormalised.
        EXPECT_LT(out.front(), 0.99f);
        // Lost taps may have negative weights, so the sum can end up on either side of one.
        EXPECT_GT(std::fabs(out.back() - 1.0f), 1e-3f);
    }
}

TEST(Resampler, EqualRatesCopyAndZeroFill) {
    const std::vector<float> src = {0.5f, -0.25f, 1.0f};
    // Filtering would alter these samples, since a cutoff below 1 spreads each over its
    // neighbours; exact values therefore show a plain copy. The two outputs past the source become
    // zero.
    const auto out = kernel(src, 5, 48000, 48000.0000005);
    EXPECT_EQ(out, (std::vector<float>{0.5f, -0.25f, 1.0f, 0.0f, 0.0f}));
}

TEST(Resampler, BadArgumentsWriteNothing) {
    const std::vector<float> src(10, 1.0f);
    for (auto [from, to] : {std::pair{0.0, 48000.0}, {48000.0, -1.0}, {NAN, 48000.0}, {48000.0, INFINITY}}) {
        const auto out = kernel(src, 4, from, to);
        EXPECT_EQ(out, std::vector<float>(4, -99.0f));
    }
    std::vector<float> out(4, -99.0f);
    // An empty source counts as a bad argument too: the output keeps its fill and is not zeroed.
    csimd_resample_sinc_f32(src.data(), 0, out.data(), 4, 44100, 48000);
    EXPECT_EQ(out, std::vector<float>(4, -99.0f));
}

TEST(Resampler, OutputsBeyondTheFiltersReachAreZero) {
    const std::vector<float> src(20, 1.0f);
    const auto out = kernel(src, 100, 44100, 48000);
    // Output 26 sits at source position 23.89, where the lowest of 8 taps is already index 20, one
    // past the end. Starting at 30 leaves a margin.
    for (size_t j = 30; j < out.size(); ++j) EXPECT_EQ(out[j], 0.0f) << j;
}

// A sine keeps its amplitude and frequency; a tone above the new Nyquist
// frequency does not fold back into the band.
double amplitudeAt(const std::vector<float>& x, double hz, double rate, size_t from, size_t to) {
    // Correlates with a cosine and a sine, so the tone's phase drops out. The window should hold
    // whole periods of hz, or the result is off by a leakage term.
    double re = 0, im = 0;
    for (size_t i = from; i < to; ++i) {
        const double ph = 2 * std::numbers::pi * hz * double(i) / rate;
        re += x[i] * std::cos(ph);
        im += x[i] * std::sin(ph);
    }
    return 2 * std::hypot(re, im) / double(to - from);
}

std::vector<float> sineResampler(double hz, double rate, size_t n, double amplitude) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = float(amplitude * std::sin(2 * std::numbers::pi * hz * double(i) / rate));
    return v;
}

TEST(Resampler, SineKeepsAmplitudeAndFrequency) {
    const auto src = sineResampler(1000, 44100, 44100, 0.5);
    for (double to : {48000.0, 32000.0}) {
        const auto out = velk::MappedWav::resample(src, 44100, to);
        ASSERT_EQ(out.size(), size_t(to));
        // Whole periods of 1 kHz in the middle of the output.
        const size_t from = size_t(to / 10), until = from + size_t(to / 2);
        EXPECT_NEAR(amplitudeAt(out, 1000, to, from, until), 0.5, 0.005) << to;
        // Over the half-second window 1000 Hz and 1010 Hz differ by 5 whole cycles, so an unmoved
        // tone cancels out here.
        EXPECT_LT(amplitudeAt(out, 1010, to, from, until), 0.01) << to;  // the tone has not moved
    }
}

TEST(Resampler, NoAliasingFromAboveTheNewNyquist) {
    // Tones above the new Nyquist frequency would fold back into the band;
    // the short filters leave only a little through near the cutoff and
    // next to nothing further out.
    struct Case {
        double from, to, tone, maxDB;
    };
    for (const Case& c : {Case{44100, 32000, 21000, -20}, Case{48000, 32000, 23000, -30},
                          Case{96000, 48000, 36000, -50}, Case{96000, 32000, 44000, -60}}) {
        const auto out = velk::MappedWav::resample(sineResampler(c.tone, c.from, size_t(c.from), 0.5), c.from, c.to);
        const size_t from = size_t(c.to / 10), until = from + size_t(c.to / 2);
        // Where the tone would land after folding: 21000 Hz at a rate of 32000 lands on 11000. The
        // absolute value serves 44000 Hz, which is above the new rate itself and lands on 12000.
        const double folded = std::fabs(c.to - c.tone);
        EXPECT_LT(20 * std::log10(amplitudeAt(out, folded, c.to, from, until) / 0.5), c.maxDB)
            << c.tone << " Hz from " << c.from << " to " << c.to;
    }
}

TEST(Resampler, WholeArrayLengths) {
    using velk::MappedWav;
    EXPECT_TRUE(MappedWav::resample({}, 44100, 48000).empty());
    EXPECT_EQ(MappedWav::resample(std::vector<float>(44100, 0.1f), 44100, 48000).size(), 48000u);
    const std::vector<float> three = {0.25f, -1.0f, 0.5f};
    const auto two = MappedWav::resample(three, 48000, 32000);
    ASSERT_EQ(two.size(), 2u);
    // The second output sits at source position 1.5, on phase 64.
    const auto tab = table(8, 0.6333333333333333);
    float want = 0;
    for (int k = 0; k < 8; ++k) {
        // Same index rule as in filter: k from 0 to 7 covers samples -2 to 5, and k = 2, 3 and 4
        // hit the three that exist.
        const int i = 1 + k - 3;
        if (i >= 0 && i < 3) want = std::fmaf(tab[size_t(64 * 8 + k)], three[size_t(i)], want);
    }
    EXPECT_EQ(two[1], want);
    // 0.000208... output samples rounds to none, and one is made.
    EXPECT_EQ(MappedWav::resample(std::vector<float>(10, 1.0f), 48000, 1).size(), 1u);
    // Equal rates give the input back.
    EXPECT_EQ(MappedWav::resample(three, 44100, 44100), three);
}

TEST(Resampler, LongInputsAreCappedToTheFirstOutputs) {
    const auto src = noise(10'000'000, 5);
    const auto capped = velk::MappedWav::resample(src, 48000, 32000);
    ASSERT_EQ(capped.size(), size_t(velk::MappedWav::maxResampledCount));
    // 10,000,000 * 2 / 3 rounds to 6,666,667. std::equal reads as many entries from full as capped
    // holds, so full has to be at least as long as the cap.
    const auto full = kernel(src, 6'666'667, 48000, 32000);
    EXPECT_TRUE(std::equal(capped.begin(), capped.end(), full.begin()));
}

}  // namespace
