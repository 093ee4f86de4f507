/*
 * Checks trimming, fades, noise-reduction mixing and format conversion on small signals whose
 * results can be worked out by hand. Most files run at 1,000 Hz, where a frame number equals its
 * time in milliseconds and a sample's value tells which frame it came from. Sources written to a
 * temporary folder go through TrimRender::read, while fades and conversions work on buffers built
 * in memory. Noise-reduced copies come from a counting provider or a prepared cache, so the tests
 * can tell whether a copy was asked for and that no model was loaded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "TestSupport/SoundFiles.hpp"
#include "ErrorText.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Music/Trim/TrimRender.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"

using namespace velk;
using velk::test::messageOf;
using velk::test::SoundFormat;

namespace {

// Stops at frameLength, not at the capacity, which can be larger after a conversion.
std::vector<float> renderedChannel(const AudioPCMBuffer& b, int c) {
    return {b.floatChannel(c), b.floatChannel(c) + b.frameLength};
}

// The first channel sets the capacity and the others are copied in whole, so there must be at
// least one channel and all must have the same length.
std::shared_ptr<AudioPCMBuffer> planarBuffer(double rate, const std::vector<std::vector<float>>& channels) {
    auto b = AudioPCMBuffer::makeProcessing(rate, int(channels.size()), std::int64_t(channels[0].size()));
    b->frameLength = b->frameCapacity;
    for (size_t c = 0; c < channels.size(); ++c) std::copy(channels[c].begin(), channels[c].end(), b->floatChannel(int(c)));
    return std::make_shared<AudioPCMBuffer>(std::move(*b));
}

// Frame i of a float WAV holds i / 1000 in the first channel, minus that in the second.
std::filesystem::path ramp(const std::filesystem::path& path, int frames, int channels, int rate = 1000) {
    // At the default rate frame 100 lies at 0.1 s and holds 0.1, so a cut can be checked by its
    // first sample. The opposite sign in further channels reveals a channel mix-up.
    std::vector<float> x;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c) x.push_back((c == 0 ? 1.0f : -1.0f) * float(i) / 1000.0f);
    EXPECT_TRUE(velk::test::writeSoundFile(path, SoundFormat::wavFloat, rate, channels, x));
    return path;
}

// Hands out a fixed copy and counts the requests.
class CountingCopies : public NoiseReducedCopies {
public:
    explicit CountingCopies(std::filesystem::path copy) : copy_(std::move(copy)) {}
    // The requested path is ignored. The method is const by its interface, so the counter has to
    // be mutable.
    std::filesystem::path copy(const std::filesystem::path&) const override {
        ++requests;
        return copy_;
    }
    mutable int requests = 0;

private:
    std::filesystem::path copy_;
};

}  // namespace

// Times become frame numbers by dropping the fraction, and are then limited to the file.
TEST(TrimRender, RegionsAreCountedTowardZeroAndCut) {
    velk::test::TempDir dir;
    const auto file = ramp(dir / "ramp.wav", 500, 1);
    struct Case {
        double start;
        std::optional<double> end, maxSeconds;
        std::int64_t first, frames;
    };
    // At 1,000 Hz with 500 frames: a start of -3 is raised to 0, and an end of 0.0105 s is 10.5
    // frames, cut to 10. A start of 0.4999 s becomes frame 499, and an end of 9 s is held at 500,
    // which leaves one frame. A maximum of 0.05 s allows 50 frames from the start.
    const Case cases[] = {
        {0.1, 0.2, std::nullopt, 100, 100},  {-3, 0.0105, std::nullopt, 0, 10}, {0.4999, 9, std::nullopt, 499, 1},
        {0.1, std::nullopt, 0.05, 100, 50}, {0.25, std::nullopt, std::nullopt, 250, 250},
    };
    for (const auto& c : cases) {
        const auto b = TrimRender::read(file, c.start, c.end, 0, 0, std::nullopt, DenoiseSource::none(),
                                        std::nullopt, c.maxSeconds);
        // Stops here on a wrong length, so the next line does not read from a buffer that may be
        // empty.
        ASSERT_EQ(b->frameLength, c.frames) << c.start;
        EXPECT_FLOAT_EQ(b->floatChannel(0)[0], float(c.first) / 1000) << c.start;
    }
    // A start past the 0.5 s end, an empty region and a reversed one all give the same error
    // instead of an empty buffer.
    for (const auto& [start, end] : std::vector<std::pair<double, std::optional<double>>>{
             {0.6, std::nullopt}, {0.2, 0.2}, {0.3, 0.1}})
        EXPECT_EQ(messageOf([&] { TrimRender::read(file, start, end, 0, 0, std::nullopt); }),
                  "Audio file has no samples")
            << start;
}

TEST(TrimRender, NoiseReducedCopyIsMixedOnlyWhenAskedFor) {
    velk::test::TempDir dir;
    const auto file = ramp(dir / "ramp.wav", 300, 2);
    // 600 interleaved values are 300 stereo frames here. Written as mono further down, the same
    // values no longer match the source in channels or length.
    std::vector<float> copyFrames(600, 0.5f);
    ASSERT_TRUE(velk::test::writeSoundFile(dir / "copy.wav", SoundFormat::wavFloat, 1000, 2, copyFrames));
    const auto copies = std::make_shared<CountingCopies>(dir / "copy.wav");

    SampleEdit gainOnly;
    gainOnly.gainDB = -6;
    // An edit without noise reduction must not request a copy, as producing one can be costly.
    TrimRender::read(file, 0, std::nullopt, 0, 0, gainOnly, DenoiseSource::given(copies));
    EXPECT_EQ(copies->requests, 0);

    SampleEdit reduce;
    reduce.noiseReduction = 0.25;
    // With no source for copies the reduction is skipped without an error, and the signal keeps
    // its 0.1.
    const auto none = TrimRender::read(file, 0.1, std::nullopt, 0, 0, reduce, DenoiseSource::none());
    EXPECT_EQ(copies->requests, 0);
    EXPECT_FLOAT_EQ(none->floatChannel(0)[0], 0.1f);

    const auto mixed = TrimRender::read(file, 0.1, std::nullopt, 0, 0, reduce, DenoiseSource::given(copies));
    EXPECT_EQ(copies->requests, 1);
    // The copy is read from the region's first frame: 0.1 × 0.75 + 0.5 × 0.25.
    EXPECT_FLOAT_EQ(mixed->floatChannel(0)[0], 0.2f);
    // Frame 10 of the region is frame 110 of the file, so the second channel holds -0.11 and the
    // mix comes to 0.0425.
    EXPECT_FLOAT_EQ(mixed->floatChannel(1)[10], -0.11f * 0.75f + 0.125f);

    ASSERT_TRUE(velk::test::writeSoundFile(dir / "mono.wav", SoundFormat::wavFloat, 1000, 1, copyFrames));
    const auto wrong = std::make_shared<CountingCopies>(dir / "mono.wav");
    EXPECT_EQ(messageOf([&] { TrimRender::read(file, 0, std::nullopt, 0, 0, reduce, DenoiseSource::given(wrong)); }),
              "Audio conversion failed: the noise-reduced copy does not match the file");
}

TEST(TrimRender, FadesNeverOverlap) {
    struct Case {
        std::int64_t frames;
        double fadeIn, fadeOut;  // seconds at 10 frames per second
        std::vector<float> expected;
    };
    // Traced for five frames: 9 s would be 90 frames, so the fade-in is held to 5 / 2 = 2 frames
    // with gains 0 and 1/2. The remaining three frames fade out as 2/3, 1/3 and 0. A fade-in of n
    // frames starts at exactly 0 and reaches full level on the frame after it; a fade-out ends at
    // exactly 0. A negative length counts as no fade.
    const Case cases[] = {
        {1, 0.3, 0.3, {0.0f}},                                   // no fade-in; the fade-out silences it
        {4, 0.2, 0.0, {0.0f, 0.5f, 1.0f, 1.0f}},
        {5, 9.0, 9.0, {0.0f, 0.5f, 2.0f / 3.0f, 1.0f / 3.0f, 0.0f}},  // in stops at half; out takes the rest
        {4, -1, 0.2, {1.0f, 1.0f, 0.5f, 0.0f}},
    };
    for (const auto& c : cases) {
        // The second channel is the negative of the first, so a fade applied to one channel alone
        // would show.
        auto b = planarBuffer(10, {std::vector<float>(size_t(c.frames), 1.0f), std::vector<float>(size_t(c.frames), -1.0f)});
        TrimRender::applyFades(*b, c.fadeIn, c.fadeOut);
        EXPECT_EQ(renderedChannel(*b, 0), c.expected) << c.frames << " frames";
        // Negating 0 gives -0.0, which compares equal to 0.0, so silent frames still match.
        auto negated = c.expected;
        for (float& v : negated) v = -v;
        EXPECT_EQ(renderedChannel(*b, 1), negated);
    }
}

TEST(AudioConvert, ConvertsRateAndMapsChannels) {
    const auto same = planarBuffer(48000, {std::vector<float>(100, 0.1f)});
    // Compares the pointers: when the format already matches, the same buffer comes back without a
    // copy.
    EXPECT_EQ(AudioConvert::convert(same, AudioBufferFormat::of(*same), false), same);

    const auto second = planarBuffer(48000, {std::vector<float>(48000, 0.25f)});
    // One second at 44,100 Hz needs 44,100 frames; the capacity is 1,024 above that. Below,
    // frameLength must still be the exact count, not the roomier capacity.
    EXPECT_EQ(AudioConvert::outputCapacity(48000, 48000, 44100), 45124);
    const auto converted = AudioConvert::convert(second, AudioBufferFormat::processing(44100, 1), false);
    EXPECT_EQ(converted->frameCapacity, 45124);
    EXPECT_EQ(converted->frameLength, 44100);
    EXPECT_NEAR(converted->floatChannel(0)[22050], 0.25f, 1e-3);

    // Two channels become one by averaging: (0.5 - 0.25) / 2 = 0.125 and (0.25 + 0.75) / 2 = 0.5.
    // Going up to three keeps the second channel in place and leaves the third silent, while a
    // mono source is repeated in both channels of a stereo target.
    const auto stereo = planarBuffer(1000, {{0.5f, 0.25f}, {-0.25f, 0.75f}});
    const auto mono = AudioConvert::convert(stereo, AudioBufferFormat::processing(1000, 1), true);
    EXPECT_EQ(renderedChannel(*mono, 0), (std::vector<float>{0.125f, 0.5f}));
    const auto three = AudioConvert::convert(stereo, AudioBufferFormat::processing(1000, 3), true);
    EXPECT_EQ(renderedChannel(*three, 1), (std::vector<float>{-0.25f, 0.75f}));
    EXPECT_EQ(renderedChannel(*three, 2), (std::vector<float>{0.0f, 0.0f}));
    const auto doubled = AudioConvert::convert(planarBuffer(1000, {{0.5f, 0.25f}}), AudioBufferFormat::processing(1000, 2), true);
    EXPECT_EQ(renderedChannel(*doubled, 1), (std::vector<float>{0.5f, 0.25f}));

    // Integer samples combined with a rate change are refused with an error.
    auto ints = AudioPCMBuffer::make(AudioPCMBuffer::SampleFormat::int16, false, 1000, 1, 4);
    ints->frameLength = 4;
    const auto intBuffer = std::make_shared<const AudioPCMBuffer>(std::move(*ints));
    EXPECT_EQ(messageOf([&] { AudioConvert::convert(intBuffer, AudioBufferFormat::processing(2000, 1), false); }),
              "Audio conversion failed: unsupported format");
}

TEST(TrimRender, CachedCopiesAreReusedWithoutTheNetwork) {
    velk::test::TempDir dir;
    const auto file = ramp(dir / "ramp.wav", 300, 1);
    const DenoiseCache cache{dir / "cache"};
    // The location is derived from the source file, so the ramp has to be on disk before the cache
    // is asked.
    const auto location = cache.location(file);
    ASSERT_TRUE(location);
    std::filesystem::create_directories(location->parent_path());
    ASSERT_TRUE(velk::test::writeSoundFile(*location, SoundFormat::wavFloat, 1000, 1, std::vector<float>(300, 0.5f)));
    int loads = 0;
    // Counts before it throws, so an attempt to load the model would be noticed even if the
    // exception were caught on the way.
    const auto copies = std::make_shared<CachedNoiseReducedCopies>(cache, [&]() -> std::shared_ptr<DeepFilterNet> {
        ++loads;
        throw std::runtime_error("no network here");
    });
    SampleEdit reduce;
    // Full reduction replaces the signal entirely: 0.1 × 0 + 0.5 × 1 = 0.5. The ramp's own 0.1
    // would show that the cached copy was not used.
    reduce.noiseReduction = 1;
    const auto b = TrimRender::read(file, 0.1, 0.2, 0, 0, reduce, DenoiseSource::given(copies));
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(b->floatChannel(0)[0], 0.5f);
}
