/*
 * Checks the loudness envelope, from the C kernels up to whole files, and the kernels for peak,
 * finiteness and active range. Noise with fixed seeds is run through a plain scalar reference and
 * through the kernels for each sample format, then written as WAV and AIFF to compare the fast
 * road with the general one. The two roads differ on purpose in how they round the window and
 * treat files shorter than it, and the tests hold both behaviours. The remaining tests put awkward
 * values, such as NaN, infinity and subnormals, at the start, middle and end of a block.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"
#include "csimd.h"
#include "Audio/csimd_finite.h"

namespace velk {
namespace {

using test::RiffBuilder;
using test::SoundFormat;
using test::WavFormat;

// Scalar reference: the level of every counted window of a mono mix.
std::vector<float> referenceLevels(const std::vector<double>& mono, std::int64_t window) {
    // Root mean square of each window in dB, with the sum kept in double so that the reference
    // adds next to no rounding of its own.
    std::vector<float> out;
    const auto frames = std::int64_t(mono.size());
    for (std::int64_t i = 0; i < frames; i += window) {
        const std::int64_t n = std::min(window, frames - i);
        // A last piece of at most half a window is dropped, unless it is the only one. With a
        // window of 400, 1000 frames leave 200 and give 2 levels, 1001 leave 201 and give 3, and
        // 99 give 1.
        if (i + window >= frames && i > 0 && n <= window / 2) break;
        double sum = 0;
        for (std::int64_t k = i; k < i + n; ++k) sum += mono[std::size_t(k)] * mono[std::size_t(k)];
        // The floor of 1e-9 keeps the logarithm finite and makes digital silence -180 dB.
        out.push_back(float(20 * std::log10(std::max(std::sqrt(sum / double(n)), 1e-9))));
    }
    return out;
}

// Covers the full 16-bit range, -32768 included. The same seed gives the same samples, so two
// files built from it hold the same sound.
std::vector<std::int16_t> noise16(std::size_t count, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> d(-32768, 32767);
    std::vector<std::int16_t> out(count);
    for (auto& v : out) v = std::int16_t(d(rng));
    return out;
}

// The interleaved and streaming kernels against the reference, for one, two
// and three channels and frame counts around the window rule.
TEST(EnvelopeKernelTest, KernelsMatchTheScalarReference) {
    for (int channels : {1, 2, 3}) {
        for (std::int64_t frames : {1000, 1001, 1203, 99}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, " << frames << " frames");
            const auto pcm = noise16(std::size_t(frames * channels), unsigned(frames + channels));
            std::vector<double> mono(static_cast<std::size_t>(frames));
            std::vector<float> floats(pcm.size());
            std::vector<std::int32_t> pcm24(pcm.size());
            for (std::size_t i = 0; i < pcm.size(); ++i) {
                floats[i] = float(pcm[i]) / 32768.0f;
                // Stays within 24 bits: -32768 * 256 is the lowest 24-bit value, and adding 77
                // moves it up. The extra low byte shifts the levels slightly from the reference,
                // hence the wider tolerance of 1e-3 for this format.
                pcm24[i] = std::int32_t(pcm[i]) * 256 + 77;  // low byte used too
            }
            std::vector<std::vector<float>> planes(static_cast<std::size_t>(channels),
                                                   std::vector<float>(static_cast<std::size_t>(frames)));
            for (std::int64_t f = 0; f < frames; ++f) {
                double m = 0;
                for (int c = 0; c < channels; ++c) {
                    m += pcm[std::size_t(f * channels + c)];
                    planes[std::size_t(c)][std::size_t(f)] = floats[std::size_t(f * channels + c)];
                }
                // The channels are averaged before squaring. Averaging the power of each channel
                // instead would give other levels.
                mono[std::size_t(f)] = m / (channels * 32768.0);
            }
            const auto expected = referenceLevels(mono, 400);
            // One place for each full window and one for a partial last window that counts.
            std::vector<float> out(std::size_t(frames / 400 + 1));

            // The kernel call is an argument, so it has filled out before this body reads it. A
            // failed ASSERT_EQ leaves just the lambda, and the checks after it still run.
            auto check = [&](std::int64_t written, double tolerance) {
                ASSERT_EQ(written, std::int64_t(expected.size()));
                for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(out[i], expected[i], tolerance) << i;
            };
            check(csimd_loudness_envelope_pcm16(pcm.data(), channels, frames, 400, out.data()), 1e-4);
            check(csimd_loudness_envelope_f32_interleaved(floats.data(), channels, frames, 400, out.data()), 1e-4);
            const auto bytes24 = RiffBuilder::pcm24(pcm24);
            check(csimd_loudness_envelope_pcm24(bytes24.data(), channels, frames, 400, out.data()), 1e-3);

            // Streaming in uneven pieces carries the window across calls.
            double sum = 0;
            std::int64_t inWindow = 0, written = 0;
            for (std::int64_t at = 0; at < frames;) {
                // The pieces alternate between 1 and 62 frames, since at is a multiple of 7 after
                // each pair. They do not divide 400, so window ends fall inside a piece: the one
                // from 379 to 440 holds the first.
                const std::int64_t n = std::min<std::int64_t>(frames - at, 1 + (at % 7) * 61);
                std::vector<const float*> p;
                for (auto& plane : planes) p.push_back(plane.data() + at);
                // sum and inWindow are read and updated by each call and must live as long as the
                // stream. The levels go behind those already written.
                written += csimd_loudness_envelope_planar(p.data(), std::uint32_t(channels), n, 400, &sum, &inWindow,
                                                          out.data() + written);
                at += n;
            }
            // Streaming writes full windows and leaves the rest in sum and inWindow, because it
            // cannot know which call is the last. For 1001 frames that is 2 levels with 201 frames
            // pending; whether those count is up to the caller.
            EXPECT_EQ(written, frames / 400);
            for (std::int64_t i = 0; i < written; ++i) EXPECT_NEAR(out[std::size_t(i)], expected[std::size_t(i)], 1e-4);
            EXPECT_EQ(inWindow, frames % 400);
        }
    }
    float none[1];
    // Neither zero channels nor a window of zero can give a level, and the returned count says so.
    EXPECT_EQ(csimd_loudness_envelope_pcm16(none, 0, 10, 4, none), 0);
    EXPECT_EQ(csimd_loudness_envelope_pcm16(none, 1, 10, 0, none), 0);
}

std::filesystem::path writeWav16(const test::TempDir& dir, const std::string& name, int channels, int rate,
                                 const std::vector<std::int16_t>& samples) {
    const auto path = dir / name;
    test::writeFile(path, RiffBuilder::wav(WavFormat::pcm(16, channels, std::uint32_t(rate)), RiffBuilder::pcm16(samples)));
    return path;
}

std::filesystem::path writeAiff(const test::TempDir& dir, const std::string& name, int channels, int rate,
                                const std::vector<std::int16_t>& samples) {
    std::vector<float> floats(samples.size());
    // Dividing by a power of two is exact in float, so the AIFF writer gets the same sound as the
    // WAV file.
    for (std::size_t i = 0; i < samples.size(); ++i) floats[i] = float(samples[i]) / 32768.0f;
    const auto path = dir / name;
    EXPECT_TRUE(test::writeSoundFile(path, SoundFormat::aiff16, rate, channels, floats));
    return path;
}

// Window counts on both roads at 8 kHz, where 0.05 s is 400 frames.
TEST(EnvelopeTest, WindowRuleOnBothRoads) {
    test::TempDir dir;
    struct Case {
        std::int64_t frames;
        std::size_t wavLevels, generalLevels;
    };
    // 100 frames are less than half of a 400-frame window, so the WAV road gives no level at all,
    // while the general road still gives one.
    for (const Case& c : {Case{1000, 2, 2}, Case{1001, 3, 3}, Case{100, 0, 1}}) {
        SCOPED_TRACE(c.frames);
        const auto samples = noise16(std::size_t(c.frames), 7);
        const auto wav = AudioDecoder::loudnessEnvelope(writeWav16(dir, "w.wav", 1, 8000, samples), 0.05);
        const auto general = AudioDecoder::loudnessEnvelope(writeAiff(dir, "w.aiff", 1, 8000, samples), 0.05);
        EXPECT_EQ(wav.levelsDB.size(), c.wavLevels);
        EXPECT_EQ(general.levelsDB.size(), c.generalLevels);
        EXPECT_DOUBLE_EQ(wav.duration, double(c.frames) / 8000);
        EXPECT_DOUBLE_EQ(general.duration, double(c.frames) / 8000);
        // Just the levels both roads have can be compared; for 100 frames there are none.
        for (std::size_t i = 0; i < std::min(wav.levelsDB.size(), general.levelsDB.size()); ++i) {
            EXPECT_NEAR(wav.levelsDB[i], general.levelsDB[i], 1e-3) << i;
        }
    }
    // Through the general road the window shrinks to the file: 100 frames.
    const auto short100 = AudioDecoder::loudnessEnvelope(writeAiff(dir, "s.aiff", 1, 8000, noise16(100, 3)), 0.05);
    // The reported hop is the window really used, 0.0125 s, and not the 0.05 s asked for.
    EXPECT_DOUBLE_EQ(short100.hop, 100.0 / 8000);
}

TEST(EnvelopeTest, LevelsOfSilenceSquareWaveAndOppositeChannels) {
    test::TempDir dir;
    std::vector<std::int16_t> square(4000), opposite(8000), silence(4000, 0);
    // Full scale in both directions, so the level is 0 dB to well within the tolerance.
    for (std::size_t i = 0; i < square.size(); ++i) square[i] = i % 2 ? -32768 : 32767;
    const auto tone = noise16(4000, 11);
    for (std::size_t f = 0; f < 4000; ++f) {
        // Clamped because -(-32768) does not fit in 16 bits; without it the two channels would not
        // cancel at such samples. The mix is exactly zero, and the level is the -180 dB floor.
        opposite[2 * f] = std::int16_t(std::max(-32767, int(tone[f])));
        opposite[2 * f + 1] = std::int16_t(-opposite[2 * f]);
    }
    struct Case {
        std::string name;
        int channels;
        std::vector<std::int16_t> samples;
        float level;
        float tolerance;
    };
    for (const Case& c : {Case{"silence", 1, silence, -180.0f, 1e-3f}, Case{"square", 1, square, 0.0f, 1e-3f},
                          Case{"opposite", 2, opposite, -180.0f, 1e-3f}}) {
        SCOPED_TRACE(c.name);
        for (const auto& path : {writeWav16(dir, c.name + ".wav", c.channels, 8000, c.samples),
                                 writeAiff(dir, c.name + ".aiff", c.channels, 8000, c.samples)}) {
            const auto envelope = AudioDecoder::loudnessEnvelope(path, 0.05);
            // 4000 frames at 400 a window.
            ASSERT_EQ(envelope.levelsDB.size(), 10u) << path;
            for (float level : envelope.levelsDB) EXPECT_NEAR(level, c.level, c.tolerance) << path;
        }
    }
}

TEST(EnvelopeTest, WindowFromHopDiffersByRoadAt22050) {
    test::TempDir dir;
    const auto samples = noise16(22050, 5);
    const auto wav = AudioDecoder::loudnessEnvelope(writeWav16(dir, "r.wav", 1, 22050, samples), 0.05);
    const auto general = AudioDecoder::loudnessEnvelope(writeAiff(dir, "r.aiff", 1, 22050, samples), 0.05);
    // 0.05 s is 1102.5 frames here: the WAV road goes up to 1103 and the general road down to
    // 1102. Code that places levels in time has to use the returned hop.
    EXPECT_DOUBLE_EQ(wav.hop * 22050, 1103.0);
    EXPECT_DOUBLE_EQ(general.hop * 22050, 1102.0);
    // Hop 0 on the fast road is a window of one frame.
    EXPECT_EQ(AudioDecoder::loudnessEnvelope(writeWav16(dir, "z.wav", 1, 22050, noise16(10, 1)), 0).levelsDB.size(),
              10u);
}

TEST(EnvelopeTest, EightBitMatchesSixteenBitUpToQuantisation) {
    test::TempDir dir;
    std::vector<std::int16_t> s16(16000);
    std::vector<std::uint8_t> s8(16000);
    for (std::size_t i = 0; i < s16.size(); ++i) {
        // v lies between -100 and 100, so 128 + v fits in a byte and v * 256 in 16 bits. Both
        // stand for v / 128 of full scale, as 8-bit WAV samples are unsigned with 128 as zero.
        const int v = int(std::lround(100 * std::sin(double(i) * 0.01) * std::sin(double(i) * 0.0003)));
        s8[i] = std::uint8_t(128 + v);
        s16[i] = std::int16_t(v * 256);
    }
    const auto p8 = dir / "e8.wav";
    test::writeFile(p8, RiffBuilder::wav(WavFormat::pcm(8, 1, 8000), RiffBuilder::pcm8(s8)));
    const auto e8 = AudioDecoder::loudnessEnvelope(p8, 0.05);
    const auto e16 = AudioDecoder::loudnessEnvelope(writeWav16(dir, "e16.wav", 1, 8000, s16), 0.05);
    ASSERT_EQ(e8.levelsDB.size(), e16.levelsDB.size());
    for (std::size_t i = 0; i < e8.levelsDB.size(); ++i) EXPECT_NEAR(e8.levelsDB[i], e16.levelsDB[i], 1e-3) << i;
}

// A long file above the whole-read bound is read block by block through
// positioned reads and gives exactly the levels of the in-memory road; the
// general road agrees within float rounding.
TEST(EnvelopeTest, LongFileStreamsInBlocks) {
    test::TempDir dir;
    const int rate = 44100;
    const auto samples = noise16(std::size_t(rate) * 2 * 25 + 2 * 777, 21);  // 25 s stereo and a partial window
    const auto wavPath = writeWav16(dir, "long.wav", 2, rate, samples);
    const auto wav = MappedWav::open(wavPath);
    ASSERT_TRUE(wav);
    // Makes sure that this file really is read through the file view; on another road the
    // comparison below would say nothing about block reads.
    ASSERT_EQ(wav->data.road(), WavBytes::Road::fileView);
    const auto streamed = wav->loudnessEnvelope(0.05);

    const std::string bytes = test::readFile(wavPath);
    // 2205 is 0.05 s at 44100 Hz. The array has one place too many for this file, and the kernel's
    // return value cuts it to size.
    std::vector<float> whole(std::size_t(wav->totalFrames / 2205 + 1));
    const auto n = csimd_loudness_envelope_pcm16(bytes.data() + wav->dataOffset, 2, wav->totalFrames, 2205,
                                                 whole.data());
    whole.resize(std::size_t(n));
    // Exact equality: a window that is split between two blocks must add up just as it does in one
    // pass.
    EXPECT_EQ(streamed.levelsDB, whole);
    EXPECT_EQ(whole.size(), std::size_t(25 * 20));  // 777 frames left are not more than half a window

    const auto general = AudioDecoder::loudnessEnvelope(writeAiff(dir, "long.aiff", 2, rate, samples), 0.05);
    ASSERT_EQ(general.levelsDB.size(), whole.size());
    for (std::size_t i = 0; i < whole.size(); ++i) ASSERT_NEAR(general.levelsDB[i], whole[i], 1e-3) << i;
}

TEST(LevelKernelTest, PeakAndFinite) {
    float peak = -1;
    const float withNaN[] = {0.5f, std::nanf(""), -0.75f};
    EXPECT_FALSE(csimd_peak_and_finite_f32(withNaN, 3, &peak));
    // The NaN makes the result false but does not spoil the peak, which is still the largest
    // magnitude of the other samples.
    EXPECT_EQ(peak, 0.75f);
    EXPECT_TRUE(csimd_peak_and_finite_f32(withNaN, 0, &peak));
    // An empty block is finite and resets the peak to 0, so the 0.75 of the call before does not
    // linger.
    EXPECT_EQ(peak, 0.0f);
    // A sum that overflows is not a non-finite sample.
    const float huge[] = {3e38f, 3e38f, -2e38f};
    // 3e38 + 3e38 exceeds the float range, so finiteness has to be judged by sample and not from a
    // running sum.
    EXPECT_TRUE(csimd_peak_and_finite_f32(huge, 3, &peak));
    EXPECT_EQ(peak, 3e38f);
    const float inf[] = {0.1f, -INFINITY};
    EXPECT_FALSE(csimd_peak_and_finite_f32(inf, 2, &peak));
}

// The kernel keeps lanes of its own; against one value at a time, with the
// odd value in the vector body or the tail, at each length around the width.
TEST(LevelKernelTest, PeakAndFiniteMatchOneByOne) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> uniform(-1, 1);
    const float odd[] = {std::nanf(""), -std::nanf(""), INFINITY, -INFINITY, 3e38f, -0.0f, 1e-40f};
    for (std::int64_t n = 1; n <= 41; ++n) {
        std::vector<float> x(static_cast<std::size_t>(n));
        for (float& v : x) v = uniform(random);
        for (std::int64_t at : {std::int64_t(0), n / 2, n - 1}) {
            for (const float value : odd) {
                auto y = x;
                y[std::size_t(at)] = value;
                float want = 0;
                bool finite = true;
                for (const float v : y) {
                    // Comparing with a NaN is false, so a NaN is passed over, while an infinity
                    // becomes the peak.
                    want = std::fabs(v) > want ? std::fabs(v) : want;
                    finite = finite && std::isfinite(v);
                }
                float peak = -1;
                EXPECT_EQ(csimd_peak_and_finite_f32(y.data(), n, &peak), finite) << n << " at " << at << ": " << value;
                // Bits are compared because 0.0 == -0.0: a lone -0.0 has to give a peak of +0.0.
                EXPECT_EQ(std::bit_cast<std::uint32_t>(peak), std::bit_cast<std::uint32_t>(want))
                        << n << " at " << at << ": " << value;
            }
        }
    }
}

// One value that is not finite anywhere in a block, in the vector body or
// its tail, makes the whole block not finite; the largest finite values and
// subnormals do not.
TEST(LevelKernelTest, AllFiniteFindsOneBadValueAnywhere) {
    for (const std::size_t size : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1003}}) {
        std::vector<float> x(size, 0.25f);
        x[0] = -3.4e38f;
        // At size 1 this overwrites the large value, since size / 2 is 0; the other sizes hold
        // both.
        x[size / 2] = 1e-45f;
        EXPECT_TRUE(csimd_all_finite_f32(x.data(), std::int64_t(size))) << size;
        for (const std::size_t at : {std::size_t{0}, size / 3, size - 1}) {
            for (const float bad : {std::nanf(""), -std::nanf(""), INFINITY, -INFINITY}) {
                std::vector<float> y = x;
                y[at] = bad;
                EXPECT_FALSE(csimd_all_finite_f32(y.data(), std::int64_t(size))) << size << " " << at << " " << bad;
                // Counted short of it, the block is finite again.
                EXPECT_TRUE(csimd_all_finite_f32(y.data(), std::int64_t(at))) << size << " " << at;
            }
        }
    }
    // With a count of 0 the pointer may be null.
    EXPECT_TRUE(csimd_all_finite_f32(nullptr, 0));
}

TEST(LevelKernelTest, ActiveRange) {
    std::vector<float> zeros(1000, 0.0f);
    std::int64_t start = -1, end = -1;
    csimd_active_range_f32(zeros.data(), 1000, 10, &start, &end, 0.1);
    // When no window passes the threshold, the range is the whole signal and not an empty one.
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 1000);
    zeros[500] = 1.0f;
    csimd_active_range_f32(zeros.data(), 1000, 10, &start, &end, 0.1);
    // The start is the sample at which a window first passes. The end lies one past the last
    // window that does, the one from 500 to 509.
    EXPECT_EQ(start, 500);
    EXPECT_EQ(end, 510);
    // A length of 0 must still write both outputs, or the 500 and 510 from before would remain.
    csimd_active_range_f32(zeros.data(), 0, 10, &start, &end, 0.1);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);

    // A long signal crosses the exact recomputation of the running sums.
    std::vector<float> burst(20000, 0.0f);
    for (std::size_t i = 6000; i < 14000; ++i) burst[i] = 0.5f;
    // Five samples of power 0.25 are the first to pass 0.1² × 100 (a shade above 1).
    csimd_active_range_f32(burst.data(), 20000, 100, &start, &end, 0.1);
    EXPECT_EQ(start, 6004);
    // The last window with five burst samples starts at 13995 and covers 100 samples, so it ends
    // before 14095.
    EXPECT_EQ(end, 14095);
}

}  // namespace
}  // namespace velk
