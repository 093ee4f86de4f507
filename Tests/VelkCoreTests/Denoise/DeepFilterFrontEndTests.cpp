/*
 * Compares the denoiser's windowed analysis, transform, feature scaling, synthesis and filter step
 * with slow references computed in double precision straight from the formulas. Analyzer and
 * synthesizer carry state from one hop of 480 samples to the next, so the tests feed a fresh
 * object its hops in order. The filter tests work on spectra alone: a fixture supplies five random
 * frames, and the expected result is built from them bin by bin.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>
#include <vector>

#include "DeepFilterTestSupport.hpp"
#include "VelkCore/Features/Audio/Denoise/DeepFilterFrontEnd.hpp"

namespace velk::test {
namespace {

namespace G = DeepFilterGeometry;
using Complex = std::complex<double>;

// The DFT by its definition, in double precision.
std::vector<Complex> directDFT(const std::vector<double>& x) {
    const std::size_t n = x.size();
    std::vector<Complex> out(n / 2 + 1);
    // Real input has a Hermitian spectrum, so bins 0 to n / 2 hold all of it: 481 bins for 960
    // samples.
    for (std::size_t k = 0; k <= n / 2; ++k) {
        Complex sum = 0;
        // The product k * i is reduced modulo n while still an integer, which keeps the angle
        // within one turn and the reference accurate for large products.
        for (std::size_t i = 0; i < n; ++i)
            sum += x[i] * std::polar(1.0, -2.0 * std::numbers::pi * double((k * i) % n) / double(n));
        out[k] = sum;
    }
    return out;
}

// y[n] = sum over k < 960 of X[k] e^(+2 pi i k n / 960), X Hermitian.
std::vector<double> directInverse(const DeepFilterSpectrum& s) {
    std::vector<double> y(G::windowLength);
    for (std::size_t n = 0; n < y.size(); ++n) {
        // Bins 0 and 480 have no mirror partner and count once. At bin 480 the factor e^(pi i n)
        // is 1 for even n and -1 for odd n. Their imaginary parts are not read.
        double sum = s.real[0] + s.real[480] * ((n % 2) ? -1.0 : 1.0);
        // Bins 1 to 479 also stand for their mirror bins 960 - k. Two conjugate terms add up to
        // twice the real part, hence the factor 2.
        for (std::size_t k = 1; k < 480; ++k) {
            const double angle = 2.0 * std::numbers::pi * double((k * n) % 960) / 960.0;
            sum += 2.0 * (s.real[k] * std::cos(angle) - s.imag[k] * std::sin(angle));
        }
        y[n] = sum;
    }
    return y;
}

// Moving n by 480 turns the inner sine into a cosine, so the outer argument becomes pi / 2 minus
// its old value. The squares of w[n] and w[n + 480] therefore add up to 1.
double windowValue(std::size_t n) {
    const double s = std::sin(std::numbers::pi * (double(n) + 0.5) / 960.0);
    return std::sin(std::numbers::pi / 2 * s * s);
}

// Bins 0 and 480 get random imaginary parts too, which no real signal has. The inverse transform
// test needs them to show that they have no effect.
DeepFilterSpectrum randomSpectrum(unsigned seed) {
    const auto values = noise(2 * G::bins, seed);
    DeepFilterSpectrum s;
    std::copy_n(values.begin(), G::bins, s.real.begin());
    std::copy_n(values.begin() + G::bins, G::bins, s.imag.begin());
    return s;
}

TEST(DeepFilterGeometryTests, TablesAreTheTrainedOnes) {
    const std::array<int, 32> expected{2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 5, 5, 7,
                                       7, 8, 10, 12, 13, 15, 18, 20, 24, 28, 31, 37, 42, 50, 56, 67};
    EXPECT_EQ(G::erbWidths(), expected);
    // The band widths must add up to the 481 bins of a spectrum, so that walking the bands by
    // their widths reaches each bin once.
    EXPECT_EQ(std::accumulate(expected.begin(), expected.end(), 0), 481);

    const auto& w = G::window();
    for (std::size_t n = 0; n < 480; ++n) {
        // Windowing before the transform and again after it multiplies a sample by w squared, so
        // overlapping halves restore the input when these two squares sum to 1.
        EXPECT_NEAR(double(w[n]) * w[n] + double(w[n + 480]) * w[n + 480], 1.0, 1e-6) << n;
        // Exact equality: the table has to be the double formula rounded once to float, not a
        // float computation of it.
        EXPECT_EQ(w[n], static_cast<float>(windowValue(n))) << n;
    }
}

TEST(DeepFilterDFTTests, TransformsAreTheUnnormalisedDefinitions) {
    const auto samples = noise(G::windowLength, 11);
    DeepFilterDFT dft;
    DeepFilterSpectrum spectrum;
    dft.transform(std::span<const float, 960>(samples.data(), 960), spectrum);
    const auto reference = directDFT(std::vector<double>(samples.begin(), samples.end()));
    for (std::size_t k = 0; k <= 480; ++k) {
        EXPECT_NEAR(spectrum.real[k], reference[k].real(), 2e-4) << k;
        EXPECT_NEAR(spectrum.imag[k], (k == 0 || k == 480) ? 0.0 : reference[k].imag(), 2e-4) << k;
    }
    EXPECT_EQ(spectrum.imag[0], 0.0f);
    EXPECT_EQ(spectrum.imag[480], 0.0f);

    // The inverse ignores the imaginary parts of bins 0 and 480.
    DeepFilterSpectrum given = randomSpectrum(12);
    std::vector<float> out(960);
    dft.inverseTransform(given, std::span<float, 960>(out.data(), 960));
    const auto expected = directInverse(given);
    for (std::size_t n = 0; n < 960; ++n) EXPECT_NEAR(out[n], expected[n], 1e-3) << n;
}

TEST(DeepFilterAnalyzerTests, TheFirstFrameSeesZerosThenTheHop) {
    const auto signal = noise(2 * G::hop, 21);
    DeepFilterAnalyzer analyzer;
    for (std::size_t frame = 0; frame < 2; ++frame) {
        const auto spectrum = analyzer.analyze(std::span<const float, 480>(signal.data() + frame * 480, 480));
        std::vector<double> windowed(960, 0.0);
        for (std::size_t n = 0; n < 960; ++n) {
            // Each frame joins the previous hop to the new one. For frame 1, n = 0 is sample 0;
            // for frame 0, n = 479 is sample -1, which lies before the signal and counts as zero.
            const std::ptrdiff_t at = std::ptrdiff_t(frame * 480 + n) - 480;
            windowed[n] = at < 0 ? 0.0 : signal[std::size_t(at)] * windowValue(n);
        }
        const auto reference = directDFT(windowed);
        for (std::size_t k = 0; k <= 480; ++k) {
            // Analysis carries the factor 1 / 960, unlike the bare transform tested above, so the
            // unnormalised inverse restores the signal's level without another factor.
            EXPECT_NEAR(spectrum.real[k], reference[k].real() / 960, 3e-7) << frame << " " << k;
            EXPECT_NEAR(spectrum.imag[k], (k == 0 || k == 480) ? 0.0 : reference[k].imag() / 960, 3e-7)
                << frame << " " << k;
        }
    }
}

TEST(DeepFilterAnalyzerTests, RunningMeansStartOnTheirRampsAndFollowTheFormulas) {
    DeepFilterAnalyzer analyzer;
    EXPECT_EQ(analyzer.erbMean[0], -60.0f);
    EXPECT_EQ(analyzer.erbMean[31], -90.0f);
    // 32 bands have 31 steps between them, so the ramp from -60 to -90 falls by 30 / 31 per band.
    EXPECT_FLOAT_EQ(analyzer.erbMean[1], -60.0f - 30.0f / 31.0f);
    EXPECT_EQ(analyzer.unitNorm[0], 0.001f);
    EXPECT_FLOAT_EQ(analyzer.unitNorm[95], 0.0001f);

    // Digital silence: levels of -100 dB.
    const std::vector<float> silence(480, 0.0f);
    const auto silent = analyzer.features(analyzer.analyze(std::span<const float, 480>(silence.data(), 480)));
    // The level is 10 * log10(1e-10) = -100. The mean becomes -100 * 0.01 - 60 * 0.99 = -60.4, and
    // the feature is (-100 + 60.4) / 40 = -0.99. The mean thus moves before it is subtracted; the
    // old mean would give -1.
    EXPECT_NEAR(analyzer.erbMean[0], -60.4f, 1e-5);
    EXPECT_NEAR(silent.erb[0], -0.99f, 1e-6);
    for (std::size_t k = 0; k < 96; ++k) {
        EXPECT_EQ(silent.real[k], 0.0f);
        EXPECT_EQ(silent.imag[k], 0.0f);
    }

    // Two frames of noise against the formulas in double precision.
    std::vector<double> mean(analyzer.erbMean.begin(), analyzer.erbMean.end());
    std::vector<double> norm(analyzer.unitNorm.begin(), analyzer.unitNorm.end());
    const auto signal = noise(960, 31);
    for (std::size_t frame = 0; frame < 2; ++frame) {
        const auto spectrum = analyzer.analyze(std::span<const float, 480>(signal.data() + frame * 480, 480));
        const auto features = analyzer.features(spectrum);
        std::size_t start = 0;
        for (std::size_t b = 0; b < 32; ++b) {
            const auto width = std::size_t(G::erbWidths()[b]);
            double power = 0;
            for (std::size_t k = start; k < start + width; ++k)
                power += double(spectrum.real[k]) * spectrum.real[k] + double(spectrum.imag[k]) * spectrum.imag[k];
            // The power is averaged over the band's bins, so wide and narrow bands compare. The
            // added 1e-10 keeps the logarithm finite and sets the floor at -100 dB.
            const double level = 10 * std::log10(power / double(width) + 1e-10);
            mean[b] = level * 0.01 + mean[b] * 0.99;
            EXPECT_NEAR(features.erb[b], (level - mean[b]) / 40, 1e-4) << frame << " " << b;
            start += width;
        }
        for (std::size_t k = 0; k < 96; ++k) {
            // The running mean follows the magnitude, but the features are divided by its square
            // root. As with the bands, the mean is updated first and then used for the same frame.
            norm[k] = std::hypot(double(spectrum.real[k]), double(spectrum.imag[k])) * 0.01 + norm[k] * 0.99;
            EXPECT_NEAR(features.real[k], spectrum.real[k] / std::sqrt(norm[k]), 1e-4) << k;
            EXPECT_NEAR(features.imag[k], spectrum.imag[k] / std::sqrt(norm[k]), 1e-4) << k;
        }
    }
}

TEST(DeepFilterSynthesizerTests, UnchangedSpectraGiveTheInputOneHopLate) {
    const std::size_t hops = 12;
    const auto signal = noise(hops * 480, 41);
    DeepFilterAnalyzer analyzer;
    DeepFilterSynthesizer synthesizer;
    std::vector<float> out(hops * 480);
    for (std::size_t h = 0; h < hops; ++h) {
        const auto spectrum = analyzer.analyze(std::span<const float, 480>(signal.data() + h * 480, 480));
        synthesizer.synthesize(spectrum, std::span<float, 480>(out.data() + h * 480, 480));
    }
    // The first block is frame 0's first half, which was analysed from the zeros before the
    // signal. Hop h comes out while hop h + 1 goes in, so the last input hop is not seen here.
    for (std::size_t n = 0; n < 480; ++n) EXPECT_NEAR(out[n], 0.0f, 1e-6) << n;
    for (std::size_t n = 480; n < out.size(); ++n) ASSERT_NEAR(out[n], signal[n - 480], 1e-6) << n;
}

class DeepFilterApplyTests : public ::testing::Test {
protected:
    DeepFilterApplyTests() {
        for (unsigned t = 0; t < 5; ++t) spectra.push_back(randomSpectrum(50 + t));
        // The pointers are taken in a second loop because push_back can move the spectra to new
        // storage. The vector must not grow after this point.
        for (const auto& s : spectra) neighbors.push_back(&s);
    }

    // (1, 0) at `tap` of every deep-filtered bin.
    static std::vector<float> passing(std::size_t tap) {
        std::vector<float> coefficients(960, 0.0f);
        // A bin has five taps of two floats, real then imaginary, and 96 bins make 960 values. For
        // k = 3 and tap 2 the real part is at (15 + 2) * 2 = 34.
        for (std::size_t k = 0; k < 96; ++k) coefficients[(5 * k + tap) * 2] = 1.0f;
        return coefficients;
    }

    std::vector<DeepFilterSpectrum> spectra;
    // Ordered in time with the enhanced frame at index 2: two earlier frames come before it and up
    // to two later ones after it.
    std::vector<const DeepFilterSpectrum*> neighbors;
    std::vector<float> ones = std::vector<float>(32, 1.0f);
};

// With fewer than three neighbours there is no index 2, and so no frame to enhance. The answer is
// then a default spectrum rather than an error.
TEST_F(DeepFilterApplyTests, FewerThanThreeNeighboursGiveSilence) {
    for (std::size_t count : {0u, 1u, 2u}) {
        const auto out = DeepFilterApply::enhance(std::span(neighbors).first(count), ones, passing(2));
        EXPECT_EQ(out, DeepFilterSpectrum{}) << count;
    }
}

TEST_F(DeepFilterApplyTests, PassingCoefficientsPickTheirFrame) {
    // Tap 2 with unit gains is the frame itself; tap 0 the frame two before.
    EXPECT_EQ(DeepFilterApply::enhance(neighbors, ones, passing(2)), spectra[2]);
    const auto older = DeepFilterApply::enhance(neighbors, ones, passing(0));
    for (std::size_t k = 0; k < 96; ++k) {
        EXPECT_EQ(older.real[k], spectra[0].real[k]) << k;
        EXPECT_EQ(older.imag[k], spectra[0].imag[k]) << k;
    }
    // Bins from 96 up ignore the coefficients and still come from the enhanced frame, even though
    // the bins below were taken from an older one.
    for (std::size_t k = 96; k < 481; ++k) EXPECT_EQ(older.real[k], spectra[2].real[k]) << k;
}

TEST_F(DeepFilterApplyTests, GainsReachOnlyTheBinsAboveTheDeepFilter) {
    std::vector<float> gains(20);
    for (std::size_t b = 0; b < gains.size(); ++b) gains[b] = 0.1f * float(b + 1);
    const auto out = DeepFilterApply::enhance(neighbors, gains, std::vector<float>(960, 0.0f));
    std::size_t start = 0;
    for (std::size_t b = 0; b < 32; ++b) {
        for (std::size_t k = start; k < start + std::size_t(G::erbWidths()[b]); ++k) {
            // Zero coefficients silence bins 0 to 95; bands without a gain stay as they are.
            const float gain = k < 96 ? 0.0f : (b < gains.size() ? gains[b] : 1.0f);
            EXPECT_EQ(out.real[k], spectra[2].real[k] * gain) << k;
            EXPECT_EQ(out.imag[k], spectra[2].imag[k] * gain) << k;
        }
        start += std::size_t(G::erbWidths()[b]);
    }
}

TEST_F(DeepFilterApplyTests, TheDeepFilterIsAComplexSumWithoutConjugation) {
    std::vector<float> coefficients(960);
    for (std::size_t i = 0; i < coefficients.size(); ++i) coefficients[i] = 0.001f * float(i % 17) - 0.008f;
    struct Case {
        std::size_t neighbours;
        std::size_t coefficientCount;  // taps whose pair lies beyond the end are left out
    };
    // With three or four neighbours the later frames are missing and their taps add nothing. 500
    // coefficients serve bins 0 to 49 in full and no bin above; 501 leave a lone real part at
    // index 500, which must not be used.
    for (const Case c : {Case{5, 960}, Case{4, 960}, Case{3, 960}, Case{5, 500}, Case{5, 501}}) {
        const std::span<const float> given(coefficients.data(), c.coefficientCount);
        const auto out = DeepFilterApply::enhance(std::span(neighbors).first(c.neighbours), ones, given);
        for (std::size_t k = 0; k < 96; ++k) {
            Complex sum = 0;
            for (std::size_t t = 0; t < std::min<std::size_t>(c.neighbours, 5); ++t) {
                const std::size_t at = (5 * k + t) * 2;
                if (at + 1 >= given.size()) continue;
                // Plain complex product: (a + bi)(c + di) has the real part ac - bd. Conjugating a
                // factor would turn that into ac + bd and fail here.
                sum += Complex(spectra[t].real[k], spectra[t].imag[k]) * Complex(given[at], given[at + 1]);
            }
            EXPECT_NEAR(out.real[k], sum.real(), 1e-6) << c.neighbours << " " << c.coefficientCount << " " << k;
            EXPECT_NEAR(out.imag[k], sum.imag(), 1e-6) << c.neighbours << " " << c.coefficientCount << " " << k;
        }
    }
}

}  // namespace
}  // namespace velk::test
