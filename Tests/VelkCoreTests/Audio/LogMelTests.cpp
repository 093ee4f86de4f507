/*
 * Checks the log-mel front end in two configurations by comparing it with independently computed
 * results. The filterbank is held against fixed reference weights, the sparse tables against the
 * dense filterbank, and the extractor's rows against a plain frame-by-frame form built here. That
 * plain form borrows the extractor's own tables, window and DFT setup, so it can reveal
 * differences in arithmetic and padding but not a wrong table; the table tests and the
 * double-precision spectrum test cover that side. The remaining tests fix what happens at the
 * edges: repetition, zero padding, filled rows, silence, cut signals and non-finite samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "VelkCore/Features/Audio/FrontEnd/LogMelExtractor.hpp"
#include "Spectral/csimd_spectral.h"

using namespace velk;

namespace {

// The tests tell the configurations apart by the addresses of these two objects, so tables and
// cases must refer to them and not to equal copies.
const FrontEndConfig clap = FrontEndConfig::clap;
const FrontEndConfig builtIn = FrontEndConfig::builtIn;

// Reference weights from Tools/MelReference/slaney_mel_reference.py.
struct ReferenceWeight {
    // A reference, not a copy: the filterbank test compares its address with that of clap to
    // choose the bank.
    const FrontEndConfig& config;
    int band;
    int bin;
    double weight;
};
// The zero entries pin the edges of each triangle. For clap band 7, bins 9 and 12 must be zero
// while 10 and 11 carry weight, so a band shifted by one bin fails. The smallest non-zero entry,
// about 1.2e-5, is still well above the 1e-6 tolerance and cannot pass as zero.
const ReferenceWeight referenceWeights[] = {
    {clap, 0, 1, 0.000000000e+00},
    {clap, 0, 2, 1.501181311e-02},
    {clap, 0, 3, 5.951484958e-03},
    {clap, 0, 4, 0.000000000e+00},
    {clap, 1, 2, 0.000000000e+00},
    {clap, 1, 3, 1.257220681e-02},
    {clap, 1, 4, 8.391091254e-03},
    {clap, 1, 5, 0.000000000e+00},
    {clap, 7, 9, 0.000000000e+00},
    {clap, 7, 10, 1.401865450e-02},
    {clap, 7, 11, 6.944643562e-03},
    {clap, 7, 12, 0.000000000e+00},
    {clap, 20, 24, 0.000000000e+00},
    {clap, 20, 25, 6.528344546e-03},
    {clap, 20, 26, 1.266662059e-02},
    {clap, 20, 27, 2.603308852e-03},
    {clap, 20, 28, 0.000000000e+00},
    {clap, 31, 44, 0.000000000e+00},
    {clap, 31, 45, 3.228360188e-05},
    {clap, 31, 48, 6.766955243e-03},
    {clap, 31, 50, 8.535078628e-04},
    {clap, 31, 51, 0.000000000e+00},
    {clap, 45, 98, 0.000000000e+00},
    {clap, 45, 99, 6.000665040e-04},
    {clap, 45, 104, 3.508561070e-03},
    {clap, 45, 109, 3.984300029e-04},
    {clap, 45, 110, 0.000000000e+00},
    {clap, 63, 267, 0.000000000e+00},
    {clap, 63, 268, 7.128103090e-05},
    {clap, 63, 283, 1.313270166e-03},
    {clap, 63, 298, 5.588383683e-05},
    {clap, 63, 299, 0.000000000e+00},
    {builtIn, 0, 1, 0.000000000e+00},
    {builtIn, 0, 2, 4.289089459e-03},
    {builtIn, 0, 3, 1.501181311e-02},
    {builtIn, 0, 5, 5.901231339e-04},
    {builtIn, 0, 6, 0.000000000e+00},
    {builtIn, 1, 3, 0.000000000e+00},
    {builtIn, 1, 4, 7.210844987e-03},
    {builtIn, 1, 5, 1.793356863e-02},
    {builtIn, 1, 6, 8.391091254e-03},
    {builtIn, 1, 7, 0.000000000e+00},
    {builtIn, 7, 13, 0.000000000e+00},
    {builtIn, 7, 14, 3.295930855e-03},
    {builtIn, 7, 15, 1.401865450e-02},
    {builtIn, 7, 17, 1.583281738e-03},
    {builtIn, 7, 18, 0.000000000e+00},
    {builtIn, 20, 36, 0.000000000e+00},
    {builtIn, 20, 37, 2.981858002e-03},
    {builtIn, 20, 39, 1.266662059e-02},
    {builtIn, 20, 40, 5.957746097e-03},
    {builtIn, 20, 41, 0.000000000e+00},
    {builtIn, 31, 67, 0.000000000e+00},
    {builtIn, 31, 68, 1.074284591e-03},
    {builtIn, 31, 71, 7.326290524e-03},
    {builtIn, 31, 75, 8.535078628e-04},
    {builtIn, 31, 76, 0.000000000e+00},
    {builtIn, 45, 147, 0.000000000e+00},
    {builtIn, 45, 148, 3.808536193e-04},
    {builtIn, 45, 156, 3.508561070e-03},
    {builtIn, 45, 164, 1.910879318e-04},
    {builtIn, 45, 165, 0.000000000e+00},
    {builtIn, 63, 400, 0.000000000e+00},
    {builtIn, 63, 401, 1.219771504e-05},
    {builtIn, 63, 424, 1.341212084e-03},
    {builtIn, 63, 447, 5.588383683e-05},
    {builtIn, 63, 448, 0.000000000e+00},
};

// The noise puts energy into bands far from the tone, so their values vary and stay off the -100
// dB floor. The fixed seed makes equal calls return equal samples.
std::vector<float> tone(std::int64_t count, double rate, double hz, unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
    std::vector<float> x(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        x[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * M_PI * hz * i / rate)) + noise(rng);
    return x;
}

// Straightforward form of the front end: every frame sample through the
// padding and reflection rules, no in-place reads and no row copies.
std::vector<float> referenceRows(const SharedLogMelTables& t, const std::vector<float>& signal, std::int64_t rows) {
    const FrontEndConfig& c = t.config;
    const std::int64_t count = static_cast<std::int64_t>(signal.size());
    const std::int64_t padded = c.analysisSamples();
    const std::int64_t half = c.nFFT / 2;
    std::int64_t valid = std::min(count, padded);
    // Only whole repeats count as signal. With 33,600 samples and a window of 480,000, the integer
    // quotient is 14 and valid is 470,400; the rest reads as zero. An empty signal gets 0 here,
    // which also avoids dividing by zero.
    if (c.repeatPad) valid = count >= padded ? padded : count >= 1 ? count * (padded / count) : 0;
    auto x = [&](std::int64_t n) -> float {
        // This must come before the modulo: for an empty signal valid is 0, so every index returns
        // here and n % 0 is not reached.
        if (n < 0 || n >= valid) return 0.0f;
        return signal[static_cast<std::size_t>(n % count)];
    };
    auto reflected = [&](std::int64_t p) {
        // Mirrors about the first sample without repeating it, so -1 reads sample 1. At the other
        // end the mirror is the last sample of the padded window, not of the signal: in a window
        // of 480,000, position 480,000 reads 479,998. A short signal therefore has its zero
        // padding mirrored there.
        if (p < 0) return x(std::min(-p, padded - 1));
        if (p > padded - 1) return x(std::max(2 * (padded - 1) - p, std::int64_t{0}));
        return x(p);
    };
    std::vector<float> out(static_cast<std::size_t>(rows * c.nMels));
    // Bins 0 to half need half + 1 places. The other three stay zero and take the reads of a band
    // whose count was rounded up to a multiple of four past the last bin.
    std::vector<float> frame(static_cast<std::size_t>(c.nFFT)), re(half), im(half), outRe(half), outIm(half),
        power(half + 4, 0.0f), energy(static_cast<std::size_t>(c.nMels));
    for (std::int64_t r = 0; r < rows; ++r) {
        float* row = out.data() + r * c.nMels;
        const std::int64_t centre = r * c.hop;
        // From this centre on, the frame's first sample, centre - half, is already at or past the
        // end of the signal.
        if (centre >= valid + half) {
            std::fill(row, row + c.nMels, -100.0f);
            continue;
        }
        for (std::int64_t j = 0; j < c.nFFT; ++j) frame[j] = reflected(centre - half + j);
        // A frame of zeros inside the signal gives the floor value directly. A NaN does not
        // compare equal to zero, so a frame holding one goes on through the transform.
        if (std::all_of(frame.begin(), frame.end(), [](float v) { return v == 0.0f; })) {
            std::fill(row, row + c.nMels, -100.0f);
            continue;
        }
        // Even samples become the real parts and odd samples the imaginary parts, so 1,024 real
        // samples pass through the transform as 512 pairs.
        for (std::int64_t i = 0; i < half; ++i) {
            re[i] = frame[2 * i] * t.wEven[i];
            im[i] = frame[2 * i + 1] * t.wOdd[i];
        }
        csimd_dft_execute(t.dftSetup, re.data(), im.data(), outRe.data(), outIm.data());
        // The packed output keeps two real values in its first slot: the real part is bin 0 and
        // the imaginary part is the top bin, 512. Treating slot 0 like the others would mix the
        // two.
        power[0] = outRe[0] * outRe[0];
        power[half] = outIm[0] * outIm[0];
        for (std::int64_t k = 1; k < half; ++k) power[k] = outRe[k] * outRe[k] + outIm[k] * outIm[k];
        for (std::int64_t m = 0; m < c.nMels; ++m) {
            // Float addition depends on its order, so the four running sums and the way they are
            // paired at the end are part of the result. Summing the band in one plain loop could
            // change the last bits and break the exact comparison.
            float lanes[4] = {0, 0, 0, 0};
            for (int i = 0; i < t.melCounts4[m]; ++i)
                lanes[i % 4] += t.melWeights[t.melOffsets[m] + i] * power[t.melStarts[m] + i];
            energy[m] = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
        }
        // 64 bands divide evenly into groups of four, so no band falls to the exact logarithm used
        // for leftovers.
        csimd_power_db_f32(energy.data(), row, static_cast<std::int32_t>(c.nMels));
    }
    return out;
}

// Looks at the leading rows alone, because rows past the valid ones are filled with this very
// value. There must be at least one row and one band, or the end iterator would be dereferenced.
float rowsMinimum(const std::vector<float>& values, std::int64_t rows, std::int64_t bands) {
    return *std::min_element(values.begin(), values.begin() + rows * bands);
}

}  // namespace

// The frame counts include a row centred on each end of the window: 480,000 / 480 + 1 = 1001 and
// 128,000 / 320 + 1 = 401. A 1,024-point transform has 1024 / 2 + 1 = 513 bins. Equal
// configurations must also hash equally to work as keys.
TEST(FrontEndConfig, TheTwoConfigurations) {
    EXPECT_EQ(clap.analysisSamples(), 480000);
    EXPECT_EQ(clap.frameCount(), 1001);
    EXPECT_EQ(clap.nBins(), 513);
    EXPECT_EQ(builtIn.analysisSamples(), 128000);
    EXPECT_EQ(builtIn.frameCount(), 401);
    EXPECT_EQ(builtIn.nBins(), 513);
    EXPECT_NE(clap, builtIn);
    EXPECT_EQ(FrontEndConfigHash{}(clap), FrontEndConfigHash{}(FrontEndConfig::clap));
}

TEST(LogMelTables, FilterbankMatchesAnIndependentSlaneyFilterbank) {
    const auto clapBank = LogMelExtractor::melFilterbank(clap);
    const auto builtInBank = LogMelExtractor::melFilterbank(builtIn);
    ASSERT_EQ(clapBank.size(), 64u);
    ASSERT_EQ(clapBank[0].size(), 513u);
    for (const auto& ref : referenceWeights) {
        // Chosen by address, which works because each table entry is bound to one of the two
        // objects above.
        const auto& bank = &ref.config == &clap ? clapBank : builtInBank;
        EXPECT_NEAR(bank[ref.band][ref.bin], ref.weight, 1e-6) << ref.band << " " << ref.bin;
    }
}

// Rebuilds the layout from the dense bank. Clap band 0 has weight in bins 2 and 3 only, so two
// weights are used and the stored count must be 4, the last two being zeros.
TEST(LogMelTables, SparseBandsHoldTheNonZeroWeightsAndAtMostThreeZeros) {
    for (const auto* config : {&clap, &builtIn}) {
        const auto& tables = SharedLogMelTables::Cache::shared().tables(*config);
        const auto dense = LogMelExtractor::melFilterbank(*config);
        std::int32_t offset = 0;
        for (std::size_t m = 0; m < 64; ++m) {
            const auto& row = dense[m];
            const auto first = std::find_if(row.begin(), row.end(), [](float w) { return w != 0; }) - row.begin();
            // The reverse search's base() points one past the last non-zero weight, hence the
            // final -1.
            const auto last = std::find_if(row.rbegin(), row.rend(), [](float w) { return w != 0; }).base() - row.begin() - 1;
            ASSERT_LT(first, 513) << "empty band " << m;
            EXPECT_EQ(tables.melStarts[m], first);
            EXPECT_EQ(tables.melOffsets[m], offset);
            const auto used = last - first + 1;
            EXPECT_EQ(tables.melCounts4[m] % 4, 0);
            EXPECT_GE(tables.melCounts4[m], used);
            EXPECT_LE(tables.melCounts4[m], used + 3);
            for (std::int32_t i = 0; i < tables.melCounts4[m]; ++i) {
                const float expected = first + i <= last ? row[first + i] : 0.0f;
                ASSERT_EQ(tables.melWeights[offset + i], expected) << m << " " << i;
            }
            // Offsets are the running sum of the rounded counts, so the bands lie end to end
            // without gaps; the size check after the loop rules out anything behind the last one.
            offset += tables.melCounts4[m];
        }
        EXPECT_EQ(tables.melWeights.size(), static_cast<std::size_t>(offset));
        // The window: the periodic Hann window at half height, by parity.
        EXPECT_EQ(tables.wEven[0], 0.0f);
        // Entry 256 is sample 512, the window's peak, where half height means 0.5.
        EXPECT_NEAR(tables.wEven[256], 0.5f, 1e-7);
        // Odd entry 100 is sample 2 * 100 + 1 = 201.
        EXPECT_NEAR(tables.wOdd[100], 0.25 - 0.25 * std::cos(2 * M_PI * 201 / 1024), 1e-6);
    }
}

// Odd threads ask for clap and even ones for builtIn, all possibly before any table exists. Each
// thread writes its own element and is joined before the reads, so the vector needs no lock.
// Comparing addresses shows that the threads share one object, not equal copies.
TEST(LogMelTables, OneSetOfTablesPerConfigurationAcrossThreads) {
    std::vector<const SharedLogMelTables*> seen(6);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = &SharedLogMelTables::Cache::shared().tables(i % 2 ? clap : builtIn); });
    for (auto& thread : threads) thread.join();
    for (std::size_t i = 2; i < seen.size(); ++i) EXPECT_EQ(seen[i], seen[i % 2]);
    EXPECT_NE(seen[0], seen[1]);
}

TEST(LogMelDecibels, PolynomialLogarithmStaysWithinAHundredThousandthOfADecibel) {
    std::vector<float> energy;
    for (double e = 1e-12; e < 1e12; e *= 1.0137) energy.push_back(static_cast<float>(e));
    // Drops the remainder so that each value passes through the groups of four, where the
    // polynomial is used.
    energy.resize(energy.size() / 4 * 4);
    std::vector<float> db(energy.size());
    csimd_power_db_f32(energy.data(), db.data(), static_cast<std::int32_t>(energy.size()));
    for (std::size_t i = 0; i < energy.size(); ++i) {
        // The range starts at 1e-12, below the floor, so the exact value needs the same float
        // floor.
        const double exact = 10.0 * std::log10(std::max<double>(energy[i], 1e-10f));
        ASSERT_NEAR(db[i], exact, 1e-5) << energy[i];
        ASSERT_GE(db[i], -100.0f);
    }
    // Zero floors to exactly -100; non-finite energies stay non-finite; the
    // two left over after the groups of four use the exact logarithm.
    const float special[6] = {0.0f, 1e-10f, NAN, INFINITY, 0.0f, 2.0f};
    float out[6];
    csimd_power_db_f32(special, out, 6);
    EXPECT_EQ(out[0], -100.0f);
    EXPECT_TRUE(std::isnan(out[2]));
    EXPECT_EQ(out[3], INFINITY);
    EXPECT_EQ(out[4], -100.0f);
    EXPECT_EQ(out[5], 10.0f * std::log10(2.0f));
}

// Both sides use the same tables, so a mismatch comes from how samples are fetched, padded or
// summed. Counts of 700 and 200 are shorter than one frame, and 528,000 and 140,000 are longer
// than their windows.
TEST(LogMelExtractor, KernelMatchesTheStraightforwardFormBitForBit) {
    struct Case {
        const FrontEndConfig* config;
        std::int64_t count;
    };
    // Repeated (whole hops, odd lengths, shorter than a frame), cut, and
    // zero-padded signals.
    const Case cases[] = {{&clap, 48000},  {&clap, 33600},  {&clap, 33777}, {&clap, 700},   {&clap, 1},
                          {&clap, 528000}, {&builtIn, 64000}, {&builtIn, 64321}, {&builtIn, 200}, {&builtIn, 140000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.config->sampleRate << " " << c.count);
        const auto signal = tone(c.count, static_cast<double>(c.config->sampleRate), 440.0);
        LogMelExtractor extractor(*c.config);
        const MelSpectrogram mel = extractor.extract(signal);
        ASSERT_EQ(mel.values.size(), static_cast<std::size_t>(c.config->frameCount() * 64));
        // Holds the valid rows alone; those after them are checked against the fill value below.
        const auto expected = referenceRows(extractor.tables(), signal, mel.validFrames);
        for (std::size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(mel.values[i], expected[i]) << "row " << i / 64 << " band " << i % 64;
        const float fill = rowsMinimum(mel.values, mel.validFrames, 64);
        for (std::size_t i = expected.size(); i < mel.values.size(); ++i) ASSERT_EQ(mel.values[i], fill);
    }
}

TEST(LogMelExtractor, PowerSpectrumIsThatOfTheUnscaledHannWindow) {
    // One frame through double-precision arithmetic end to end: checks the
    // window's half against the DFT's doubling.
    const auto signal = tone(3000, 32000, 1234.5, 9);
    LogMelExtractor extractor(builtIn);
    const MelSpectrogram mel = extractor.extract(signal);
    const auto bank = LogMelExtractor::melFilterbank(builtIn);
    // Row 4 is centred on sample 1,280 and covers 768 to 1,791, inside the 3,000 samples, so
    // neither reflection nor padding takes part.
    const std::int64_t row = 4, start = row * 320 - 512;
    std::vector<double> power(513, 0.0);
    for (int k = 0; k <= 512; ++k) {
        std::complex<double> sum = 0;
        for (int j = 0; j < 1024; ++j) {
            const double w = 0.5 - 0.5 * std::cos(2 * M_PI * j / 1024);
            // Reducing k * j modulo 1,024 keeps the angle small and leaves the phase unchanged.
            sum += w * signal[static_cast<std::size_t>(start + j)] * std::polar(1.0, -2 * M_PI * ((k * j) % 1024) / 1024);
        }
        power[k] = std::norm(sum);
    }
    for (int m = 0; m < 64; ++m) {
        double e = 0;
        for (int k = 0; k <= 512; ++k) e += bank[m][k] * power[k];
        // A window wrong by a factor of two would change the power fourfold, about 6 dB, far
        // beyond this tolerance.
        EXPECT_NEAR(mel.values[row * 64 + m], 10 * std::log10(std::max(e, 1e-10)), 2e-3) << m;
    }
}

TEST(LogMelExtractor, OneSecondFillsTheClapWindowByRepetition) {
    const auto signal = tone(48000, 48000, 440.0);
    LogMelExtractor extractor(clap);
    const MelSpectrogram mel = extractor.extract(signal);
    EXPECT_EQ(mel.frames, 1001);
    EXPECT_EQ(mel.bands, 64);
    EXPECT_EQ(mel.validFrames, 1001);
    // Counts the repeated signal, not the one second that was passed in.
    EXPECT_EQ(mel.validSeconds, 10.0);
    // One period is 100 rows; inner rows repeat it exactly.
    for (std::int64_t r = 102; r < 998; ++r)
        for (std::int64_t b = 0; b < 64; ++b)
            ASSERT_EQ(mel.values[r * 64 + b], mel.values[(r - 100) * 64 + b]) << r << " " << b;
}

TEST(LogMelExtractor, ShortClapSignalRepeatsWholeThenZeros) {
    // 0.7 s: 14 whole repeats (470,400 samples), the last 9,600 zero. Rows
    // whose frame lies wholly in the zeros read -100.
    const auto signal = tone(33600, 48000, 440.0);
    LogMelExtractor extractor(clap);
    const MelSpectrogram mel = extractor.extract(signal);
    EXPECT_EQ(mel.validFrames, 1001);
    EXPECT_EQ(mel.validSeconds, 10.0);
    // Rounds (470,400 + 512) / 480 up. Row 981 starts at sample 470,368 and still holds 32 samples
    // of signal; row 982 starts at 470,848, past them.
    const std::int64_t firstSilent = (14 * 33600 + 512 + 479) / 480;  // 982
    for (std::int64_t r = 0; r < 1001; ++r) {
        const bool silent = std::all_of(mel.values.begin() + r * 64, mel.values.begin() + (r + 1) * 64,
                                        [](float v) { return v == -100.0f; });
        EXPECT_EQ(silent, r >= firstSilent) << r;
    }
}

// 64,000 / 320 + 1 gives 201 valid rows. Row 201 would still overlap the last 192 samples, yet it
// is filled too: the valid count decides, not the overlap. A minimum above -100 shows that the
// fill differs from the silence floor.
TEST(LogMelExtractor, BuiltInFillsRowsPastTheSignalWithItsMinimum) {
    const auto signal = tone(64000, 32000, 300.0);
    LogMelExtractor extractor(builtIn);
    const MelSpectrogram mel = extractor.extract(signal);
    EXPECT_EQ(mel.frames, 401);
    EXPECT_EQ(mel.validFrames, 201);
    EXPECT_EQ(mel.validSeconds, 2.0);
    const float minimum = rowsMinimum(mel.values, 201, 64);
    EXPECT_GT(minimum, -100.0f);
    for (std::size_t i = 201 * 64; i < mel.values.size(); ++i) ASSERT_EQ(mel.values[i], minimum);
}

TEST(LogMelExtractor, SilenceAndEmptySignals) {
    struct Case {
        const FrontEndConfig* config;
        std::int64_t count;
        std::int64_t validFrames;
        double validSeconds;
    };
    // An empty signal still has rows: all 1,001 for clap, and 0 / 320 + 1 = 1 for builtIn, both
    // with zero valid seconds.
    const Case cases[] = {{&clap, 0, 1001, 0.0}, {&builtIn, 0, 1, 0.0}, {&clap, 48000, 1001, 10.0},
                          {&builtIn, 32000, 101, 1.0}};
    for (const auto& c : cases) {
        LogMelExtractor extractor(*c.config);
        const std::vector<float> silence(static_cast<std::size_t>(c.count), 0.0f);
        const MelSpectrogram mel = extractor.extract(silence);
        EXPECT_EQ(mel.validFrames, c.validFrames);
        EXPECT_EQ(mel.validSeconds, c.validSeconds);
        EXPECT_TRUE(std::all_of(mel.values.begin(), mel.values.end(), [](float v) { return v == -100.0f; }));
    }
}

// The last row is centred on sample 128,000 and half of it lies past the window. Those samples
// must be mirrored from inside, so overwriting the rest of the signal may not change a single
// value.
TEST(LogMelExtractor, LongSignalReflectsAtTheWindowEndNotIntoTheRest) {
    auto signal = tone(160000, 32000, 500.0);
    const std::vector<float> window(signal.begin(), signal.begin() + 128000);
    for (std::size_t i = 128000; i < signal.size(); ++i) signal[i] = 0.9f;  // never read
    LogMelExtractor extractor(builtIn);
    const MelSpectrogram whole = extractor.extract(signal);
    const MelSpectrogram cut = extractor.extract(window);
    EXPECT_EQ(whole.validFrames, 401);
    EXPECT_EQ(whole.validSeconds, 4.0);
    EXPECT_EQ(whole.values, cut.values);
}

TEST(LogMelExtractor, NonFiniteSamplesReachOnlyTheirFrames) {
    auto signal = tone(64000, 32000, 300.0);
    // Frames reach 512 samples back and 511 ahead, so this sample lies in rows 99 to 101 only. The
    // transform spreads it over the bins of those rows, while rows 90 and 110 stay finite.
    signal[32000] = NAN;  // centre of row 100
    LogMelExtractor extractor(builtIn);
    const MelSpectrogram mel = extractor.extract(signal);
    EXPECT_TRUE(std::isnan(mel.values[100 * 64 + 10]));
    EXPECT_TRUE(std::isfinite(mel.values[90 * 64 + 10]));
    EXPECT_TRUE(std::isfinite(mel.values[110 * 64 + 10]));
}
