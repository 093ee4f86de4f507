/*
 * Checks which file names count as audio and how a time in seconds becomes a frame count. Both
 * tests walk tables of inputs and expected results and keep no state between cases, so a new case
 * is one more entry. Each failure message prints the input, which tells the cases of a loop apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "VelkCore/Support/Audio/AudioFileSupport.hpp"
#include "VelkCore/Support/Audio/AudioTime.hpp"

using namespace velk;

TEST(AudioFileSupport, ComparesTheExtensionLowerCased) {
    // The ten names below have ten different extensions, so with this size they pin down the whole
    // set. Adding a format means changing both.
    EXPECT_EQ(AudioFileSupport::supportedExtensions().size(), 10u);
    for (const char* name : {"/a/kick.WAV", "/a/pad.Aiff", "loop.caf", "x.wave", "y.aifc", "z.Mp3", "f.flac",
                             "m.M4A", "a.aac", "b.aif"}) {
        EXPECT_TRUE(AudioFileSupport::isSupported(name)) << name;
    }
    // A name is refused when only a directory carries the extension, when a further suffix follows
    // it, or when nothing stands before the dot.
    for (const char* name : {"/a/song.ogg", "take.bwf", "/a/noextension", "/a/dir.wav/file", "dot.", "wav",
                             "/a/kick.wav.txt", "/a/.wav", "/a/", ".wav", "/a/.WAV", "a.wa", "a.wavx",
                             "track.mp3.part", "/a/dir/"}) {
        EXPECT_FALSE(AudioFileSupport::isSupported(name)) << name;
        // The bare file name must get the same answer as the full path. For "/a/" that name is
        // empty, which must be refused too.
        EXPECT_FALSE(AudioFileSupport::isSupportedName(std::filesystem::path(name).filename().native())) << name;
    }
    EXPECT_TRUE(AudioFileSupport::isSupportedName("Kick 01.WAV"));
    EXPECT_TRUE(AudioFileSupport::isSupportedName("..wav"));  // hidden, but that is the walker's to decide
    EXPECT_FALSE(AudioFileSupport::isSupportedName(".flac"));
    EXPECT_FALSE(AudioFileSupport::isSupportedName(".."));
}

TEST(AudioTime, FrameCountUnderEachRoundingRule) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Results are held within plus and minus 2^40 frames: 1e12 s at 48000 would be 4.8e16 and
    // comes back as this limit. Infinite seconds differ by sign, since minus infinity gives 0 and
    // not the negative limit.
    const std::int64_t max = std::int64_t{1} << 40;
    struct Case {
        double seconds, rate;
        RoundingRule rule;
        std::int64_t frames;
    };
    const Case cases[] = {
        // 0.441 frames
        {0.00001, 44100, RoundingRule::toNearestOrAwayFromZero, 0},
        {0.00001, 44100, RoundingRule::toNearestOrEven, 0},
        {0.00001, 44100, RoundingRule::down, 0},
        {0.00001, 44100, RoundingRule::towardZero, 0},
        {0.00001, 44100, RoundingRule::up, 1},
        {0.00001, 44100, RoundingRule::awayFromZero, 1},
        // halves
        {2.5, 1, RoundingRule::toNearestOrAwayFromZero, 3},
        {2.5, 1, RoundingRule::toNearestOrEven, 2},
        {3.5, 1, RoundingRule::toNearestOrEven, 4},
        {-2.5, 1, RoundingRule::toNearestOrAwayFromZero, -3},
        {-2.5, 1, RoundingRule::toNearestOrEven, -2},
        // negative products
        {-0.4, 1, RoundingRule::awayFromZero, -1},
        {-0.4, 1, RoundingRule::towardZero, 0},
        {-0.4, 1, RoundingRule::down, -1},
        {-0.4, 1, RoundingRule::up, 0},
        // limits
        {inf, 48000, RoundingRule::towardZero, max},
        {-inf, 48000, RoundingRule::towardZero, 0},
        {nan, 48000, RoundingRule::toNearestOrEven, 0},
        {1, nan, RoundingRule::up, 0},
        {1e12, 48000, RoundingRule::down, max},
        {-1e12, 48000, RoundingRule::down, -max},
        {std::numeric_limits<double>::max(), 2, RoundingRule::up, max},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioTime::frameCount(c.seconds, c.rate, c.rule), c.frames)
            << c.seconds << " s at " << c.rate << " rule " << static_cast<int>(c.rule);
    }
    for (auto rule : {RoundingRule::toNearestOrAwayFromZero, RoundingRule::toNearestOrEven, RoundingRule::up,
                      RoundingRule::down, RoundingRule::towardZero, RoundingRule::awayFromZero}) {
        // 1.5 × 44100 is exactly 66150, so no rule has a fraction to round and all must agree.
        EXPECT_EQ(AudioTime::frameCount(1.5, 44100, rule), 66150);
    }
}
