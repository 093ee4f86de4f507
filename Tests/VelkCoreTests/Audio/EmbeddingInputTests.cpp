/*
 * Checks how a sound file becomes the input of an embedding: how much is decoded, when silence is
 * cut off and what happens without samples. The tests write small WAV files into a temporary
 * folder, load them for a front end and compare the decoded audio, the descriptors and the
 * prepared signal. One case hands over audio directly and touches no file.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Features/Audio/Descriptors/EmbeddingInput.hpp"

namespace velk::test {
namespace {

// Mono 16-bit samples: `silence` seconds, a 440 Hz tone of `tone` seconds, `silence` again.
std::vector<std::int16_t> toneBetweenSilences(int rate, double silence, double tone) {
    // Starts as all zeros, so just the tone has to be written: at 48000 Hz, 0.5 s and 1 s give
    // 96000 samples with the tone from 24000 on.
    std::vector<std::int16_t> samples(static_cast<std::size_t>(rate * (2 * silence + tone)), 0);
    const auto start = static_cast<std::size_t>(rate * silence);
    for (std::size_t i = 0; i < static_cast<std::size_t>(rate * tone); ++i)
        samples[start + i] = static_cast<std::int16_t>(
            8000 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / rate));
    return samples;
}

// GoogleTest builds a new fixture for each test, so no test sees the files or the analyzer of
// another.
class EmbeddingInputTests : public ::testing::Test {
protected:
    std::filesystem::path write(const std::string& name, RiffBuilder builder) {
        const auto path = dir.path() / name;
        writeFile(path, builder.bytes());
        return path;
    }

    TempDir dir{"embedding-input"};
    DescriptorAnalyzer analyzer;
};

TEST_F(EmbeddingInputTests, OnlyTheStartOfALongFileIsDecoded) {
    const auto song = write("song.wav", std::move(RiffBuilder()
                                                      .fmt(WavFormat::pcm(16, 1, 8000))
                                                      .data(RiffBuilder::pcm16(toneBetweenSilences(8000, 0, 180)))));
    for (const FrontEndConfig& front : {FrontEndConfig::clap, FrontEndConfig::builtIn}) {
        const auto input = EmbeddingInput::load(song, front, analyzer);
        // The samples are at the front end's rate and cover 10 s, while duration and sampleRate
        // still describe the file: 180 s at 8000 Hz. The duration can therefore not be worked out
        // from the sample count.
        EXPECT_EQ(input.audio.samples.size(), static_cast<std::size_t>(10 * front.sampleRate)) << front.sampleRate;
        EXPECT_DOUBLE_EQ(input.audio.duration, 180);
        EXPECT_EQ(input.audio.sampleRate, 8000);
        EXPECT_FALSE(input.signal.empty());
    }
}

TEST_F(EmbeddingInputTests, LoopsKeepTheirSilenceAndOneShotsLoseIt) {
    const auto samples = RiffBuilder::pcm16(toneBetweenSilences(48000, 0.5, 1.0));
    // Both files hold the same samples; the acid chunk, with 120 bpm and 4 beats, is all that
    // makes the first one a loop.
    const auto loop = write("loop.wav", std::move(RiffBuilder().fmt(WavFormat::pcm(16, 1, 48000)).acid(120.0f, 4).data(samples)));
    const auto hit = write("hit.wav", std::move(RiffBuilder().fmt(WavFormat::pcm(16, 1, 48000)).data(samples)));

    const auto looped = EmbeddingInput::load(loop, FrontEndConfig::clap, analyzer);
    EXPECT_TRUE(looped.descriptors.isLoop);
    EXPECT_EQ(looped.descriptors.bpm, 120);
    // Nothing was cut from the loop: the signal is at least as long as the decoded audio.
    EXPECT_GE(looped.signal.size(), looped.audio.samples.size());

    const auto oneShot = EmbeddingInput::load(hit, FrontEndConfig::clap, analyzer);
    EXPECT_FALSE(oneShot.descriptors.isLoop);
    EXPECT_EQ(oneShot.audio.samples.size(), 96000u);
    // Of 96000 samples about the 48000 of the tone remain. The bounds leave some room at the edges
    // of the trim.
    EXPECT_LT(oneShot.signal.size(), 50000u);
    EXPECT_GT(oneShot.signal.size(), 47000u);
}

TEST_F(EmbeddingInputTests, NoSamplesGiveTheQuietRecordAndAFileOfNoFramesFails) {
    // Audio without samples is valid input for fromAudio, whereas load, further down, refuses a
    // file without frames.
    AnalysisAudio empty;
    empty.sampleRate = 48000;
    empty.channels = 1;
    const auto input = EmbeddingInput::fromAudio(empty, FileDescriptorHints{}, FrontEndConfig::clap, analyzer);
    EXPECT_EQ(input.descriptors, DescriptorAnalyzer::quietRecord());
    EXPECT_TRUE(input.signal.empty());
    EXPECT_EQ(input.audio, empty);

    const auto none = write("none.wav", std::move(RiffBuilder().fmt(WavFormat::pcm(16, 1, 48000)).data("")));
    try {
        EmbeddingInput::load(none, FrontEndConfig::clap, analyzer);
        // Reached just when load returns normally, which would otherwise let the test pass without
        // checking anything.
        ADD_FAILURE();
    } catch (const AudioDecodeError& error) {
        EXPECT_EQ(error.which(), AudioDecodeError::Case::empty);
        EXPECT_STREQ(error.what(), "Audio file has no samples");
    }
}

}  // namespace
}  // namespace velk::test
