/*
 * Holds the csimd mono mix kernels to a plain scalar mix. Random source bytes run through a kernel
 * and through reference(), which decodes each sample, sums a frame's channels and scales the sum.
 * The two are compared bit for bit where the summing order is fixed or can't matter, and within a
 * rounding bound elsewhere. Further tests pin hand-computed values, check that empty counts leave
 * the output alone, and compare the planar kernel with its own scalar loop and with the
 * interleaved one.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "csimd.h"

namespace {

using Kernel = void (*)(const void*, int32_t, int64_t, float*);

// Width is the bytes per sample and gives the stride through a frame. The name is more than a
// label: pcm32 and f32 are both 4 bytes wide, so reference() and randomSource() tell them apart by
// it.
struct Format {
    const char* name;
    Kernel kernel;
    int width;
};

const Format formats[] = {
    {"pcm8", csimd_pcm8_to_mono_f32, 1},  {"pcm16", csimd_pcm16_to_mono_f32, 2},
    {"pcm24", csimd_pcm24_to_mono_f32, 3}, {"pcm32", csimd_pcm32_to_mono_f32, 4},
    {"f32", csimd_f32_to_mono_f32, 4},
};

// One sample as the formulas read it: its value before scaling, as float
// (8-bit unsigned, 16-bit signed, 24-bit in the top of a 32-bit integer...).
int32_t intSample(const uint8_t* p, int width) {
    // Samples are little-endian and put together byte by byte, so any address works. The 8-bit
    // value keeps its offset of 128, which the callers take off. The 24-bit value is moved up by 8
    // bits so that its sign bit lands in bit 31: FF FF 7F becomes 0x7FFFFF00, and 00 00 80 becomes
    // the smallest int32_t.
    switch (width) {
    case 1: return p[0];
    case 2: return int16_t(uint16_t(p[0] | p[1] << 8));
    case 3: return int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24);
    default: return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
}

float floatSample(const uint8_t* p) {
    float x;
    // The source starts at an odd address, where reading through a float pointer would be
    // undefined behaviour.
    std::memcpy(&x, p, 4);
    return x;
}

// The scalar formulas, frame by frame, channels summed in channel order.
std::vector<float> reference(const Format& f, const uint8_t* src, int n, int64_t frames) {
    std::vector<float> out(static_cast<size_t>(frames));
    const bool isFloat = std::string(f.name) == "f32";
    for (int64_t i = 0; i < frames; ++i) {
        const uint8_t* p = src + i * f.width * n;
        auto at = [&](int c) { return p + c * f.width; };
        float v = 0;
        if (isFloat) {
            if (n == 1) v = floatSample(at(0));
            else if (n == 2) v = (floatSample(at(0)) + floatSample(at(1))) * 0.5f;
            else {
                float s = floatSample(at(0));
                for (int c = 1; c < n; ++c) s += floatSample(at(c));
                v = s * (1.0f / float(n));
            }
        } else if (f.width == 1) {
            if (n == 1) v = float(intSample(at(0), 1) - 128) * 0.0078125f;
            else if (n == 2) v = float(intSample(at(0), 1) + intSample(at(1), 1) - 256) * (1.0f / 256.0f);
            else {
                // The offset stays in the sum and comes off once at the end: channels 0, 128 and
                // 255 sum to 383, less 384 is -1, so v is -1/384. With 64 channels the sum is at
                // most 16320, which a float holds exactly, so the summing order can't change it.
                float s = 0;
                for (int c = 0; c < n; ++c) s += float(intSample(at(c), 1));
                v = (s - float(128 * n)) * (1.0f / float(128 * n));
            }
        } else if (f.width == 2) {
            if (n == 1) v = float(intSample(at(0), 2)) * 0x1p-15f;
            else if (n == 2) v = float(intSample(at(0), 2) + intSample(at(1), 2)) * 0x1p-16f;
            else {
                // An integer sum is exact in any order. At 64 channels it reaches at most 2^21 in
                // magnitude, which fits int32_t and converts to float without rounding.
                int32_t s = 0;
                for (int c = 0; c < n; ++c) s += intSample(at(c), 2);
                v = float(s) * (1.0f / float(32768 * n));
            }
        } else {
            // 24-bit samples take this branch too, since intSample has already brought them to the
            // 32-bit scale. A float keeps 24 significant bits, so where the conversion happens
            // decides the last bits of the result. Each sample is converted before adding, because
            // an int32_t sum of two loud samples could overflow.
            if (n == 1) v = float(intSample(at(0), f.width)) * 0x1p-31f;
            else if (n == 2) v = (float(intSample(at(0), f.width)) + float(intSample(at(1), f.width))) * 0x1p-32f;
            else {
                float s = float(intSample(at(0), f.width));
                for (int c = 1; c < n; ++c) s += float(intSample(at(c), f.width));
                v = s * (1.0f / (0x1p31f * float(n)));
            }
        }
        out[size_t(i)] = v;
    }
    return out;
}

// Random bytes; float sources get random finite values in +-2.
std::vector<uint8_t> randomSource(const Format& f, size_t samples, std::mt19937& rng) {
    // The extra byte in front lets the test start reading at offset 1. The float branch writes its
    // samples from that offset as well, so both sides must agree on it.
    std::vector<uint8_t> bytes(samples * size_t(f.width) + 1);
    if (std::string(f.name) == "f32") {
        std::uniform_real_distribution<float> dist(-2.0f, 2.0f);
        for (size_t i = 0; i < samples; ++i) {
            const float x = dist(rng);
            std::memcpy(bytes.data() + 1 + i * 4, &x, 4);
        }
    } else {
        for (auto& b : bytes) b = uint8_t(rng());
    }
    return bytes;
}

TEST(PcmToMono, MatchesScalarFormulas) {
    std::mt19937 rng(7);
    // Lengths just below, at and above multiples of 4, 8 and 16 exercise both full vectors and the
    // leftover frames.
    const int64_t frameCounts[] = {1, 3, 4, 7, 8, 15, 16, 17, 33, 1000};
    for (const auto& f : formats) {
        for (int n : {1, 2, 3, 4, 5, 8, 64}) {
            for (int64_t frames : frameCounts) {
                SCOPED_TRACE(std::string(f.name) + " channels " + std::to_string(n) + " frames " +
                             std::to_string(frames));
                const auto bytes = randomSource(f, size_t(frames * n), rng);
                // Start one byte in, so every width is read from an odd address.
                const uint8_t* src = bytes.data() + 1;
                // The extra last element is a guard: a kernel that rounds the frame count up to a
                // whole vector would overwrite it.
                std::vector<float> out(size_t(frames) + 1, 12345.0f);
                f.kernel(src, n, frames, out.data());
                EXPECT_EQ(out.back(), 12345.0f) << "wrote past the frames";
                const auto want = reference(f, src, n, frames);
                for (int64_t i = 0; i < frames; ++i) {
                    // With one or two channels there is a single addition at most. The 8-bit and
                    // 16-bit sums are exact whatever the order.
                    if (n <= 2 || f.width <= 2) {
                        // Fixed order (or exact integer sums): the same bits.
                        ASSERT_EQ(std::bit_cast<uint32_t>(out[size_t(i)]), std::bit_cast<uint32_t>(want[size_t(i)]))
                            << "frame " << i << ": " << out[size_t(i)] << " vs " << want[size_t(i)];
                    } else {
                        // The order of a float sum over 3+ channels is free:
                        // n roundings of at most 2^-24 of the magnitudes'
                        // sum, scaled by 1/n like the mean.
                        const uint8_t* p = src + i * f.width * n;
                        double magnitude = 0;
                        for (int c = 0; c < n; ++c)
                            magnitude += std::fabs(f.width == 4 && std::string(f.name) == "f32"
                                                       ? double(floatSample(p + c * 4))
                                                       : double(intSample(p + c * f.width, f.width)) * 0x1p-31);
                        // The n roundings cancel against the 1/n of the mean, so the channel count
                        // drops out. The 1e-30 keeps the tolerance above zero when all samples of
                        // a frame are zero.
                        const double bound = 0x1p-24 * magnitude + 1e-30;
                        ASSERT_NEAR(out[size_t(i)], want[size_t(i)], bound) << "frame " << i;
                    }
                }
            }
        }
    }
}

TEST(PcmToMono, ExactValues) {
    float out[3];
    // The range is lopsided: 0 gives -128/128 = -1, while 255 gives only 127/128 = 0.9921875.
    const uint8_t u8[] = {0, 128, 255};
    csimd_pcm8_to_mono_f32(u8, 1, 3, out);
    EXPECT_EQ(out[0], -1.0f);
    EXPECT_EQ(out[1], 0.0f);
    EXPECT_EQ(out[2], 0.9921875f);

    const int16_t mono16[] = {32767, -32768};
    csimd_pcm16_to_mono_f32(mono16, 1, 2, out);
    EXPECT_EQ(out[0], 0.999969482421875f);
    EXPECT_EQ(out[1], -1.0f);
    // The same two samples now form one stereo frame: their sum is -1, and -1/65536 is the
    // expected value. Halving after a rounded conversion of each sample isn't needed, as the
    // integer sum is exact.
    const int16_t stereo16[] = {32767, -32768};
    csimd_pcm16_to_mono_f32(stereo16, 2, 1, out);
    EXPECT_EQ(out[0], -0.0000152587890625f);

    // Odd address: the 24-bit source starts one byte into the buffer.
    const uint8_t b24[] = {0xAA, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80};
    // FF FF 7F is the largest 24-bit value, 8388607, so the result is 1 - 2^-23. 00 00 80 is the
    // smallest and gives -1.
    csimd_pcm24_to_mono_f32(b24 + 1, 1, 2, out);
    EXPECT_EQ(out[0], 0.99999988079071044921875f);
    EXPECT_EQ(out[1], -1.0f);

    const float stereoF[] = {1.0f, 0.5f};
    csimd_f32_to_mono_f32(stereoF, 2, 1, out);
    EXPECT_EQ(out[0], 0.75f);

    // Mono float is copied bit for bit, NaN payload included.
    const uint32_t nanBits = 0x7FC01234u;
    const float monoF[] = {std::bit_cast<float>(nanBits), -0.0f, 3.5f};
    csimd_f32_to_mono_f32(monoF, 1, 3, out);
    // Bits are compared because a NaN is unequal even to itself, and because -0.0f == 0.0f would
    // hide a lost sign.
    EXPECT_EQ(std::bit_cast<uint32_t>(out[0]), nanBits);
    EXPECT_EQ(std::bit_cast<uint32_t>(out[1]), std::bit_cast<uint32_t>(-0.0f));
    EXPECT_EQ(out[2], 3.5f);  // outside +-1 passes unclipped
}

TEST(PcmToMono, NothingWrittenForEmptyCounts) {
    // The source is all zeros, so a frame mixed by mistake would replace the 7 with 0.
    const uint8_t src[64] = {};
    const float* planes[1] = {reinterpret_cast<const float*>(src)};
    for (const auto& f : formats) {
        float out[2] = {7.0f, 7.0f};
        f.kernel(src, 0, 2, out);
        f.kernel(src, 2, 0, out);
        f.kernel(src, -1, 2, out);
        f.kernel(src, 1, -5, out);
        EXPECT_EQ(out[0], 7.0f) << f.name;
    }
    float out[2] = {7.0f, 7.0f};
    csimd_planar_to_mono_f32(planes, 0, 2, out);
    csimd_planar_to_mono_f32(planes, 1, 0, out);
    EXPECT_EQ(out[0], 7.0f);
}

TEST(PcmToMono, PlanarSumsChannelsInOrder) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> dist(-1.5f, 1.5f);
    for (uint32_t n : {1u, 2u, 3u, 6u}) {
        for (int64_t frames : {1, 5, 64, 1001}) {
            std::vector<std::vector<float>> channels(n, std::vector<float>(size_t(frames)));
            std::vector<const float*> planes;
            for (auto& ch : channels) {
                for (auto& x : ch) x = dist(rng);
                planes.push_back(ch.data());
            }
            std::vector<float> out(static_cast<size_t>(frames));
            csimd_planar_to_mono_f32(planes.data(), n, frames, out.data());
            // Here the channel order is fixed for three and six channels too, so the comparison is
            // exact at each count, unlike the interleaved test.
            for (int64_t i = 0; i < frames; ++i) {
                float want;
                if (n == 1) want = channels[0][size_t(i)];
                else if (n == 2) want = (channels[0][size_t(i)] + channels[1][size_t(i)]) * 0.5f;
                else {
                    want = channels[0][size_t(i)];
                    for (uint32_t c = 1; c < n; ++c) want += channels[c][size_t(i)];
                    // Multiplying by the rounded reciprocal can differ in the last bit from
                    // dividing by n, so this must stay a multiplication to match.
                    want *= 1.0f / float(n);
                }
                ASSERT_EQ(std::bit_cast<uint32_t>(out[size_t(i)]), std::bit_cast<uint32_t>(want))
                    << n << " channels, frame " << i;
            }
        }
    }
}

// Interleaved float frames of the same values as the planar form mix alike
// for one and two channels.
TEST(PcmToMono, PlanarAndInterleavedAgree) {
    const float left[] = {0.25f, -1.0f, 0.75f, 0.1f, 0.2f};
    const float right[] = {0.5f, 1.0f, -0.125f, 0.3f, -0.9f};
    float interleaved[10];
    for (int i = 0; i < 5; ++i) {
        interleaved[2 * i] = left[i];
        interleaved[2 * i + 1] = right[i];
    }
    const float* planes[] = {left, right};
    float a[5], b[5];
    // Five frames leave one over after a group of four. In the second frame -1 and 1 cancel, and
    // memcmp would also notice a zero of the wrong sign.
    csimd_planar_to_mono_f32(planes, 2, 5, a);
    csimd_f32_to_mono_f32(interleaved, 2, 5, b);
    EXPECT_EQ(0, std::memcmp(a, b, sizeof a));
}

}  // namespace
