/*
 * Tests pitch, key and tempo estimation on synthetic signals whose answers are known. Sines and
 * noise go to the YIN difference kernel and to YinWorkspace; chords go through
 * DescriptorAnalyzer::computeChroma, whose stored chroma then feeds PitchKeyEstimator::key; click
 * trains stand in for spectral flux in TempoEstimator. The two kernel tests redo the work with
 * plain loops, while the others pin estimates, limits and refusals. The analyzer keeps the bin
 * table and chroma of its latest call, so computeChroma must run before they are read.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "VelkCore/Features/Audio/FrontEnd/SharedDFT.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Features/Audio/Descriptors/PitchKeyEstimator.hpp"
#include "VelkCore/Features/Audio/Descriptors/SharedDescriptorTables.hpp"
#include "VelkCore/Features/Audio/Descriptors/TempoEstimator.hpp"
#include "VelkCore/Features/Audio/Descriptors/YinWorkspace.hpp"
#include "Spectral/csimd_spectral.h"

using namespace velk;

namespace {

std::vector<float> sinePitchKeyTempo(std::int64_t count, double rate, double hz, double amplitude = 0.5) {
    std::vector<float> x(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i)
        x[static_cast<std::size_t>(i)] = static_cast<float>(amplitude * std::sin(2 * M_PI * hz * i / rate));
    return x;
}

// Note 69 is A4 at 440 Hz, and 12 notes double the frequency, so 81 gives 880 Hz.
double midiHz(int note) { return 440.0 * std::pow(2.0, (note - 69) / 12.0); }

// Triads of notes with three harmonics each, one second per chord.
std::vector<float> chords(const std::vector<std::vector<int>>& progression, double rate) {
    // Each chord fills its own second and its sines start again at phase zero. Three notes with
    // amplitudes 0.1, 0.05 and 0.033 add up to at most 0.55, so the sum stays within +-1.
    const auto perChord = static_cast<std::int64_t>(rate);
    std::vector<float> x(static_cast<std::size_t>(perChord * static_cast<std::int64_t>(progression.size())), 0.0f);
    for (std::size_t c = 0; c < progression.size(); ++c)
        for (int note : progression[c])
            for (int harmonic = 1; harmonic <= 3; ++harmonic)
                for (std::int64_t i = 0; i < perChord; ++i)
                    x[c * perChord + i] += static_cast<float>(0.1 / harmonic *
                                                              std::sin(2 * M_PI * midiHz(note) * harmonic * i / rate));
    return x;
}

}  // namespace

// ---- YIN ----

TEST(YinDifference, KernelMatchesTheDirectSum) {
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> noise(-0.3f, 0.3f);
    // The transform must hold the 2048-sample window plus the largest lag, or the correlation
    // would wrap round: 2048 + 1600 = 3648 fits in 4096, but 2048 + 2400 = 4448 needs 8192. The
    // signal has exactly that length, so the last read below, x[2047 + maxLag], is its final
    // sample.
    for (auto [n, maxLag] : {std::pair{4096, 1600}, std::pair{8192, 2400}}) {
        SCOPED_TRACE(n);
        auto x = sinePitchKeyTempo(2048 + maxLag, 48000, 330.0);
        for (auto& v : x) v += noise(rng);
        std::vector<float> a(n / 2), b(n / 2), c(n / 2), d(n / 2), e(n / 2), f(n / 2), diff(maxLag + 1);
        csimd_yin_diff_f32(SharedDFT::Cache::shared().setup(n, true), SharedDFT::Cache::shared().setup(n, false), n,
                           x.data(), 2048, maxLag, a.data(), b.data(), c.data(), d.data(), e.data(), f.data(),
                           diff.data());
        EXPECT_EQ(diff[0], 0.0f);
        for (int tau = 1; tau <= maxLag; ++tau) {
            double expected = 0;
            for (int j = 0; j < 2048; ++j) {
                const double step = static_cast<double>(x[j]) - x[j + tau];
                expected += step * step;
            }
            // The relative part covers rounding that grows with the sum. The absolute part is
            // needed at lags near a whole period, where the expected value can be small while the
            // terms behind it are large.
            ASSERT_NEAR(diff[tau], expected, 1e-3 + 2e-5 * expected) << tau;
        }
    }
}

TEST(YinWorkspace, PitchOfTones) {
    struct Case {
        double rate;
        double hz;
        double expected;
        double tolerance;
    };
    const Case cases[] = {
        {48000, 1000, 1000.2, 0.05}, {48000, 440, 440.02, 0.02}, {44100, 440, 440.0, 0.2},
        {96000, 440, 440.0, 0.2},  // largest lag limited to 2400: the 8192-point transform
        {48000, 82.41, 82.41, 0.1},
    };
    // One workspace serves all cases, so it has to cope with the rate, lag range and transform
    // size changing between calls.
    YinWorkspace yin;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " " << c.hz);
        const auto x = sinePitchKeyTempo(static_cast<std::int64_t>(c.rate), c.rate, c.hz);
        const auto pitch = yin.pitch(x.data(), static_cast<std::int64_t>(x.size()), c.rate, 1000);
        ASSERT_TRUE(pitch.has_value());
        EXPECT_NEAR(*pitch, c.expected, c.tolerance);
    }
}

TEST(YinWorkspace, NoPitchWithoutEnoughSignalOrPeriodicity) {
    YinWorkspace yin;
    // At 48 kHz the largest lag T is 1600, so 1600 + 2049 = 3649 samples are refused and 3650 are
    // the fewest that work.
    const auto x = sinePitchKeyTempo(3650, 48000, 440);
    EXPECT_FALSE(yin.pitch(x.data(), 3649, 48000, 0));  // T + 2049 >= count
    EXPECT_TRUE(yin.pitch(x.data(), 3650, 48000, 0));
    const std::vector<float> silence(48000, 0.0f);
    // Silence matches itself perfectly at each lag, which must not be taken for a period.
    EXPECT_FALSE(yin.pitch(silence.data(), 48000, 48000, 0));
    std::mt19937 rng(2);
    std::uniform_real_distribution<float> noise(-1, 1);
    std::vector<float> white(48000);
    for (auto& v : white) v = noise(rng);
    EXPECT_FALSE(yin.pitch(white.data(), 48000, 48000, 0));
    // NaN fails each ordered comparison, so a plain test for rate <= 0 would let it through. The
    // rate of 50 is finite and positive, yet still gives no pitch.
    for (double rate : {double(NAN), double(INFINITY), 0.0, -48000.0, 50.0}) EXPECT_FALSE(yin.pitch(x.data(), 3650, rate, 0)) << rate;
}

TEST(YinWorkspace, CentreNearTheEndMovesTheWindowBack) {
    auto x = sinePitchKeyTempo(48000, 48000, 440);
    const auto high = sinePitchKeyTempo(24000, 48000, 880);
    // The tone jumps from 440 to 880 Hz at the middle, so the pitch found tells which half the
    // window was in.
    std::copy(high.begin(), high.end(), x.begin() + 24000);
    YinWorkspace yin;
    const auto early = yin.pitch(x.data(), 48000, 48000, 2000);
    // The centre lies far past the 48000 samples. A window pushed back to the end spans about 3650
    // samples and so stays inside the 880 Hz half.
    const auto late = yin.pitch(x.data(), 48000, 48000, 1'000'000);
    ASSERT_TRUE(early && late);
    EXPECT_NEAR(*early, 440, 0.5);
    EXPECT_NEAR(*late, 880, 1);
}

// ---- chroma and key ----

TEST(Chroma, BinTableCoversC3ToB6) {
    DescriptorAnalyzer analyzer;
    // -1 means that no bin table has been built yet.
    EXPECT_EQ(analyzer.cachedChromaRate(), -1);
    const auto x = sinePitchKeyTempo(8192, 48000, 440);
    analyzer.computeChroma(x.data(), 8192, 48000);
    EXPECT_EQ(analyzer.cachedChromaRate(), 48000);
    // Bins are 48000 / 4096 = 11.72 Hz apart. Bin 11 is the first within half a semitone of C3
    // (130.8 Hz), and bin 173 the last within half a semitone of B6 (1975.5 Hz), hence 173 - 11 +
    // 1 = 163 bins.
    EXPECT_EQ(analyzer.chromaStart(), 11);
    EXPECT_EQ(analyzer.chromaCount(), 163);  // bins 11 ... 173
    ASSERT_EQ(analyzer.chromaClass().size(), 163u);
    EXPECT_EQ(analyzer.chromaClass().front(), 0);  // 128.9 Hz: C3
    // The class table starts at the first chroma bin, so a bin's index is its number less
    // chromaStart().
    EXPECT_EQ(analyzer.chromaClass()[37 - 11], 9);  // 433.6 Hz: A4
    EXPECT_EQ(analyzer.chromaClass().back(), 11);  // 2027 Hz: B6
    // A new rate on the same analyzer must rebuild the table: at 44.1 kHz the bins are 10.77 Hz
    // apart and the same notes fall on other bins.
    analyzer.computeChroma(x.data(), 8192, 44100);
    EXPECT_EQ(analyzer.cachedChromaRate(), 44100);
    EXPECT_EQ(analyzer.chromaStart(), 12);
    EXPECT_EQ(analyzer.chromaCount(), 189 - 12);  // bins 12 ... 188
}

TEST(Chroma, KernelMatchesTheStraightforwardFormBitForBit) {
    const auto& tables = SharedDescriptorTables::shared();
    DescriptorAnalyzer analyzer;
    const auto music = chords({{60, 64, 67}, {65, 69, 72}, {67, 71, 74}}, 48000);
    // Counts for each of the three hops, and shorter than one frame.
    for (std::int64_t count : {4095, 15000, 40000, 144000}) {
        SCOPED_TRACE(count);
        const float strength = analyzer.computeChroma(music.data(), count, 48000);
        const std::int32_t start = analyzer.chromaStart(), n = analyzer.chromaCount();
        const auto& classes = analyzer.chromaClass();

        std::vector<float> acc(2048, 0.0f), re(2048), im(2048), outRe(2048), outIm(2048);
        std::array<double, 12> chroma{};
        double total = 0, sum = 0;
        // Longer sounds take wider steps: 15000 samples give 6 frames at hop 2048, 40000 give 9 at
        // 4096, and 144000 give 18 at 8192. A count of 4095 gives none.
        const std::int64_t hop = count < 4 * 4096 ? 2048 : count < 12 * 4096 ? 4096 : 8192;
        // Magnitudes are needed four bins beyond the chroma range on both sides: for bins 11 to
        // 173 that is 7 to 177. The max with 5 keeps lo at 1 or more, so bin 0 is never used.
        const int lo = std::max(start, 5) - 4, hi = std::min(start + n + 4, 2048) - 1;
        for (std::int64_t s = 0; count >= 4096 && s + 4096 <= count; s += hop) {
            // The real frame is packed for a half-size transform, even samples as real parts and
            // odd ones as imaginary parts, with the window split the same way.
            for (int i = 0; i < 2048; ++i) {
                re[i] = music[s + 2 * i] * tables.wEven[i];
                im[i] = music[s + 2 * i + 1] * tables.wOdd[i];
            }
            csimd_dft_execute(tables.dftSetup, re.data(), im.data(), outRe.data(), outIm.data());
            for (int k = lo; k <= hi; ++k) acc[k] += std::sqrt(outRe[k] * outRe[k] + outIm[k] * outIm[k]);
        }
        for (int k = start; count >= 4096 && k < start + n; ++k) {
            float local = 0;
            int used = 0;
            // The nearest bins are skipped, since a windowed peak spills into them and would raise
            // its own background. The order of the offsets matters because the float sum is
            // compared bit for bit.
            for (int d : {-4, -3, -2, 2, 3, 4})
                if (k + d >= lo && k + d <= hi) {
                    local += acc[k + d];
                    ++used;
                }
            // A bin counts only by what rises above 1.6 times its surroundings: 10 over a mean of
            // 5 adds 2, while 10 over a mean of 7 is below 11.2 and adds nothing.
            const float excess = acc[k] - 1.6f * (used ? local / static_cast<float>(used) : 0.0f);
            if (excess > 0) {
                chroma[classes[k - start]] += excess;
                total += excess;
            }
            // Bins without an excess count here too, so strength is the share of the whole
            // magnitude that stands out as peaks.
            sum += acc[k];
        }
        EXPECT_EQ(analyzer.chroma(), chroma);
        EXPECT_EQ(strength, sum > 1e-9 ? static_cast<float>(total / sum) : 0.0f);
        if (count < 4096) {
            EXPECT_EQ(strength, 0.0f);
        }
    }
}

TEST(Chroma, SilenceHasNoStrength) {
    DescriptorAnalyzer analyzer;
    const std::vector<float> silence(48000, 0.0f);
    EXPECT_EQ(analyzer.computeChroma(silence.data(), 48000, 48000), 0.0f);
    EXPECT_EQ(analyzer.chroma(), (std::array<double, 12>{}));
    EXPECT_EQ(analyzer.computeChroma(silence.data(), 48000, NAN), 0.0f);
}

TEST(PitchKeyEstimator, KeysOfProfiles) {
    // Moves the profile so that its first entry lands on the tonic's class: with tonic 9, entry 0
    // goes to A and entry 3 wraps round to C.
    auto rotated = [](const std::array<double, 12>& profile, int tonic) {
        std::vector<double> chroma(12);
        for (int k = 0; k < 12; ++k) chroma[(tonic + k) % 12] = profile[k];
        return chroma;
    };
    EXPECT_EQ(PitchKeyEstimator::key(rotated(PitchKeyEstimator::major, 0)), "C major");
    EXPECT_EQ(PitchKeyEstimator::key(rotated(PitchKeyEstimator::major, 1)), "C# major");
    EXPECT_EQ(PitchKeyEstimator::key(rotated(PitchKeyEstimator::minor, 9)), "A minor");
    EXPECT_EQ(PitchKeyEstimator::key(rotated(PitchKeyEstimator::minor, 11)), "B minor");
    EXPECT_EQ(PitchKeyEstimator::key(std::vector<double>(12, 1.0)), std::nullopt);  // flat
    EXPECT_EQ(PitchKeyEstimator::key(std::vector<double>(12, 0.0)), std::nullopt);
    EXPECT_EQ(PitchKeyEstimator::key(std::vector<double>(11, 1.0)), std::nullopt);
    std::vector<double> tritone(12, 1.0);
    // Turning this chroma by six classes leaves it unchanged, so a key and the one six semitones
    // away fit it equally well.
    tritone[0] = tritone[6] = 2.0;  // fits no key well
    EXPECT_EQ(PitchKeyEstimator::key(tritone), std::nullopt);
}

TEST(PitchKeyEstimator, KeysOfSyntheticChordProgressions) {
    struct Case {
        std::vector<std::vector<int>> progression;
        const char* key;
    };
    // Voiced from C5 up: below it the 11.7 Hz bins are too coarse to tell
    // neighbouring semitones apart.
    const Case cases[] = {
        {{{72, 76, 79}, {77, 81, 84}, {79, 83, 86}, {72, 76, 79}}, "C major"},  // C F G C
        {{{69, 72, 76}, {74, 77, 81}, {76, 80, 83}, {69, 72, 76}}, "A minor"},  // Am Dm E Am
        {{{74, 78, 81}, {79, 83, 86}, {81, 85, 88}, {74, 78, 81}}, "D major"},  // D G A D
    };
    DescriptorAnalyzer analyzer;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto music = chords(c.progression, 48000);
        // chroma() below returns what this call stored, so the call has to come first for each
        // progression. Four seconds of sound use the widest hop.
        const float strength = analyzer.computeChroma(music.data(), static_cast<std::int64_t>(music.size()), 48000);
        EXPECT_GE(strength, 0.12f);
        EXPECT_EQ(PitchKeyEstimator::key(analyzer.chroma()), c.key);
    }
}

// ---- tempo ----

namespace {

// Flux with a unit spike at each click position.
std::vector<float> clicks(std::int64_t n, double period, double offset = 0) {
    std::vector<float> flux(static_cast<std::size_t>(n), 0.0f);
    // Positions add up unrounded, so a fractional period holds on average: 62.5 gives 0, 63, 125,
    // 188. The modulo is for a last click that rounds up to n, which would otherwise be written
    // past the end.
    for (double t = offset; t < static_cast<double>(n); t += period) flux[static_cast<std::size_t>(std::lround(t)) % n] = 1.0f;
    return flux;
}

}  // namespace

TEST(TempoEstimator, SeventeenFluxValuesAreTheFewestThatGiveATempo) {
    const auto flux = clicks(17, 4);  // 8 values per second: lag 4 is 120 bpm
    // Sixteen values are refused both when the count argument says so and when the span itself is
    // that short.
    EXPECT_FALSE(TempoEstimator::estimate(flux, 16, 8, std::nullopt));
    EXPECT_FALSE(TempoEstimator::estimate(std::span(flux).first(16), std::nullopt, 8, std::nullopt));
    const auto result = TempoEstimator::estimate(flux, std::nullopt, 8, std::nullopt);
    ASSERT_TRUE(result);
    EXPECT_NEAR(result->bpm, 120, 1.5);  // the short autocorrelation leans the peak a little
}

TEST(TempoEstimator, ClickTracks) {
    // The tempo is 60 * frameRate / period, so 93.75 values a second and a click every 40 give
    // 140.625. The onset counts are one below the number of clicks, because the click at index 0
    // isn't counted: 500 values with period 25 hold 20 clicks and give 19.
    struct Case {
        double frameRate;
        std::int64_t n;
        double period;  // frames between clicks
        double bpm;
        double tolerance;
        std::int64_t onsets;
    };
    const Case cases[] = {
        {50, 500, 25, 120, 0.01, 19},      // CLAP descriptor frames
        {93.75, 1000, 62.5, 90, 0.5, 15},  // plain analysis at 48 kHz
        {93.75, 400, 40, 140.6, 0.5, 9},
        {50, 500, 12.5, 120, 0.01, 19},    // 240 bpm lies above the range: its half is found
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frameRate << " " << c.period);
        const auto result = TempoEstimator::estimate(clicks(c.n, c.period), std::nullopt, c.frameRate, std::nullopt);
        ASSERT_TRUE(result);
        EXPECT_NEAR(result->bpm, c.bpm, c.tolerance);
        EXPECT_GT(result->confidence, 0.4);
        EXPECT_LE(result->confidence, 1.0);
        // The row with period 12.5 has 40 clicks at twice the tempo found, so its onset count
        // isn't compared.
        if (c.period >= 25) {
            EXPECT_EQ(result->onsets, c.onsets);
        }
    }
}

TEST(TempoEstimator, LagsStopAtHalfTheFluxValues) {
    // 93.75 values a second and a click every 93 values (60.5 bpm): found
    // with 186 values, out of reach with 170 (largest lag 85).
    const auto flux = clicks(186, 93, 5);
    // The largest lag is 186 / 2 = 93, exactly the click spacing.
    const auto found = TempoEstimator::estimate(flux, std::nullopt, 93.75, std::nullopt);
    ASSERT_TRUE(found);
    EXPECT_NEAR(found->bpm, 93.75 * 60 / 93, 0.5);
    const auto shorter = TempoEstimator::estimate(flux, 170, 93.75, std::nullopt);
    // With the true lag out of reach, either no result or a clearly different tempo is accepted.
    EXPECT_TRUE(!shorter || std::abs(shorter->bpm - 60.5) > 5);
}

TEST(TempoEstimator, WholeFileSnapping) {
    // 118.5 bpm over 8 s is 15.8 beats. Taking 16 beats gives 16 * 60 / 8 = 120.
    EXPECT_EQ(TempoEstimator::snappedToWholeFile(118.5, 8.0), 120.0);
    EXPECT_EQ(TempoEstimator::snappedToWholeFile(118.5, 7.9), 16 * 60 / 7.9);
    // 59.5 bpm is 7.9 beats and 241 bpm is 32.1, yet both end at the tempo of 16 beats.
    EXPECT_EQ(TempoEstimator::snappedToWholeFile(59.5, 8.0), 120.0);  // half tempo
    EXPECT_EQ(TempoEstimator::snappedToWholeFile(241.0, 8.0), 120.0);  // double tempo
    // 13.3 beats are too far from a count that is accepted, so the value stays; 13 beats would
    // have given 97.5.
    EXPECT_EQ(TempoEstimator::snappedToWholeFile(100.0, 8.0), 100.0);
    // Two beats in one second would be 120 bpm, but a file this short isn't snapped.
    EXPECT_EQ(TempoEstimator::snappedToWholeFile(118.5, 1.0), 118.5);

    // A loop of 8 s whose clicks drift measures near 118.5 and snaps to 120.
    const auto flux = clicks(400, 50 * 60 / 118.5);
    // No file length is passed, so this is the estimate before snapping. The 400 values at 50 a
    // second make up the 8 s given further down.
    const auto raw = TempoEstimator::estimate(flux, std::nullopt, 50, std::nullopt);
    ASSERT_TRUE(raw);
    EXPECT_NE(raw->bpm, 120.0);
    EXPECT_NEAR(raw->bpm, 118.5, 2.5);
    EXPECT_EQ(TempoEstimator::estimate(flux, std::nullopt, 50, 8.0)->bpm, 120.0);
    EXPECT_EQ(TempoEstimator::estimate(flux, std::nullopt, 50, 7.9)->bpm, 16 * 60 / 7.9);
}

TEST(TempoEstimator, NothingFromFlatOrUnusableInput) {
    // A level that never changes has no onsets and no lag that stands out.
    const std::vector<float> flat(200, 0.5f);
    EXPECT_FALSE(TempoEstimator::estimate(flat, std::nullopt, 50, std::nullopt));
    const auto flux = clicks(200, 25);
    EXPECT_FALSE(TempoEstimator::estimate(flux, std::nullopt, NAN, std::nullopt));
    EXPECT_FALSE(TempoEstimator::estimate(flux, std::nullopt, 2, std::nullopt));  // no lag range
    // A count beyond the values given uses what there is.
    EXPECT_EQ(TempoEstimator::estimate(flux, 10'000, 50, std::nullopt),
              TempoEstimator::estimate(flux, std::nullopt, 50, std::nullopt));
}

TEST(TempoEstimator, OnsetsCloserThanFortyEightMillisecondsCountOnce) {
    // At 93.75 values a second the spacing is 5 values (53 ms).
    auto flux = clicks(1000, 62.5, 10);
    // The offset of 10 keeps the first click away from index 0, so all 16 clicks, from 10 to
    // 947.5, count.
    const auto single = TempoEstimator::estimate(flux, std::nullopt, 93.75, std::nullopt);
    // The loop tests this copy, not flux itself. Otherwise each added spike would set off another
    // three values later, and so on to the end.
    const auto clicksOnly = flux;
    for (std::size_t i = 0; i + 3 < flux.size(); ++i)
        if (clicksOnly[i] == 1.0f) flux[i + 3] = 1.0f;  // a second spike 32 ms later
    const auto doubled = TempoEstimator::estimate(flux, std::nullopt, 93.75, std::nullopt);
    ASSERT_TRUE(single && doubled);
    // The added spikes come 3 values after the clicks, inside the spacing of 5, so the count must
    // not change.
    EXPECT_EQ(doubled->onsets, single->onsets);
    EXPECT_EQ(single->onsets, 16);
}
