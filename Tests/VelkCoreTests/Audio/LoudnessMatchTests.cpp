/*
 * Checks the gain that brings a sound to a common loudness, the gated loudness measure behind such
 * levels, and the tempo and key shifts that fit a sample to a project. The gain is tested from
 * stored measurements, from buffers scaled in place and from separate channels. The gated measure
 * is compared bit for bit with a plain loop, however the samples are handed over. In the table
 * cases an absent or unusable value means no change: a gain of 0, a rate of 1 or a shift of 0.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Descriptors/LoudnessMatch.hpp"

namespace velk {
namespace {

// The cases aim at -18 dB, keep the peak at or below -1 dB when raising, and hold the gain between
// -24 and +18 dB. Loudness -40 with peak -6 asks for +22 but gets -1 + 6 = 5; loudness 10 asks for
// -28 and gets -24; loudness -70 asks for +52 and gets 18. A loudness of -90 is left alone.
TEST(LoudnessMatchTests, StoredMeasurementsGiveTheGainWithinItsLimits) {
    struct Case {
        std::optional<double> loudness, peak;
        float gain;
    };
    for (const auto& c : {Case{-30, std::nullopt, 12}, Case{-40, -6, 5}, Case{-5, -1, -13}, Case{-50, -3, 2},
                          Case{-90, -3, 0}, Case{10, 12, -24}, Case{std::nullopt, -3, 0}, Case{-30, -90, 12},
                          Case{-70, -60, 18}}) {
        EXPECT_FLOAT_EQ(LoudnessMatch::gainDB(c.loudness, c.peak), c.gain)
            << c.loudness.value_or(0) << " " << c.peak.value_or(0);
    }
}

// A constant signal: its loudness and its peak are both 20 log10(level).
AudioPCMBuffer constantBuffer(bool interleaved, int channels, std::int64_t frames, float level) {
    auto buffer = AudioPCMBuffer::make(AudioPCMBuffer::SampleFormat::float32, interleaved, 48000, channels, frames);
    // The frame count given to make does not stand in for this: frameLength says how many frames
    // hold signal, and at 0 the buffer counts as empty.
    buffer->frameLength = frames;
    std::fill(buffer->floats.begin(), buffer->floats.end(), level);
    return std::move(*buffer);
}

TEST(LoudnessMatchTests, BuffersAreScaledInPlaceUnlessTheGainIsNegligible) {
    for (bool interleaved : {false, true}) {
        // 18.005 dB below full scale: a gain of +0.005 dB is not applied.
        const float nearTarget = static_cast<float>(std::pow(10.0, -18.005 / 20));
        auto buffer = constantBuffer(interleaved, 2, 4096, nearTarget);
        const auto before = buffer.floats;
        EXPECT_EQ(LoudnessMatch::apply(buffer), 0.0f);
        EXPECT_EQ(buffer.floats, before);

        // 24 dB below: raised by 6 dB in every channel.
        const float quiet = static_cast<float>(std::pow(10.0, -24.0 / 20));
        buffer = constantBuffer(interleaved, 2, 4096, quiet);
        const float gain = LoudnessMatch::apply(buffer);
        EXPECT_NEAR(gain, 6.0f, 1e-4f);
        // The expected level uses the returned gain, so the value reported and the scaling applied
        // must agree.
        for (float v : buffer.floats) EXPECT_NEAR(v, quiet * std::pow(10.0f, gain / 20), 1e-6f);
    }
    // Integer samples are not scaled, and the call reports 0.
    auto integers = AudioPCMBuffer::make(AudioPCMBuffer::SampleFormat::int16, false, 48000, 1, 16);
    integers->frameLength = 16;
    EXPECT_EQ(LoudnessMatch::apply(*integers), 0.0f);
    auto empty = constantBuffer(false, 1, 16, 0.1f);
    empty.frameLength = 0;
    EXPECT_EQ(LoudnessMatch::apply(empty), 0.0f);
}

// No channels, an empty first channel and pure silence each give a gain of 0.
TEST(LoudnessMatchTests, ChannelsAreMixedOverTheFirstChannelsLength) {
    EXPECT_EQ(LoudnessMatch::gainDB(std::vector<std::vector<float>>{}), 0.0f);
    EXPECT_EQ(LoudnessMatch::gainDB({{}, {0.5f}}), 0.0f);
    EXPECT_EQ(LoudnessMatch::gainDB({std::vector<float>(2048, 0.0f)}), 0.0f);
    // A loud tail beyond the first channel's length is not heard.
    const float level = static_cast<float>(std::pow(10.0, -30.0 / 20));
    std::vector<float> longer(8192, level);
    // If this full-scale tail were measured, the gain would come out far below the +12 dB that -30
    // dB asks for.
    std::fill(longer.begin() + 2048, longer.end(), 1.0f);
    EXPECT_NEAR(LoudnessMatch::gainDB({std::vector<float>(2048, level), longer}), 12.0f, 1e-3f);
}

// The gated loudness as its rule reads: each block's squares summed one after
// another in float, the mean squares within 40 dB of the peak's power
// averaged in double. The measure must give these very bits.
double plainGatedLoudness(const std::vector<float>& x, float peak) {
    // 1e-4 in power is 40 dB down. With a peak of 0.65 the gate is about 4.2e-5.
    const float gate = peak * peak * 1e-4f;
    double sum = 0;
    std::int64_t active = 0;
    for (std::size_t from = 0; from < x.size(); from += GatedLoudness::blockSize) {
        const std::size_t n = std::min(GatedLoudness::blockSize, x.size() - from);
        float squares = 0.0f;
        for (std::size_t i = from; i < from + n; ++i) squares += x[i] * x[i];
        // Divides by the block's real length, so a short last block is not read as quieter than it
        // is.
        const float meanSquare = squares / float(n);
        if (meanSquare >= gate) {
            sum += double(meanSquare);
            ++active;
        }
    }
    return active > 0 ? 10.0 * std::log10(sum / double(active)) : -120.0;
}

TEST(LoudnessMatchTests, GatedLoudnessGivesThePlainSumsBitForBit) {
    // Blocks of changing level, some far enough below the peak to be gated
    // out, over several runs of eight blocks and a short last block.
    std::mt19937 random(11);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> x(3 * 8 * GatedLoudness::blockSize + 1500);
    for (std::size_t i = 0; i < x.size(); ++i) {
        const std::size_t block = i / GatedLoudness::blockSize;
        // Noise of height a has a mean square near a * a / 3. The 0.001 blocks give about 3.3e-7
        // and are gated out; the quietest others, at 0.05, give about 8.3e-4 and count.
        x[i] = noise(random) * (block % 5 == 3 ? 0.001f : 0.05f + 0.1f * float(block % 7));
    }
    const float peak = 0.65f;
    const double expected = plainGatedLoudness(x, peak);

    GatedLoudness whole(peak);
    whole.add(x.data(), x.size());
    EXPECT_EQ(whole.decibels(), expected);
    // Fed in runs of whole blocks, or block by block from measured means.
    GatedLoudness inRuns(peak);
    // Three blocks a run do not line up with groups of eight, so the result may not depend on that
    // grouping. Each run starts on a block boundary, which keeps the blocks the same as in the
    // plain loop.
    for (std::size_t from = 0; from < x.size(); from += 3 * GatedLoudness::blockSize)
        inRuns.add(x.data() + from, std::min(3 * GatedLoudness::blockSize, x.size() - from));
    EXPECT_EQ(inRuns.decibels(), expected);
    // Rounded up, so the short last block gets a mean of its own.
    std::vector<float> means((x.size() + GatedLoudness::blockSize - 1) / GatedLoudness::blockSize);
    GatedLoudness::meanSquares(x.data(), x.size(), means.data());
    GatedLoudness fromMeans(peak);
    for (const float meanSquare : means) fromMeans.addMeanSquare(meanSquare);
    EXPECT_EQ(fromMeans.decibels(), expected);

    GatedLoudness nothing(peak);
    nothing.add(x.data(), 0);
    EXPECT_EQ(nothing.decibels(), -120.0);
}

// The rate is project over sample tempo, moved by an octave when that is nearer to one: 60 to 125
// is 2.08 and becomes 125 / 120, and 170 to 85 becomes 1. From 100 to 300 the ratio 3 is halved
// once, to 1.5. The sixfold step from 20 to 120 leaves the rate at 1.
TEST(TempoSyncTests, RatesPickTheOctaveNearestToOne) {
    struct Case {
        std::optional<double> sample, project;
        float rate;
    };
    for (const auto& c : {Case{120, 90, 0.75f}, Case{60, 125, 125.0f / 120}, Case{170, 85, 1.0f},
                          Case{20, 120, 1.0f}, Case{std::nullopt, 120, 1.0f}, Case{120, std::nullopt, 1.0f},
                          Case{100, 300, 1.5f}, Case{90, 250, 250.0f / 180}}) {
        EXPECT_FLOAT_EQ(TempoSync::rate(c.sample, c.project), c.rate)
            << c.sample.value_or(0) << " → " << c.project.value_or(0);
    }
}

// Only the tonic counts, not major or minor. A to C is 9 down or 3 up, so the shift is 3. A
// tritone is equally far both ways and keeps the sign of the plain difference: -6 from F# to C, 6
// from C to F#. Names outside the sharp spelling, such as H or Db, give 0.
TEST(TempoSyncTests, SemitonesTakeTheShortestWay) {
    struct Case {
        std::optional<std::string> key, tonic;
        int shift;
    };
    for (const auto& c : {Case{"A minor", "C", 3}, Case{"C major", "A", -3}, Case{"F# minor", "C", -6},
                          Case{"C major", "F#", 6}, Case{"B major", "C", 1}, Case{"C major", "B", -1},
                          Case{std::nullopt, "C", 0}, Case{"C major", std::nullopt, 0}, Case{"H major", "C", 0},
                          Case{"C major", "Db", 0}}) {
        EXPECT_EQ(TempoSync::semitones(c.key, c.tonic), c.shift) << c.key.value_or("none") << " → "
                                                                 << c.tonic.value_or("none");
    }
}

}  // namespace
}  // namespace velk
