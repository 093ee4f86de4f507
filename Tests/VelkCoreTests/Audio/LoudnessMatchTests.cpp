#include <gtest/gtest.h>

#include <cmath>

#include "VelkCore/Features/Audio/Audio/AudioFile.hpp"
#include "VelkCore/Features/Audio/Descriptors/LoudnessMatch.hpp"

namespace velk {
namespace {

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
        for (float v : buffer.floats) EXPECT_NEAR(v, quiet * std::pow(10.0f, gain / 20), 1e-6f);
    }
    auto integers = AudioPCMBuffer::make(AudioPCMBuffer::SampleFormat::int16, false, 48000, 1, 16);
    integers->frameLength = 16;
    EXPECT_EQ(LoudnessMatch::apply(*integers), 0.0f);
    auto empty = constantBuffer(false, 1, 16, 0.1f);
    empty.frameLength = 0;
    EXPECT_EQ(LoudnessMatch::apply(empty), 0.0f);
}

TEST(LoudnessMatchTests, ChannelsAreMixedOverTheFirstChannelsLength) {
    EXPECT_EQ(LoudnessMatch::gainDB(std::vector<std::vector<float>>{}), 0.0f);
    EXPECT_EQ(LoudnessMatch::gainDB({{}, {0.5f}}), 0.0f);
    EXPECT_EQ(LoudnessMatch::gainDB({std::vector<float>(2048, 0.0f)}), 0.0f);
    // A loud tail beyond the first channel's length is not heard.
    const float level = static_cast<float>(std::pow(10.0, -30.0 / 20));
    std::vector<float> longer(8192, level);
    std::fill(longer.begin() + 2048, longer.end(), 1.0f);
    EXPECT_NEAR(LoudnessMatch::gainDB({std::vector<float>(2048, level), longer}), 12.0f, 1e-3f);
}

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
