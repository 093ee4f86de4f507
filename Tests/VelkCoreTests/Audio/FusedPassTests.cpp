/*
 * Checks the fused pass, which computes the log-mel rows and the descriptors of a sound from
 * shared transforms, against the separate extractor and analyzer. The kernel tests fill the C
 * struct by hand and ask for identical bytes, first with descriptors off and then with the rows
 * put off to a second call. The tests of the whole pass run synthetic tones and drum loops through
 * one helper. They then rebuild the expected spectrogram with the plain extractor, from a trimmed
 * and levelled copy for one-shots or a merely scaled one for loops.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "VelkCore/Features/Audio/FrontEnd/FloatBuffer.hpp"
#include "VelkCore/Features/Audio/FrontEnd/LogMelExtractor.hpp"
#include "VelkCore/Features/Audio/FrontEnd/SamplePreprocessor.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "csimd.h"

using namespace velk;

namespace {

constexpr double rate = 48000;

// At the default amplitude of 0.5 the mean square over whole periods is 0.125, a value the short
// loop test below relies on.
std::vector<float> tone(double seconds, double hz, float amplitude = 0.5f) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate));
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return out;
}

// Noise bursts on each beat, 24000 samples apart at 120 bpm, each 2400 samples long and fading
// with a time constant of 480 samples. The beat position stays a double, so a tempo with a
// fractional beat length does not drift. The inner bound cuts off a burst that would run past the
// end.
std::vector<float> drumLoop(double seconds, double bpm) {
    std::vector<float> out(static_cast<std::size_t>(seconds * rate), 0.0f);
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-1, 1);
    for (double start = 0; start < static_cast<double>(out.size()); start += 60.0 / bpm * rate)
        for (std::size_t i = 0; i < 2400 && static_cast<std::size_t>(start) + i < out.size(); ++i)
            out[static_cast<std::size_t>(start) + i] = 0.8f * noise(random) * std::exp(-static_cast<float>(i) / 480.0f);
    return out;
}

struct Fused {
    DescriptorAnalyzer::FusedResult result;
    std::vector<float> mel;
};

// Runs a sound through the whole pass and returns the descriptors with the rows. Pass in a buffer
// as reused to control what the scratch memory holds beforehand; otherwise a new one is used.
Fused runFused(const std::vector<float>& samples, const FileDescriptorHints& hints = {},
               const FrontEndConfig& config = FrontEndConfig::clap, FloatBuffer* reused = nullptr) {
    // One analyzer serves all calls, so its results must not depend on the sound before.
    static DescriptorAnalyzer analyzer;
    LogMelExtractor extractor(config);
    FloatBuffer fresh;
    FloatBuffer& scratch = reused ? *reused : fresh;
    // A value no spectrogram holds, so that a row left unwritten shows up in a comparison.
    std::vector<float> mel(static_cast<std::size_t>(config.frameCount() * config.nMels), 12345.0f);
    const auto result = analyzer.analyzeAndExtractMel(samples.data(), static_cast<std::int64_t>(samples.size()),
                                                      static_cast<double>(samples.size()) / rate, extractor, scratch,
                                                      mel.data(), hints);
    return {result, mel};
}

// The plain road that the fused rows are measured against. It neither trims nor levels here, so
// callers prepare the samples first.
std::vector<float> extracted(const std::vector<float>& samples, const FrontEndConfig& config = FrontEndConfig::clap) {
    LogMelExtractor extractor(config);
    return extractor.extract(samples).values;
}

// Reads b at each index of a, so b must be at least as long.
float largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    float d = 0;
    for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
    return d;
}

// Runs the same samples and tables through either the fused or the plain kernel. mel is resized to
// the rows the sound yields, and minOut gets the smallest value the kernel reports.
void runKernel(const FrontEndConfig& c, const std::vector<float>& x, bool fused, std::vector<float>& mel, float& minOut) {
    const SharedLogMelTables& t = SharedLogMelTables::Cache::shared().tables(c);
    const auto half = static_cast<std::size_t>(c.nFFT / 2);
    std::vector<float> re(half), im(half), outRe(half), outIm(half), power(half + 4), magA(half + 1), magB(half + 1);
    const std::int64_t valid = c.repeatPad ? c.analysisSamples() : std::min<std::int64_t>(x.size(), c.analysisSamples());
    // With repeatPad the sound is repeated, so the row count is fixed. Without it the rows end
    // with the sound: a single sample gives 0 + 1 = 1 row.
    const auto rows = static_cast<std::int32_t>(c.repeatPad ? c.frameCount() : std::min(c.frameCount(), valid / c.hop + 1));
    mel.assign(static_cast<std::size_t>(rows * c.nMels), 0.0f);
    if (fused) {
        // The braces zero the fields not set below. descFrames stays 0 and the descriptor outputs
        // stay null, which leaves the rows as the only output.
        csimd_fused_pass pass{};
        pass.setup = t.dftSetup;
        pass.nFFT = int(c.nFFT);
        pass.hop = int(c.hop);
        pass.samples = x.data();
        pass.count = std::int64_t(x.size());
        pass.paddedLength = c.analysisSamples();
        pass.repeatPad = c.repeatPad;
        pass.wEven = t.wEven.data();
        pass.wOdd = t.wOdd.data();
        pass.power = power.data();
        // The plain kernel takes no scale, so 1 is the one value at which the two can agree.
        pass.melScale = 1.0f;
        pass.melFrames = rows;
        pass.nMels = int(c.nMels);
        pass.melStarts = t.melStarts.data();
        pass.melCounts4 = t.melCounts4.data();
        pass.melOffsets = t.melOffsets.data();
        pass.melWeights = t.melWeights.data();
        pass.melOut = mel.data();
        pass.binWidth = 1.0f;
        pass.descStride = 1;
        pass.magA = magA.data();
        pass.magB = magB.data();
        minOut = csimd_fused_logmel_desc_f32(&pass).minimum;
    } else {
        csimd_logmel_stft_f32(t.dftSetup, int(c.nFFT), int(c.hop), x.data(), std::int64_t(x.size()),
                              c.analysisSamples(), c.repeatPad, t.wEven.data(), t.wOdd.data(), re.data(), im.data(),
                              outRe.data(), outIm.data(), power.data(), rows, int(c.nMels), t.melStarts.data(),
                              t.melCounts4.data(), t.melOffsets.data(), t.melWeights.data(), mel.data(), &minOut);
    }
}

TEST(FusedKernel, WithoutDescriptorsEqualsThePlainLogMelKernelBitForBit) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> uniform(-1, 1);
    for (const auto& config : {FrontEndConfig::clap, FrontEndConfig::builtIn}) {
        // The lengths run from a single sample to 600000, which is more than the 480000 samples of
        // the clap window, so both repeating and cutting off are covered.
        for (std::size_t n : {std::size_t(1), std::size_t(700), std::size_t(4800), std::size_t(96000), std::size_t(600000)}) {
            SCOPED_TRACE(n);
            std::vector<float> x(n);
            for (float& v : x) v = uniform(random);
            if (n > 4800) std::fill(x.begin() + 1000, x.begin() + 4000, 0.0f);  // silent frames inside
            std::vector<float> plain, fused;
            float plainMin = 0, fusedMin = 0;
            runKernel(config, x, false, plain, plainMin);
            runKernel(config, x, true, fused, fusedMin);
            ASSERT_EQ(plain.size(), fused.size());
            // Comparing bytes also tells 0.0 from -0.0, which == on floats would not.
            EXPECT_EQ(std::memcmp(plain.data(), fused.data(), plain.size() * sizeof(float)), 0);
            EXPECT_EQ(plainMin, fusedMin);
        }
    }
}

// A long sound's rows wait for its tempo: the descriptor call keeps the power
// of the frames it shares with the rows, and the rows call reads it. The two
// must write what one call writes.
TEST(FusedKernel, RowsWrittenFromKeptPowerEqualOneCallBitForBit) {
    std::mt19937 random(8);
    std::uniform_real_distribution<float> uniform(-1, 1);
    struct Case {
        FrontEndConfig config;
        std::size_t count;
        // How many row hops make up one descriptor hop: at 2, every second row shares its frame
        // with a descriptor.
        std::int32_t stride;
    };
    for (const Case& c : {Case{FrontEndConfig::builtIn, 320000, 2}, Case{FrontEndConfig::clap, 480000, 2},
                          Case{FrontEndConfig::clap, 100000, 1}, Case{FrontEndConfig::builtIn, 70000, 2}}) {
        SCOPED_TRACE(c.count);
        std::vector<float> x(c.count);
        for (float& v : x) v = uniform(random);
        // Silent stretches: frames the transform skips, shared ones among them.
        std::fill(x.begin() + 2000, x.begin() + 9000, 0.0f);
        std::fill(x.begin() + 40000, x.begin() + 52000, 0.0f);
        const FrontEndConfig& config = c.config;
        const SharedLogMelTables& t = SharedLogMelTables::Cache::shared().tables(config);
        const auto half = static_cast<std::size_t>(config.nFFT / 2);
        const std::int64_t valid = std::min<std::int64_t>(std::int64_t(x.size()), config.analysisSamples());
        const auto rows = static_cast<std::int32_t>(config.repeatPad ? config.frameCount() : valid / config.hop + 1);
        // One frame for each started descriptor hop: 480000 samples at a hop of 2 * 480 give
        // 479999 / 960 + 1 = 500.
        const auto descFrames = static_cast<std::int32_t>((std::int64_t(x.size()) - 1) / (c.stride * config.hop) + 1);
        struct Output {
            std::vector<float> mel, energy, centroids, flux;
            csimd_fused_result result{};
        };
        // Makes the given kernel calls in order on one set of outputs. The struct is built anew
        // for each call, so what links the calls is the kept power, its silence flags and the
        // output arrays.
        auto run = [&](std::initializer_list<csimd_fused_rows> calls) {
            Output out;
            // The outputs start at 7, so an element that one sequence writes and the other skips
            // shows up as a difference.
            out.mel.assign(std::size_t(rows) * std::size_t(config.nMels), 7.0f);
            out.energy.assign(std::size_t(descFrames), 7.0f);
            out.centroids = out.energy;
            out.flux = out.energy;
            std::vector<float> power(half + 4), magA(half + 1), magB(half + 1);
            // Starts as NaN: a row computed from power the first call did not keep would turn into
            // NaN and fail the comparison. There is one stretch of half + 4 values for each row.
            std::vector<float> kept(std::size_t(rows) * (half + 4), std::numeric_limits<float>::quiet_NaN());
            // 9 is a filler that marks flags not yet written.
            std::vector<std::uint8_t> keptSilent(std::size_t(rows), 9);
            for (const csimd_fused_rows call : calls) {
                csimd_fused_pass pass{};
                pass.setup = t.dftSetup;
                pass.nFFT = int(config.nFFT);
                pass.hop = int(config.hop);
                pass.samples = x.data();
                pass.count = std::int64_t(x.size());
                pass.paddedLength = config.analysisSamples();
                pass.repeatPad = config.repeatPad;
                pass.wEven = t.wEven.data();
                pass.wOdd = t.wOdd.data();
                pass.power = power.data();
                // Not 1, so a scale that is left out or applied twice on either road changes the
                // rows.
                pass.melScale = 0.37f;
                pass.melFrames = rows;
                pass.nMels = int(config.nMels);
                pass.melStarts = t.melStarts.data();
                pass.melCounts4 = t.melCounts4.data();
                pass.melOffsets = t.melOffsets.data();
                pass.melWeights = t.melWeights.data();
                pass.melOut = out.mel.data();
                pass.binWidth = 31.25f;
                pass.computeFlux = 1;
                pass.descStride = c.stride;
                pass.descFrames = descFrames;
                pass.magA = magA.data();
                pass.magB = magB.data();
                pass.energy = out.energy.data();
                pass.centroids = out.centroids.data();
                pass.flux = out.flux.data();
                pass.rows = call;
                pass.kept = kept.data();
                pass.keptSilent = keptSilent.data();
                const auto result = csimd_fused_logmel_desc_f32(&pass);
                // Each call is asked just for what it computes: the maxima come from the call that
                // makes the descriptors, the minimum from the one that writes the rows. A single
                // call with both passes both conditions.
                if (call != CSIMD_ROWS_FROM_KEPT) {
                    out.result.maxEnergy = result.maxEnergy;
                    out.result.maxIndex = result.maxIndex;
                }
                if (call != CSIMD_ROWS_LATER) out.result.minimum = result.minimum;
            }
            return out;
        };
        const Output once = run({CSIMD_ROWS_WITH_DESCRIPTORS});
        // The order matters, as the second call reads the power and flags the first one leaves
        // behind.
        const Output deferred = run({CSIMD_ROWS_LATER, CSIMD_ROWS_FROM_KEPT});
        auto sameBytes = [](const std::vector<float>& a, const std::vector<float>& b) {
            // The sizes are compared first, so memcmp does not read past the shorter array.
            return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
        };
        EXPECT_TRUE(sameBytes(once.mel, deferred.mel));
        EXPECT_TRUE(sameBytes(once.energy, deferred.energy));
        EXPECT_TRUE(sameBytes(once.centroids, deferred.centroids));
        EXPECT_TRUE(sameBytes(once.flux, deferred.flux));
        EXPECT_EQ(once.result.minimum, deferred.result.minimum);
        EXPECT_EQ(once.result.maxEnergy, deferred.result.maxEnergy);
        EXPECT_EQ(once.result.maxIndex, deferred.result.maxIndex);
    }
}

TEST(FusedPass, DescriptorStrideFollowsTheTrimmedLength) {
    EXPECT_EQ(DescriptorAnalyzer::fusedDescriptorHop(19200 + 240, 480), 960);  // a 0.4 s one-shot with its lead
    EXPECT_EQ(DescriptorAnalyzer::fusedDescriptorHop(2400 + 240, 480), 480);   // a 0.05 s click
    // Six hops of 480 is the border: from 2880 samples on, the descriptor hop doubles, and one
    // sample fewer keeps it at 480. The click above has 2640 and falls below it.
    EXPECT_EQ(DescriptorAnalyzer::fusedDescriptorHop(2880, 480), 960);
    EXPECT_EQ(DescriptorAnalyzer::fusedDescriptorHop(2879, 480), 480);
}

TEST(FusedPass, OneShotIsTrimmedAndRepeatedToTheWindow) {
    // 0.2 s of silence, then a 0.4 s tone: trimmed, repeated to 10 s.
    auto sound = std::vector<float>(9600, 0.0f);
    const auto body = tone(0.4, 440);
    sound.insert(sound.end(), body.begin(), body.end());
    const auto fused = runFused(sound);
    // 10 s at 48000 Hz and a hop of 480 is 480000 / 480 + 1 = 1001 frames. The valid seconds are
    // 10 and not 0.4, because the repeats count as sound.
    EXPECT_EQ(fused.result.validFrames, 1001);
    EXPECT_EQ(fused.result.validSeconds, 10.0);
    EXPECT_FALSE(fused.result.descriptors.isLoop);
    // An assertion and not an expectation, since the next line dereferences the optional.
    ASSERT_TRUE(fused.result.descriptors.pitchHz);
    EXPECT_NEAR(*fused.result.descriptors.pitchHz, 440, 3);
    // The spectrogram is that of the prepared (trimmed, levelled) sound.
    const auto prepared = SamplePreprocessor::prepare(sound, rate, true);
    EXPECT_EQ(fused.mel, extracted(prepared));

    // A click below six hops keeps stride 1 and still fills the window.
    const auto click = runFused(tone(0.05, 1000));
    EXPECT_EQ(click.result.validFrames, 1001);
    EXPECT_EQ(click.mel, extracted(SamplePreprocessor::prepare(tone(0.05, 1000), rate, true)));
}

TEST(FusedPass, LongLoopKeepsTheFusedSpectrogram) {
    auto loop = drumLoop(20, 120);
    const auto fused = runFused(loop);
    EXPECT_TRUE(fused.result.descriptors.isLoop);
    EXPECT_GE(fused.result.descriptors.bpmConfidence, 0.3);
    EXPECT_EQ(fused.result.validFrames, 1001);
    EXPECT_EQ(fused.result.validSeconds, 10.0);
    // Untrimmed, at the common level: the plain spectrogram of the first 10 s times the gain.
    float peak = 0;
    double sumsq = 0;
    std::int32_t finite = 0;
    // Peak and power are taken over all 20 s, although just the first 10 s reach the spectrogram.
    // A gain worked out from those 10 s alone could differ.
    csimd_peak_active_loudness_sumsq_f32(loop.data(), std::int64_t(loop.size()), &peak, &sumsq, &finite);
    const float gain = SamplePreprocessor::computeGain(peak, sumsq / double(loop.size()));
    std::vector<float> scaled(loop.begin(), loop.begin() + 480000);
    for (float& v : scaled) v *= gain;
    EXPECT_LT(largestDifference(fused.mel, extracted(scaled)), 0.01f);
}

TEST(FusedPass, LongSoundThatIsNotALoopIsExtractedAgainTrimmed) {
    // A steady tone after a second of silence: no tempo, so it is trimmed like a one-shot.
    std::vector<float> sound(48000, 0.0f);
    const auto body = tone(19, 330);
    sound.insert(sound.end(), body.begin(), body.end());
    // The trimmed copy is longer than the analysis window; a scratch left
    // full of NaNs shows that no sample past what was written is read.
    FloatBuffer scratch;
    // Sizes the buffer beyond the sound's length before the pass gets it, so the stale values lie
    // where the pass puts its own samples.
    float* stale = scratch.pointer(static_cast<std::int64_t>(sound.size()) + 1024);
    std::fill(stale, stale + sound.size() + 1024, std::numeric_limits<float>::quiet_NaN());
    const auto fused = runFused(sound, {}, FrontEndConfig::clap, &scratch);
    EXPECT_FALSE(fused.result.descriptors.isLoop);
    EXPECT_EQ(fused.result.descriptors.bpm, std::nullopt);
    // Exact equality with the trimmed copy shows that the rows do not come from the untrimmed
    // sound with its second of silence.
    EXPECT_EQ(fused.mel, extracted(SamplePreprocessor::prepare(sound, rate, true)));
    EXPECT_EQ(fused.result.validSeconds, 10.0);
}

TEST(FusedPass, ShortAcidLoopIsNotTrimmed) {
    std::vector<float> sound(14400, 0.0f);  // 0.3 s of silence first
    const auto body = tone(0.5, 220);
    sound.insert(sound.end(), body.begin(), body.end());
    // The hints mark the sound as a loop at 120 bpm, and that alone decides it: a steady tone has
    // no beat to detect. Being a loop, it keeps its silence and gets no pitch.
    const auto fused = runFused(sound, {true, 120.0, std::nullopt, std::nullopt});
    EXPECT_TRUE(fused.result.descriptors.isLoop);
    EXPECT_EQ(fused.result.descriptors.bpm, 120.0);
    EXPECT_EQ(fused.result.descriptors.pitchHz, std::nullopt);
    // The tone's mean square of 0.125 fills 0.5 s of the 0.8 s, so over the whole sound it is
    // 0.078125. The silence counts because nothing is trimmed.
    const float gain = SamplePreprocessor::computeGain(0.5f, 0.125 * 0.5 / 0.8);
    std::vector<float> scaled = sound;
    for (float& v : scaled) v *= gain;
    EXPECT_LT(largestDifference(fused.mel, extracted(scaled)), 0.05f);
}

TEST(FusedPass, EmptyAndSilentInput) {
    const auto empty = runFused({});
    EXPECT_EQ(empty.result.validFrames, 1001);
    EXPECT_EQ(empty.result.validSeconds, 0);
    EXPECT_EQ(empty.result.descriptors, DescriptorAnalyzer::quietRecord());
    // Without samples the repeating front end still delivers its full window, all at the -100 dB
    // floor, with 0 valid seconds.
    EXPECT_EQ(empty.mel, std::vector<float>(1001 * 64, -100.0f));
    const auto emptyBuiltIn = runFused({}, {}, FrontEndConfig::builtIn);
    // The built-in front end does not repeat, so an empty sound counts as one frame and not as
    // none.
    EXPECT_EQ(emptyBuiltIn.result.validFrames, 1);

    // A peak of 1e-8 is -160 dB, which is treated as silence. The record is the fixed quiet one
    // despite the hinted 100 bpm, and the rows match the raw samples, so no gain has lifted them.
    const std::vector<float> silent(4800, 1e-8f);
    const auto quiet = runFused(silent, {false, 100.0, std::nullopt, std::nullopt});
    EXPECT_EQ(quiet.result.descriptors, DescriptorAnalyzer::quietRecord());
    EXPECT_EQ(quiet.mel, extracted(silent));
}

TEST(FusedPass, DescriptorsAgreeWithThePlainAnalysis) {
    // The fused frames differ from the plain ones only in hop and edges.
    DescriptorAnalyzer plain;
    const auto sound = tone(3, 440);
    const auto a = plain.analyze(sound, rate, 3, {});
    const auto b = runFused(sound).result.descriptors;
    // Loudness and peak must match exactly, while the centroid, which depends on the frames, may
    // differ by up to 5 Hz.
    EXPECT_EQ(a.loudnessDB, b.loudnessDB);
    EXPECT_EQ(a.peakDB, b.peakDB);
    EXPECT_NEAR(a.centroidHz, b.centroidHz, 5);
    EXPECT_EQ(a.keyName, b.keyName);
}

}  // namespace
