/*
 * Checks the descriptor analysis at two levels: the whole analyzer, fed synthetic sounds whose
 * level, pitch and tempo are known beforehand, and the STFT kernel, called directly. The analyzer
 * tests build their input from sines, noise and decaying bursts, then vary the hints to show which
 * results are measured and which are taken from the caller. The kernel tests compare per-frame
 * energy, centroid and flux first with a slow double-precision transform, then with the fused
 * pass. Random input uses fixed seeds, so a failure repeats.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Features/Audio/Descriptors/SharedDescriptorTables.hpp"
#include "csimd.h"

using namespace velk;

namespace {

std::vector<float> sine(double seconds, double rate, double hz, double amplitude = 0.5) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return out;
}

// Noise bursts decaying over 50 ms, one every beat: a drum loop.
std::vector<float> drumLoop(double seconds, double rate, double bpm) {
    // The buffer starts silent and only the bursts are written. At 48 kHz and 120 bpm a burst
    // fills 2,400 samples out of every 24,000, so 4 s hold eight of them.
    std::vector<float> out(static_cast<std::size_t>(seconds * rate), 0.0f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1, 1);
    const double period = 60.0 / bpm * rate;
    // The start stays a double and is truncated only when indexing, so a tempo whose period is not
    // a whole number of samples does not drift.
    for (double start = 0; start < static_cast<double>(out.size()); start += period)
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.05 * rate); ++i) {
            const auto at = static_cast<std::size_t>(start) + i;
            // A burst that begins near the end is cut off at the last sample.
            if (at >= out.size()) break;
            // The decay constant is 10 ms, so the level is down to exp(-5), about 0.7 %, when the
            // burst stops at 50 ms.
            out[at] = 0.8f * noise(random) * std::exp(-static_cast<float>(i) / static_cast<float>(0.01 * rate));
        }
    return out;
}

TEST(DescriptorAnalysis, UnmeasurableInputGivesTheQuietRecord) {
    DescriptorAnalyzer analyzer;
    // Every hint is filled in on purpose: the comparisons below then also show that no hint leaks
    // into the record of a sound that can't be measured.
    const FileDescriptorHints hints{true, 120.0, "A minor", "A4"};
    const auto quiet = DescriptorAnalyzer::quietRecord();
    EXPECT_EQ(quiet, (SoundDescriptors{-120, -120, 0, 0, false, std::nullopt, 0, std::nullopt, std::nullopt}));

    const auto tone = sine(1.0, 48000, 440);
    EXPECT_EQ(analyzer.analyze(std::vector<float>{}, 48000, 1, hints), quiet);
    // A valid pointer with a count of zero must give the same result as an empty vector.
    EXPECT_EQ(analyzer.analyze(tone.data(), 0, 48000, 1, hints), quiet);
    // These two rates lie outside the accepted range, one at each end; the sound itself is fine.
    EXPECT_EQ(analyzer.analyze(tone, 0.5, 1, hints), quiet);
    EXPECT_EQ(analyzer.analyze(tone, 2e6, 1, hints), quiet);
    // A level of 1e-7 is -140 dB, below the -120 dB that the quiet record carries.
    EXPECT_EQ(analyzer.analyze(std::vector<float>(48000, 1e-7f), 48000, 1, hints), quiet);
    auto withNaN = tone;
    // One NaN among 48,000 samples is enough to make the whole sound unmeasurable.
    withNaN[100] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(analyzer.analyze(withNaN, 48000, 1, hints), quiet);
    // The limits themselves are measurable.
    EXPECT_NE(analyzer.analyze(tone, 1e6, 1, {}), quiet);
}

TEST(DescriptorAnalysis, SineIsMeasuredForPitch) {
    DescriptorAnalyzer analyzer;
    const auto d = analyzer.analyze(sine(2.0, 48000, 440), 48000, 2.0, {});
    // About -6.02 dB for the peak and -9.03 dB for the loudness, which leaves a crest of about
    // 3.01 dB.
    EXPECT_NEAR(d.peakDB, 20 * std::log10(0.5), 0.01);
    EXPECT_NEAR(d.loudnessDB, 10 * std::log10(0.125), 0.05);  // mean square of a sine is A^2 / 2
    EXPECT_NEAR(d.crestDB, d.peakDB - d.loudnessDB, 1e-9);
    EXPECT_NEAR(d.centroidHz, 440, 30);
    EXPECT_FALSE(d.isLoop);
    EXPECT_EQ(d.bpm, std::nullopt);
    EXPECT_EQ(d.bpmConfidence, 0);
    ASSERT_TRUE(d.pitchHz);
    EXPECT_NEAR(*d.pitchHz, 440, 2);
    EXPECT_EQ(d.keyName, "A4");
}

TEST(DescriptorAnalysis, HintsWinOverMeasurement) {
    DescriptorAnalyzer analyzer;
    const auto tone = sine(1.2, 48000, 440);
    // A short sound with a name tempo: bpm from the hint, pitch still measured.
    const auto named = analyzer.analyze(tone, 48000, 1.2, {false, 120.0, std::nullopt, std::nullopt});
    EXPECT_EQ(named.bpm, 120.0);
    EXPECT_EQ(named.bpmConfidence, 1);
    // A tempo hint alone doesn't turn the sound into a loop; the first hint field does that in the
    // ACID case below.
    EXPECT_FALSE(named.isLoop);
    EXPECT_EQ(named.keyName, "A4");

    // A key hint replaces key and pitch measurement.
    const auto keyed = analyzer.analyze(tone, 48000, 1.2, {false, std::nullopt, "A minor", std::nullopt});
    EXPECT_EQ(keyed.keyName, "A minor");
    EXPECT_EQ(keyed.pitchHz, std::nullopt);

    // An ACID loop is a loop however short; its key comes from chroma, never pitch.
    const auto acid = analyzer.analyze(tone, 48000, 1.2, {true, 120.0, std::nullopt, std::nullopt});
    EXPECT_TRUE(acid.isLoop);
    EXPECT_EQ(acid.pitchHz, std::nullopt);
    EXPECT_EQ(acid.bpm, 120.0);

    // Silence under the pitch detector: the name's note stands in.
    std::vector<float> noise(48000);
    std::mt19937 random(3);
    std::uniform_real_distribution<float> uniform(-0.5f, 0.5f);
    for (float& x : noise) x = uniform(random);
    const auto noted = analyzer.analyze(noise, 48000, 1, {false, std::nullopt, std::nullopt, "C#3"});
    // White noise has no period to find, so the pitch stays empty and the key name can only have
    // come from the hint.
    EXPECT_EQ(noted.pitchHz, std::nullopt);
    EXPECT_EQ(noted.keyName, "C#3");
}

TEST(DescriptorAnalysis, RhythmicSoundIsALoopWithMeasuredTempo) {
    DescriptorAnalyzer analyzer;
    const auto loop = drumLoop(4.0, 48000, 120);
    // With empty hints, both the loop flag and the tempo have to come from the samples.
    const auto d = analyzer.analyze(loop, 48000, 4.0, {});
    EXPECT_TRUE(d.isLoop);
    ASSERT_TRUE(d.bpm);
    EXPECT_NEAR(*d.bpm, 120, 1);
    EXPECT_GE(d.bpmConfidence, 0.3);
    EXPECT_EQ(d.pitchHz, std::nullopt);
}

// The unnormalised DFT magnitudes of a Hann-windowed frame, in double precision.
std::vector<double> referenceMagnitudes(const std::vector<float>& frame) {
    const std::size_t n = frame.size();
    // Bins run from DC to Nyquist inclusive, 513 for a frame of 1,024.
    std::vector<double> mag(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k) {
        std::complex<double> sum = 0;
        for (std::size_t j = 0; j < n; ++j) {
            // The window divides by n, not n - 1, so it is the periodic Hann; the symmetric form
            // would give slightly different magnitudes.
            const double w = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(j) / static_cast<double>(n));
            sum += w * frame[j] * std::polar(1.0, -2 * std::numbers::pi * static_cast<double>(k * j) / static_cast<double>(n));
        }
        mag[k] = std::abs(sum);
    }
    return mag;
}

TEST(DescriptorKernel, FramesMatchAReferenceTransform) {
    const auto& t = SharedDescriptorTables::sharedShort();
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-1, 1);
    // Samples repeat every 512 up to 3072, then silence: frames 1 to 5 hold
    // the same samples (the first of them must be the loudest), frame 7 is silent.
    std::vector<float> x(512 * 8, 0.0f);
    for (std::size_t i = 0; i < 512; ++i) x[i] = uniform(random);
    for (std::size_t i = 512; i < 3072; ++i) x[i] = x[i % 512];

    std::vector<float> magA(513), magB(513);
    std::vector<float> energy(9), centroids(9), flux(9);
    // Neither -1 can be a real result, since energies are sums of magnitudes and indexes start at
    // 0, so the checks at the end prove that the kernel wrote both.
    float maxEnergy = -1;
    std::int32_t maxIndex = -1;
    csimd_descriptor_stft_f32(t.dftSetup, 1024, 512, x.data(), static_cast<std::int64_t>(x.size()), t.wEven.data(),
                              t.wOdd.data(), 48000.0f / 1024, magA.data(), magB.data(), 9, 1, energy.data(),
                              centroids.data(), flux.data(), &maxEnergy, &maxIndex);
    // Frame 0 is compared with silence, so its flux equals its whole energy.
    std::vector<double> previous(513, 0.0);
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        std::vector<float> frame(1024, 0.0f);
        for (int j = 0; j < 1024; ++j) {
            // Frame i starts one hop before i * 512: frame 0 covers -512 to 511 and frame 8 covers
            // 3584 to 4607. The position must be signed, and whatever falls outside the 4,096
            // samples stays zero.
            const long p = i * 512 - 512 + j;
            if (p >= 0 && p < static_cast<long>(x.size())) frame[static_cast<std::size_t>(j)] = x[static_cast<std::size_t>(p)];
        }
        const auto mag = referenceMagnitudes(frame);
        double e = 0, w = 0, f = 0;
        for (std::size_t k = 0; k < mag.size(); ++k) {
            e += mag[k];
            w += static_cast<double>(k) * mag[k];
            // Only bins that grew count towards flux; falling ones add nothing.
            f += std::max(mag[k] - previous[k], 0.0);
        }
        previous = mag;
        EXPECT_NEAR(energy[static_cast<std::size_t>(i)], e, 1e-3 * e + 1e-6);
        // A silent frame has no centre of mass; the guard avoids 0 / 0 and expects 0 Hz.
        EXPECT_NEAR(centroids[static_cast<std::size_t>(i)], e > 0 ? 48000.0 / 1024 * w / e : 0.0, 0.05);
        // The tolerance follows the energy, not the flux: in frames 2 to 5 the flux is about zero
        // while rounding error still scales with the magnitudes being subtracted.
        EXPECT_NEAR(flux[static_cast<std::size_t>(i)], f, 2e-3 * e + 1e-3);
    }
    EXPECT_EQ(energy[7], 0.0f);
    EXPECT_EQ(centroids[7], 0.0f);
    EXPECT_EQ(flux[7], 0.0f);
    // Exact equality is intended: identical samples must give identical sums, which creates the
    // tie that the index check below resolves in favour of the earliest frame.
    for (int i = 2; i <= 5; ++i) EXPECT_EQ(energy[static_cast<std::size_t>(i)], energy[1]);
    EXPECT_EQ(flux[2], 0.0f);  // same magnitudes as the frame before
    EXPECT_EQ(maxEnergy, energy[1]);
    EXPECT_EQ(maxIndex, 1);
}

// The plain analysis's kernel and the fused pass read a descriptor frame
// alike (zeros outside the samples, the same window and transform), so with
// no log-mel rows the two must agree bit for bit, silent frames and all.
TEST(DescriptorKernel, FramesEqualTheFusedPassWithoutRows) {
    const auto& t = SharedDescriptorTables::sharedShort();
    std::mt19937 random(4);
    std::uniform_real_distribution<float> uniform(-1, 1);
    // These lengths give 1, 10 and 63 frames; 300 samples is less than one hop.
    for (const std::size_t n : {std::size_t(300), std::size_t(5000), std::size_t(32000)}) {
        for (const int computeFlux : {0, 1}) {
            SCOPED_TRACE(testing::Message() << n << " samples, flux " << computeFlux);
            std::vector<float> x(n);
            for (float& v : x) v = uniform(random) * 0.3f;
            // Zeros from 1000 to 3499 cover frames 3, 4 and 5 completely, while their neighbours
            // are only partly silent.
            if (n > 4000) std::fill(x.begin() + 1000, x.begin() + 3500, 0.0f);  // silent frames inside
            const auto frames = static_cast<std::int32_t>((n - 1) / 512 + 1);
            const auto size = static_cast<std::size_t>(frames);
            std::vector<float> magA(513), magB(513);
            std::vector<float> energy(size), centroids(size), flux(size);
            float maxEnergy = -1;
            std::int32_t maxIndex = -1;
            csimd_descriptor_stft_f32(t.dftSetup, 1024, 512, x.data(), static_cast<std::int64_t>(n), t.wEven.data(),
                                      t.wOdd.data(), 32000.0f / 1024, magA.data(), magB.data(), frames, computeFlux,
                                      energy.data(), centroids.data(), flux.data(), &maxEnergy, &maxIndex);

            std::vector<float> power(516), fusedA(513), fusedB(513), fusedEnergy(size), fusedCentroids(size),
                    fusedFlux(size);
            // Value initialisation zeroes each field not set below, so the pass gets no log-mel
            // rows to produce.
            csimd_fused_pass pass{};
            pass.setup = t.dftSetup;
            pass.nFFT = 1024;
            pass.hop = 512;
            pass.samples = x.data();
            pass.count = static_cast<std::int64_t>(n);
            pass.paddedLength = static_cast<std::int64_t>(n);
            pass.wEven = t.wEven.data();
            pass.wOdd = t.wOdd.data();
            pass.power = power.data();
            pass.melScale = 1.0f;
            pass.binWidth = 32000.0f / 1024;
            pass.computeFlux = computeFlux;
            pass.descStride = 1;
            pass.descFrames = frames;
            pass.magA = fusedA.data();
            pass.magB = fusedB.data();
            pass.energy = fusedEnergy.data();
            pass.centroids = fusedCentroids.data();
            pass.flux = fusedFlux.data();
            const csimd_fused_result fused = csimd_fused_logmel_desc_f32(&pass);

            // Vector equality compares element by element with no tolerance, and a NaN on either
            // side would fail it.
            EXPECT_EQ(energy, fusedEnergy);
            EXPECT_EQ(centroids, fusedCentroids);
            // Flux is compared only when it was asked for; with the switch at 0 the test expects
            // nothing of those buffers.
            if (computeFlux) {
                EXPECT_EQ(flux, fusedFlux);
            }
            EXPECT_EQ(maxEnergy, fused.maxEnergy);
            EXPECT_EQ(maxIndex, fused.maxIndex);
        }
    }
}

}  // namespace
