#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>

#include "VelkCore/Features/Audio/FrontEnd/SamplePreprocessor.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "csimd.h"
#include "Audio/csimd_mix.h"

namespace velk {
namespace {

std::vector<float> sinePreparation(std::size_t count, double amplitude, double rate = 48000) {
    std::vector<float> out(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = float(amplitude * std::sin(2 * std::numbers::pi * 1000 * double(i) / rate));
    return out;
}

float peakOf(const std::vector<float>& x) {
    float p = 0;
    for (float v : x) p = std::max(p, std::fabs(v));
    return p;
}

TEST(SamplePreprocessorTest, LeadInAndPeakCeiling) {
    // Padded with silence, which the trim removes.
    std::vector<float> input(4800, 0.0f);
    const auto tone = sinePreparation(24000, 1.0);
    input.insert(input.end(), tone.begin(), tone.end());
    input.resize(input.size() + 4800, 0.0f);
    const auto out = SamplePreprocessor::prepare(input, 48000, true);
    ASSERT_GT(out.size(), 24000u);
    for (std::size_t i = 0; i < 240; ++i) ASSERT_EQ(out[i], 0.0f) << i;
    EXPECT_NE(out[241], 0.0f);
    EXPECT_LT(out.size(), 24000u + 240 + 300);  // the silence is gone
    // A full-scale sine (-3 dB RMS) comes down about 15 dB (the lead-in counts in
    // the power), well under the ceiling.
    EXPECT_NEAR(20 * std::log10(peakOf(out)), -15.0, 0.15);
    EXPECT_LE(peakOf(out), float(std::pow(10.0, -1.0 / 20)));

    // A quiet tone with one full-scale click is held by the peak ceiling.
    auto clicked = sinePreparation(24000, 0.01);
    clicked[5000] = 1.0f;
    const auto held = SamplePreprocessor::prepare(clicked, 48000, false);
    EXPECT_EQ(held[5000], float(std::pow(10.0, -1.0 / 20)));

    // Without trimming nothing is cut or put in front.
    EXPECT_EQ(SamplePreprocessor::prepare(input, 48000, false).size(), input.size());
}

TEST(SamplePreprocessorTest, BoostStopsAtThirtyDecibels) {
    // Peak 0.001, RMS about 0.0003: -18 dB RMS would need 45 dB.
    std::vector<float> quiet(48000);
    for (std::size_t i = 0; i < quiet.size(); ++i) quiet[i] = i % 10 == 0 ? 0.001f : (i % 2 ? 0.00025f : -0.00025f);
    const auto out = SamplePreprocessor::prepare(quiet, 48000, false);
    const float gain = float(std::pow(10.0, 30.0 / 20));
    ASSERT_EQ(out.size(), quiet.size());
    for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(out[i], quiet[i] * gain) << i;
    EXPECT_FLOAT_EQ(SamplePreprocessor::computeGain(0.001f, 1e-7), gain);
    struct Case {
        float peak;
        double power;
        double gainDB;
    };
    for (const Case& c : {Case{1.0f, 0.001, -1}, Case{0.1f, 1e-4, 19}, Case{0.5f, 0.01, 2}, Case{0.001f, 1e-7, 30},
                          Case{0.5f, 0.0, 5.0206}}) {
        EXPECT_NEAR(20 * std::log10(SamplePreprocessor::computeGain(c.peak, c.power)), c.gainDB, 1e-3) << c.peak;
    }
}

TEST(SamplePreprocessorTest, SilentOrBrokenInputIsReturnedUnchanged) {
    const std::vector<float> tiny(1000, 1e-6f);
    EXPECT_EQ(SamplePreprocessor::prepare(tiny, 48000, true), tiny);
    auto withNaN = sinePreparation(1000, 0.5);
    withNaN[10] = std::nanf("");
    const auto out = SamplePreprocessor::prepare(withNaN, 48000, true);
    ASSERT_EQ(out.size(), withNaN.size());
    EXPECT_TRUE(std::isnan(out[10]));
    EXPECT_TRUE(SamplePreprocessor::prepare({}, 48000, true).empty());
    EXPECT_EQ(SamplePreprocessor::activeRange({}, 1.0f, 48000), (SamplePreprocessor::SampleRange{0, 0}));
}

// Indexing hands the analysis's peak to the preparation instead of reading
// the samples for it again: the result must be the one prepare measures.
TEST(SamplePreprocessorTest, ThePeakTheAnalysisMeasuredPreparesAlike) {
    auto withNaN = sinePreparation(5000, 0.5, 32000);
    withNaN[4000] = std::nanf("");
    auto withInfinity = sinePreparation(5000, 0.5, 32000);
    withInfinity[7] = -INFINITY;
    auto padded = std::vector<float>(3000, 0.0f);
    const auto tone = sinePreparation(9000, 0.2, 32000);
    padded.insert(padded.end(), tone.begin(), tone.end());
    const std::vector<std::vector<float>> sounds = {
            sinePreparation(48000, 0.9, 32000), padded, std::vector<float>(700, 1e-6f), withNaN, withInfinity,
            std::vector<float>(1, 0.25f), {}};
    DescriptorAnalyzer analyzer;
    for (std::size_t s = 0; s < sounds.size(); ++s) {
        for (const double rate : {32000.0, 0.0}) {  // 0: a rate the analysis refuses, so it measures nothing else
            float peak = -1;
            static_cast<void>(analyzer.analyze(sounds[s].data(), std::int64_t(sounds[s].size()), rate, 2, {}, peak));
            for (const bool trim : {true, false}) {
                const auto want = SamplePreprocessor::prepare(sounds[s], 32000, trim);
                const auto got = SamplePreprocessor::prepare(sounds[s], 32000, trim, peak);
                ASSERT_EQ(got.size(), want.size()) << s << " rate " << rate << " trim " << trim;
                for (std::size_t i = 0; i < want.size(); ++i)
                    ASSERT_EQ(std::bit_cast<std::uint32_t>(got[i]), std::bit_cast<std::uint32_t>(want[i]))
                            << s << " rate " << rate << " trim " << trim << " at " << i;
            }
        }
    }
}

// Silence then a tone: only the tone's block is active, and every form of
// the active loudness says so.
TEST(SamplePreprocessorTest, ScaledCopyKernelIsTheScalarProductBitForBit) {
    // Every length up to a few vectors, so the vector body and the tail both
    // run, over values that include signed zeros, a NaN, infinities and a
    // denormal; the bytes past the count stay untouched.
    const float specials[] = {-0.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                              std::numeric_limits<float>::denorm_min(), 1.0f / 3.0f, -7.25e-3f};
    std::vector<float> source(37);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = i % 3 == 0 ? specials[(i / 3) % 8] : float(std::sin(double(i) * 0.7)) * 0.9f;
    for (const float gain : {0.5f, 3.1622777f, -0.0f}) {
        for (std::int64_t count = 0; count <= std::int64_t(source.size()) - 1; ++count) {
            std::vector<float> out(source.size(), 42.0f);
            csimd_scaled_copy_f32(out.data(), source.data(), count, gain);
            for (std::int64_t i = 0; i < std::int64_t(out.size()); ++i) {
                const float expected = i < count ? source[std::size_t(i)] * gain : 42.0f;
                ASSERT_EQ(std::bit_cast<std::uint32_t>(out[std::size_t(i)]), std::bit_cast<std::uint32_t>(expected))
                    << "gain " << gain << ", count " << count << ", index " << i;
            }
        }
    }
}

// The levelling gain reads this sum, so every embedding depends on its last
// bits: it must be the in-order loop's, whatever the values.
TEST(SamplePreprocessorTest, OrderedSumOfSquaresIsThePlainLoopBitForBit) {
    std::mt19937 random(9);
    std::uniform_real_distribution<float> uniform(-1, 1);
    std::uniform_int_distribution<int> pcm(-32768, 32767);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        std::size_t count;
        std::function<float(std::size_t)> value;
    };
    const Case cases[] = {
        {"noise", 300000, [&](std::size_t) { return 0.4f * uniform(random); }},
        // Few mantissa bits: many squares end in exactly half a step.
        {"16-bit values", 300000, [&](std::size_t) { return float(pcm(random)) / 32768.0f; }},
        {"small integers", 100000, [&](std::size_t i) { return float(int(i % 7) - 3); }},
        {"quiet start", 200000, [&](std::size_t i) { return i < 5000 ? 1e-30f * uniform(random) : uniform(random); }},
        {"denormal squares", 5000, [&](std::size_t) { return 1e-21f * uniform(random); }},
        {"loud burst later", 100000,
         [&](std::size_t i) { return i > 60000 && i < 60100 ? 900.0f : 0.01f * uniform(random); }},
        {"overflow", 1000, [&](std::size_t i) { return i == 500 ? 3e19f : 1e18f; }},
        {"a NaN", 1000, [&](std::size_t i) { return i == 700 ? nan : uniform(random); }},
        {"an infinity", 1000, [&](std::size_t i) { return i == 70 ? -inf : uniform(random); }},
        {"zeros", 1000, [&](std::size_t i) { return i % 2 ? 0.0f : -0.0f; }},
    };
    for (const Case& c : cases) {
        std::vector<float> x(c.count);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = c.value(i);
        for (const std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(63), std::size_t(64), std::size_t(65),
                                    std::size_t(1000), c.count}) {
            if (n > c.count) continue;
            float plain = 0.0f;
            for (std::size_t i = 0; i < n; ++i) plain += x[i] * x[i];
            ASSERT_EQ(std::bit_cast<std::uint32_t>(csimd_ordered_sumsq_f32(x.data(), std::int64_t(n))),
                      std::bit_cast<std::uint32_t>(plain))
                << c.name << ", " << n << " samples";
        }
    }
}

TEST(ActiveLoudnessTest, KernelsAndArrayFormAgree) {
    std::vector<float> x(1024, 0.0f);
    const auto tone = sinePreparation(1024, 0.5);
    x.insert(x.end(), tone.begin(), tone.end());
    double toneSquares = 0;
    for (float v : tone) toneSquares += double(v) * v;
    const double toneLevel = 10 * std::log10(toneSquares / 1024);

    float peak = 0;
    const double a = csimd_peak_and_active_loudness_f32(x.data(), std::int64_t(x.size()), &peak);
    EXPECT_NEAR(a, toneLevel, 1e-4);
    EXPECT_NEAR(peak, 0.5f, 1e-6f);
    double sumsq = 0;
    std::int32_t finite = 0;
    const double b = csimd_peak_active_loudness_sumsq_f32(x.data(), std::int64_t(x.size()), &peak, &sumsq, &finite);
    EXPECT_EQ(a, b);
    EXPECT_EQ(finite, 1);
    EXPECT_NEAR(sumsq, toneSquares, 1e-4);
    EXPECT_NEAR(DescriptorAnalyzer::activeLoudness(x, peak), toneLevel, 1e-4);
    double sumsq2 = 0;
    float peak2 = 0;
    EXPECT_EQ(csimd_peak_finite_sumsq_f32(x.data(), std::int64_t(x.size()), &peak2, &sumsq2), 1);
    EXPECT_EQ(peak2, peak);
    EXPECT_NEAR(sumsq2, toneSquares, 1e-4);

    // No samples, a silent signal, and a non-finite sample.
    EXPECT_EQ(csimd_peak_and_active_loudness_f32(x.data(), 0, &peak), -120.0);
    EXPECT_EQ(peak, 0.0f);
    EXPECT_EQ(DescriptorAnalyzer::activeLoudness({}, 1.0f), -120.0);
    const std::vector<float> silent(3000, 0.0f);
    EXPECT_EQ(csimd_peak_and_active_loudness_f32(silent.data(), 3000, &peak), -120.0);
    x[2000] = INFINITY;
    EXPECT_EQ(csimd_peak_active_loudness_sumsq_f32(x.data(), std::int64_t(x.size()), &peak, &sumsq, &finite), -120.0);
    EXPECT_EQ(finite, 0);
    EXPECT_EQ(csimd_peak_finite_sumsq_f32(x.data(), std::int64_t(x.size()), &peak2, &sumsq2), 0);
    EXPECT_EQ(peak2, 0.0f);
    EXPECT_EQ(sumsq2, 0.0);
    // Above a million samples the block levels go to the heap and back.
    const auto longTone = sinePreparation(1100000, 0.25);
    EXPECT_NEAR(csimd_peak_and_active_loudness_f32(longTone.data(), std::int64_t(longTone.size()), &peak),
                10 * std::log10(0.25 * 0.25 / 2), 1e-3);
}

// The level pass's sum sets the gain, so its bits are pinned: per block of
// 1024, eight lanes of fused multiply-adds (lane l takes samples 8k + l) added
// in pairs, the rest one by one, the blocks added in double.
TEST(ActiveLoudnessTest, SumOfSquaresAndPeakAreTheLaneFormBitForBit) {
    std::mt19937 random(4);
    std::uniform_real_distribution<float> uniform(-1, 1);
    for (const std::size_t count : {std::size_t(5), std::size_t(1024), std::size_t(1031), std::size_t(70001)}) {
        for (const int special : {0, 1, 2, 3}) {
            std::vector<float> x(count);
            for (float& v : x) v = 0.3f * uniform(random);
            x[count / 3] = -0.9f;  // the peak, in some lane or the tail
            if (special == 1) x[count / 2] = -0.0f;
            if (special == 2) x[count - 1] = std::numeric_limits<float>::quiet_NaN();
            if (special == 3) x[count / 4] = -std::numeric_limits<float>::infinity();
            double expected = 0;
            for (std::size_t from = 0; from < count; from += 1024) {
                const std::size_t n = std::min<std::size_t>(1024, count - from);
                float lanes[8] = {};
                std::size_t i = 0;
                for (; i + 8 <= n; i += 8)
                    for (std::size_t l = 0; l < 8; ++l) lanes[l] = std::fma(x[from + i + l], x[from + i + l], lanes[l]);
                float sum =
                    ((lanes[0] + lanes[1]) + (lanes[2] + lanes[3])) + ((lanes[4] + lanes[5]) + (lanes[6] + lanes[7]));
                for (; i < n; ++i) sum += x[from + i] * x[from + i];
                expected += double(sum);
            }
            float peak = 0;
            double sumsq = 0;
            std::int32_t finite = 1;
            csimd_peak_active_loudness_sumsq_f32(x.data(), std::int64_t(count), &peak, &sumsq, &finite);
            SCOPED_TRACE(testing::Message() << count << " samples, case " << special);
            EXPECT_EQ(finite, special < 2 ? 1 : 0);
            if (special < 2) {
                EXPECT_EQ(std::bit_cast<std::uint64_t>(sumsq), std::bit_cast<std::uint64_t>(expected));
                EXPECT_EQ(peak, 0.9f);
            }
        }
    }
}

}  // namespace
}  // namespace velk
