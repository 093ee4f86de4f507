/*
 * Renders single sources to files and reads them back to check their frames, fades, channels and
 * edits, then measures the gain that brings a sound to the common level. Source levels are chosen
 * so that the expected samples are exact or within a stated tolerance. The `render` helper takes
 * its output format from the exporter, so sources are checked in the form in which a join receives
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Music/Join/JoinExporter.hpp"
#include "VelkCore/Features/Music/Join/JoinSourceRenderer.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;
using test::SoundFormat;
using test::TempDir;

// A sample value that 16 bits store exactly.
float exactSample(int level) { return float(level) / 32768.0f; }

// Repeats one interleaved frame. The number of values in `frame` is the channel count, which must
// match the one given when the file is written.
std::vector<float> constant(std::size_t frames, std::vector<float> frame) {
    std::vector<float> out;
    for (std::size_t f = 0; f < frames; ++f) out.insert(out.end(), frame.begin(), frame.end());
    return out;
}

struct Read {
    std::vector<float> samples;  // interleaved
    int channels = 0;
    int rate = 0;
    // A default `Read` has no channels and so reports 0 frames instead of dividing by zero.
    std::size_t frames() const { return channels ? samples.size() / std::size_t(channels) : 0; }
};

Read readBack(const fs::path& path) {
    Read r;
    r.samples = test::readSoundFile(path, &r.channels, &r.rate);
    return r;
}

// Passes no denoise source, so these tests cover sources that need none.
void render(const JoinSource& source, bool mono, const fs::path& to, const CancelToken* cancel = nullptr) {
    JoinSourceRenderer::write(source, JoinExporter::outputFormat(mono), to, cancel, DenoiseSource::none());
}

TEST(JoinSourceRenderer, ChunkFadeLengths) {
    struct Case {
        std::int64_t kept;
        double fadeOut;
        JoinSourceRenderer::ChunkFade expected;
    };
    // An odd span gives its extra frame to the fade-out: 101 splits into 50 and 51. A fade-out of
    // 0.1 seconds is 4,410 frames. One of a full second asks for 44,100 but gets 1,000 - 132 =
    // 868.
    const Case cases[] = {
        {100, 0, {50, 50}},       // half the span each, under the 132 frames of 3 ms
        {101, 0, {50, 51}},
        {10'000, 0, {132, 132}},
        {10'000, 0.1, {132, 4'410}},
        {1'000, 1, {132, 868}},  // the fade-out takes what the fade-in leaves
    };
    for (const auto& c : cases)
        EXPECT_EQ(JoinSourceRenderer::chunkFade(c.kept, 44'100, c.fadeOut), c.expected) << c.kept << " " << c.fadeOut;
}

TEST(JoinSourceRenderer, AnUntrimmedSourceOfTheOutputFormatIsCopiedUnchanged) {
    TempDir dir;
    std::vector<float> samples;
    for (int f = 0; f < 70'000; ++f) {  // more than one chunk
        // The two channels follow different patterns, so swapped or mixed channels would show.
        // Both stay within the 16-bit range, at -30,000 to 29,999 and -24,999 to 25,000.
        samples.push_back(exactSample((f * 37) % 60'000 - 30'000));
        samples.push_back(exactSample(-((f * 11) % 50'000) + 25'000));
    }
    ASSERT_TRUE(test::writeSoundFile(dir / "in.wav", SoundFormat::wav16, 44'100, 2, samples));
    render(JoinSource(dir / "in.wav"), false, dir / "out.caf");
    const auto out = readBack(dir / "out.caf");
    EXPECT_EQ(out.rate, 44'100);
    EXPECT_EQ(out.channels, 2);
    EXPECT_EQ(out.samples, samples);  // no fade, every 16-bit value kept
}

TEST(JoinSourceRenderer, ANeutralTrimStreamsTheKeptSpanFaded) {
    TempDir dir;
    ASSERT_TRUE(test::writeSoundFile(dir / "in.wav", SoundFormat::wav16, 44'100, 1,
                                     constant(44'100, {exactSample(16'384)})));
    // 0.25 s ... 0.75 s with a 0.1 s fade-out.
    render(JoinSource(dir / "in.wav", SampleTrim(0.25, 0.75, 0.1)), true, dir / "out.caf");
    const auto out = readBack(dir / "out.caf");
    // Half a second at 44,100 frames is 22,050, and both ends fade all the way to zero.
    ASSERT_EQ(out.frames(), 22'050u);
    EXPECT_EQ(out.samples.front(), 0.0f);
    EXPECT_EQ(out.samples.back(), 0.0f);
    EXPECT_NEAR(out.samples[66], 0.25f, 0.001f);          // halfway up the 132-frame fade-in
    EXPECT_EQ(out.samples[1'000], exactSample(16'384));          // untouched between the fades
    // The fade-out covers the last 4,410 frames, so this is the last frame before it and still has
    // its full level.
    EXPECT_EQ(out.samples[22'050 - 4'410 - 1], exactSample(16'384));
    EXPECT_NEAR(out.samples[22'050 - 2'205], 0.25f, 0.001f);  // halfway down the 4,410-frame fade-out
}

TEST(JoinSourceRenderer, AHundredFrameSpanFadesFiftyInAndFiftyOut) {
    TempDir dir;
    ASSERT_TRUE(test::writeSoundFile(dir / "in.wav", SoundFormat::wav16, 44'100, 1, constant(1'000, {exactSample(16'384)})));
    // The added 1e-9 seconds keeps rounding in the division from putting the end just short of
    // frame 100.
    render(JoinSource(dir / "in.wav", SampleTrim(0, 100.0 / 44'100 + 1e-9, 0)), true, dir / "out.caf");
    const auto out = readBack(dir / "out.caf");
    ASSERT_EQ(out.frames(), 100u);
    // The fade-in rises as g / 50 and the fade-out falls as (99 - g) / 50. Frames 49 and 50 both
    // reach 0.98, the highest point, so no frame of this short span is at full level.
    for (int g : {0, 25, 49, 50, 75, 99}) {
        const float in = g < 50 ? float(g) / 50 : 1.0f;
        const float fadeOut = g >= 50 ? float(100 - g - 1) / 50 : 1.0f;
        EXPECT_NEAR(out.samples[std::size_t(g)], 0.5f * in * fadeOut, 1.0f / 32768) << g;
    }
}

TEST(JoinSourceRenderer, OtherRatesAndChannelCountsGoThroughTheConverter) {
    TempDir dir;
    std::vector<float> sine;
    for (int f = 0; f < 48'000; ++f) sine.push_back(0.5f * float(std::sin(2 * M_PI * 440 * f / 48'000.0)));
    ASSERT_TRUE(test::writeSoundFile(dir / "mono48.wav", SoundFormat::wav16, 48'000, 1, sine));
    render(JoinSource(dir / "mono48.wav"), false, dir / "stereo.caf");
    const auto stereo = readBack(dir / "stereo.caf");
    EXPECT_EQ(stereo.rate, 44'100);
    EXPECT_EQ(stereo.channels, 2);
    // Resampling one second from 48,000 frames gives about 44,100, and the converter may be a
    // frame or two off.
    EXPECT_NEAR(double(stereo.frames()), 44'100.0, 2.0);
    float peak = 0;
    // A thousand frames at each end are left out, where the converter starts and runs out. The
    // peak in between shows that copying one channel to two keeps its level.
    for (std::size_t f = 1'000; f + 1'000 < stereo.frames(); ++f) {
        EXPECT_EQ(stereo.samples[2 * f], stereo.samples[2 * f + 1]);  // one channel in both
        peak = std::max(peak, std::fabs(stereo.samples[2 * f]));
    }
    EXPECT_NEAR(peak, 0.5f, 0.005f);

    // Two channels to one: their mean.
    ASSERT_TRUE(test::writeSoundFile(dir / "stereo44.wav", SoundFormat::wav16, 44'100, 2,
                                     constant(10'000, {exactSample(16'384), exactSample(-4'096)})));
    render(JoinSource(dir / "stereo44.wav"), true, dir / "mono.caf");
    const auto mono = readBack(dir / "mono.caf");
    EXPECT_EQ(mono.channels, 1);
    ASSERT_EQ(mono.frames(), 10'000u);
    // The mean of 16,384 and -4,096 is 6,144, which 16 bits store exactly.
    EXPECT_EQ(mono.samples[5'000], exactSample(6'144));
}

TEST(JoinSourceRenderer, AnEditedSourceIsRenderedWithItsEditAndFades) {
    TempDir dir;
    std::vector<float> ramp;
    for (int f = 0; f < 44'100; ++f) ramp.push_back(exactSample(f % 30'000));
    ASSERT_TRUE(test::writeSoundFile(dir / "in.wav", SoundFormat::wav16, 44'100, 1, ramp));
    SampleEdit reversed;
    reversed.reverse = true;
    render(JoinSource(dir / "in.wav", SampleTrim(0, 0.5, 0, reversed)), true, dir / "out.caf");
    const auto out = readBack(dir / "out.caf");
    ASSERT_EQ(out.frames(), 22'050u);
    EXPECT_EQ(out.samples.front(), 0.0f);
    EXPECT_EQ(out.samples.back(), 0.0f);
    // The first frame out is source frame 22,049, so frame 1,000 is source frame 21,049. It lies
    // past the 132-frame fade-in and compares exactly.
    EXPECT_EQ(out.samples[1'000], exactSample((22'050 - 1 - 1'000) % 30'000));

    SampleEdit slower;
    slower.speedSemitones = -12;
    render(JoinSource(dir / "in.wav", SampleTrim(0, 1, 0, slower)), true, dir / "slow.caf");
    // Twelve semitones down halves the speed, so one second becomes 88,200 frames.
    EXPECT_EQ(readBack(dir / "slow.caf").frames(), 88'200u);
}

TEST(JoinSourceRenderer, AnEmptySpanAndCancellationFail) {
    TempDir dir;
    // The file holds 441 frames, 0.01 seconds, so a trim from 0.5 to 0.6 lies wholly past its end
    // and keeps nothing.
    ASSERT_TRUE(test::writeSoundFile(dir / "in.wav", SoundFormat::wav16, 44'100, 1, constant(441, {0.1f})));
    EXPECT_THROW(render(JoinSource(dir / "in.wav", SampleTrim(0.5, 0.6, 0)), true, dir / "a.caf"), AudioDecodeError);
    const auto cancel = CancelToken::make();
    // The token is cancelled before the render starts, and the source is valid, so the
    // cancellation is the only cause of the failure.
    cancel->cancel();
    EXPECT_THROW(render(JoinSource(dir / "in.wav"), true, dir / "b.caf", cancel.get()), CancellationError);
}

// A float WAV holding `level` throughout with one click of `click`.
fs::path levelFile(const TempDir& dir, const std::string& name, float level, float click, int channels = 1) {
    std::vector<float> samples;
    for (int f = 0; f < 200'000; ++f) {
        // The sign flips every 50 frames, which makes a square wave whose average level and peak
        // are both `level`. The single click raises the peak and barely moves the average.
        const float v = f == 100'000 ? click : ((f / 50) % 2 ? level : -level);
        for (int c = 0; c < channels; ++c) samples.push_back(v);
    }
    const auto path = dir / name;
    // Samples are stored as floats because a level of -95 dB, about 0.000018, is smaller than one
    // 16-bit step.
    EXPECT_TRUE(test::writeSoundFile(path, SoundFormat::wavFloat, 44'100, channels, samples));
    return path;
}

// Converts decibels to amplitude, so -20 dB becomes 0.1.
float fromDB(double db) { return float(std::pow(10.0, db / 20)); }

TEST(JoinLevelMatcher, GainTowardsTheCommonLevelUnderTheCeiling) {
    TempDir dir;
    struct Case {
        const char* what;
        double level, click;
        float gain;
    };
    // The loud file drops from -6 to -18 dB. Lifts stop where the click would pass -1 dBFS: -10 +
    // 9 and -3 + 2 both end there. At -50 dB the 18 dB limit acts first, since the click only
    // reaches -2.
    const Case cases[] = {
        {"held back by the peak", -30, -10, 9},
        {"a loud sound is cut", -6, -0.1f, -12},
        {"a quiet sound is lifted by at most 18 dB", -50, -20, 18},
        {"a quiet sound's click stops at -1 dBFS", -40, -3, 2},
        {"a level at or below -90 dB is left alone", -95, -60, 0},
    };
    for (const auto& c : cases) {
        const auto path = levelFile(dir, std::string(c.what) + ".wav", fromDB(c.level), fromDB(c.click), 2);
        EXPECT_NEAR(JoinLevelMatcher::gainDB(path), c.gain, 0.02) << c.what;
    }
    const auto silent = dir / "silent.wav";
    ASSERT_TRUE(test::writeSoundFile(silent, SoundFormat::wavFloat, 44'100, 1, std::vector<float>(1'000, 0)));
    // Digital silence has no level in decibels to raise, and the gain is exactly 0.
    EXPECT_EQ(JoinLevelMatcher::gainDB(silent), 0);
}

}  // namespace
}  // namespace velk
