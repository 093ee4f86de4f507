/*
 * Checks the steps between a spectrogram and a finished embedding: error texts, the count and
 * finiteness check, normalisation, flattening of strided arrays, the warm-up input and the
 * handcrafted embedder. Two helpers turn thrown prediction errors into strings, so that a test can
 * compare accepted and refused input in the same way. The embedder tests feed spectrograms with
 * chosen frame levels and work out the expected entries by hand. The last test compares the
 * statistics kernel with plain double-precision loops.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "csimd.h"
#include <random>
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"

using namespace velk;

namespace {

// Returns "passed" when the check lets the values through, else the bare message. On the way it
// checks that what() is the model name, " stopped working: " and that same message. An exception
// of another type is not caught and fails the calling test.
std::string predictionMessage(const std::vector<float>& values, std::int64_t dimension) {
    try {
        checkedEmbedding(values, dimension, "CLAP");
    } catch (const ModelPredictionError& e) {
        EXPECT_EQ(e.model(), "CLAP");
        EXPECT_EQ(std::string(e.what()), "CLAP stopped working: " + e.message());
        return e.message();
    }
    return "passed";
}

TEST(EmbedderChecks, CountComesBeforeFiniteness) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> short511(511, 0.5f);
    EXPECT_EQ(predictionMessage(short511, 512), "answered 511 numbers instead of 512");
    // Now both faults are present, a wrong count and a NaN, and the count must still be the one
    // reported.
    short511[3] = nan;
    EXPECT_EQ(predictionMessage(short511, 512), "answered 511 numbers instead of 512");

    std::vector<float> full(512, 0.5f);
    EXPECT_EQ(predictionMessage(full, 512), "passed");
    full[256] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(predictionMessage(full, 512), "answered numbers that are not finite");
    // A NaN with its sign bit flipped is still a NaN, so a test that looks at one bit pattern
    // would miss it.
    full[256] = -nan;
    EXPECT_EQ(predictionMessage(full, 512), "answered numbers that are not finite");

    EXPECT_EQ(checkedEmbedding({1, 2, 3}, 3, "x"), (std::vector<float>{1, 2, 3}));
}

TEST(EmbedderChecks, L2Normalisation) {
    std::vector<float> v{3, 4};
    l2Normalize(v);
    EXPECT_FLOAT_EQ(v[0], 0.6f);
    EXPECT_FLOAT_EQ(v[1], 0.8f);

    std::vector<float> tiny{1e-13f, 0};  // norm 1e-13: unchanged
    l2Normalize(tiny);
    EXPECT_EQ(tiny, (std::vector<float>{1e-13f, 0}));
    // Dividing zeros by their norm of 0 would give NaNs, so a zero vector has to come back as it
    // was.
    std::vector<float> zeros(4, 0.0f);
    l2Normalize(zeros);
    EXPECT_EQ(zeros, std::vector<float>(4, 0.0f));
    std::vector<float> empty;
    l2Normalize(empty);
    EXPECT_TRUE(empty.empty());
}

TEST(EmbedderChecks, ErrorTexts) {
    EXPECT_STREQ(ModelLoadError::notFound("CLAPAudio").what(), "CLAPAudio model not found");
    EXPECT_STREQ(ModelLoadError::failed("bad file").what(), "model failed to load: bad file");
    EXPECT_STREQ(ModelLoadError::skippedAfterCrash("CLAPText").what(),
                 "CLAPText skipped: the app closed unexpectedly while loading it last time");
    EXPECT_EQ(ModelLoadError::notFound("a"), ModelLoadError::notFound("a"));
    // Same model name but another case: equality has to compare the kind of error as well as its
    // text argument.
    EXPECT_FALSE(ModelLoadError::notFound("a") == ModelLoadError::skippedAfterCrash("a"));
    EXPECT_EQ(ModelLoadError::failed("m").errorCase(), ModelLoadError::Case::failed);
}

TEST(ContiguousFloats, StridesAndShapes) {
    // 2 x 3 with rows padded to 4: the padding values never appear.
    const float padded[] = {1, 2, 3, -9, 4, 5, 6, -9};
    // Strides count elements, not bytes: with {4, 1}, row 1 starts at index 4, which skips the
    // padding at index 3.
    StridedArrayView rows{padded, {2, 3}, {4, 1}, StridedArrayView::ElementType::float32};
    EXPECT_EQ(contiguousFloats(rows), (std::vector<float>{1, 2, 3, 4, 5, 6}));

    // Transposed: storage column-major, result row-major of the shape.
    StridedArrayView transposed{padded, {3, 2}, {1, 4}, StridedArrayView::ElementType::float32};
    // Element (r, c) lies at r + 4c, so the first result row reads indices 0 and 4 (values 1 and
    // 4) and the second reads 1 and 5 (values 2 and 5).
    EXPECT_EQ(contiguousFloats(transposed), (std::vector<float>{1, 4, 2, 5, 3, 6}));

    const float scalar[] = {7.5f};
    // An empty shape is a scalar and holds one element, while a shape with a zero in it holds
    // none, whatever its other dimensions.
    EXPECT_EQ(contiguousFloats({scalar, {}, {}, StridedArrayView::ElementType::float32}), (std::vector<float>{7.5f}));
    EXPECT_TRUE(contiguousFloats({scalar, {0, 3}, {3, 1}, StridedArrayView::ElementType::float32}).empty());

    // 1e300 is beyond the float range and must become infinity, and 0.1 must round to the nearest
    // float.
    const double wide[] = {0.1, 1e300, -2};
    const auto narrowed = contiguousFloats({wide, {3}, {1}, StridedArrayView::ElementType::float64});
    EXPECT_EQ(narrowed[0], 0.1f);
    EXPECT_TRUE(std::isinf(narrowed[1]));
    EXPECT_EQ(narrowed[2], -2.0f);

    // Half floats: 1.0, -2.5, the smallest subnormal, +infinity.
    const std::uint16_t half[] = {0x3C00, 0xC100, 0x0001, 0x7C00};
    const auto widened = contiguousFloats({half, {2, 2}, {2, 1}, StridedArrayView::ElementType::float16});
    EXPECT_EQ(widened[0], 1.0f);
    EXPECT_EQ(widened[1], -2.5f);
    // The bits 0x0001 stand for 2^-24. A conversion that flushes subnormals to zero would fail
    // here.
    EXPECT_EQ(widened[2], std::ldexp(1.0f, -24));
    EXPECT_TRUE(std::isinf(widened[3]));
}

TEST(WarmUp, ClapFrontEnd) {
    const MelSpectrogram mel = warmUpSpectrogram(FrontEndConfig::clap);
    EXPECT_EQ(mel.frames, 1001);
    EXPECT_EQ(mel.bands, 64);
    // The values lie in one flat array, one row of 64 bands for each of the 1001 frames.
    EXPECT_EQ(mel.values.size(), 1001u * 64u);
    EXPECT_EQ(mel.validSeconds, 10.0);  // one second repeated to fill the window
    // The loudest band lies near 440 Hz: well above the floor.
    float loudest = -100;
    for (float v : mel.values) loudest = std::max(loudest, v);
    EXPECT_GT(loudest, -20.0f);
}

// A built-in front end spectrogram whose frame levels the test controls:
// every band of frame i at dB[i].
MelSpectrogram flatSpectrogram(const std::vector<float>& frameDB, std::int64_t validFrames, double validSeconds) {
    MelSpectrogram mel;
    mel.frames = 401;
    mel.bands = 64;
    mel.validFrames = validFrames;
    mel.validSeconds = validSeconds;
    // Frames that frameDB does not name stay at -100 dB. Frame i fills indices i * 64 to i * 64 +
    // 63, so frame 3 fills 192 to 255; frameDB may hold at most 401 levels.
    mel.values.assign(401 * 64, -100.0f);
    for (std::size_t i = 0; i < frameDB.size(); ++i)
        std::fill_n(mel.values.begin() + static_cast<std::ptrdiff_t>(i * 64), 64, frameDB[i]);
    return mel;
}

// Gives the full error text, model prefix included, or "accepted" when embed returns. The
// embedding itself is dropped, since just the shape check matters here.
std::string wrongSize(const MelSpectrogram& mel) {
    try {
        HandcraftedEmbedder().embed(mel);
    } catch (const ModelPredictionError& e) {
        return e.what();
    }
    return "accepted";
}

TEST(HandcraftedEmbedder, AcceptsOnlyTheBuiltInShape) {
    const HandcraftedEmbedder embedder;
    EXPECT_EQ(embedder.version(), "handcrafted-v2");
    EXPECT_EQ(embedder.dimension(), 200);
    EXPECT_EQ(embedder.frontEnd(), FrontEndConfig::builtIn);

    // The accepted base. Each variant below is a copy of it with one property spoiled, so a
    // refusal can be put down to that property.
    auto mel = flatSpectrogram({}, 401, 4);
    EXPECT_EQ(wrongSize(mel), "accepted");
    auto short400 = mel;
    short400.frames = 400;
    // The values shrink along with the frame count, so the array agrees with its own header and
    // the 400 frames are the sole reason to refuse it.
    short400.values.resize(400 * 64);
    EXPECT_EQ(wrongSize(short400), "built-in stopped working: was given a spectrogram of the wrong size");
    auto tooManyValid = mel;
    tooManyValid.validFrames = 402;
    EXPECT_NE(wrongSize(tooManyValid), "accepted");
    auto missingValues = mel;
    // 25663 values where 401 x 64 = 25664 are needed.
    missingValues.values.pop_back();
    EXPECT_NE(wrongSize(missingValues), "accepted");
    auto otherBands = mel;
    otherBands.bands = 32;
    EXPECT_NE(wrongSize(otherBands), "accepted");
}

TEST(HandcraftedEmbedder, WholeSoundValues) {
    // Rising to -10 dB at frames 3 and 7 (equal), then falling 40 dB by frame 20.
    std::vector<float> levels(401, -20.0f);
    levels[3] = -10;
    levels[7] = -10;
    for (std::size_t i = 20; i < 401; ++i) levels[i] = -50;
    // The entries checked below start at 192, behind the per-band ones. Frames 3 and 7 tie for
    // loudest, and frame 20 is the first at least 30 dB below them, as the -20 dB frames are just
    // 10 dB down.
    const auto v = HandcraftedEmbedder().embed(flatSpectrogram(levels, 401, 4.0));
    ASSERT_EQ(v.size(), 200u);
    const float frameLevel = -10.0f + 10.0f * std::log10(64.0f);  // 64 bands of power 0.1
    // Frame 3 at 0.01 s a frame; picking the later of the equal frames would give 0.07.
    EXPECT_FLOAT_EQ(v[192], 0.03f);                                  // the earlier loudest frame
    EXPECT_FLOAT_EQ(v[193], 0.5f * std::log10(17.0f * 0.01f * 100.0f + 1.0f));  // 20 - 3 frames
    // The same curve applied to the valid seconds: 4.0 * 100 + 1 = 401.
    EXPECT_NEAR(v[194], 0.5 * std::log10(401.0), 1e-6);
    EXPECT_NEAR(v[194], 1.3016, 1e-4);
    // 64 bands of power 0.1 add up to 6.4, which is about 8.06 dB, so the entry is about 0.161.
    EXPECT_NEAR(v[198], frameLevel / 50.0f, 1e-5);
    // The fall of 40 dB runs from the loudest level, -10, to the closing level, -50. Taken from
    // the first frame at -20 it would be 30 dB.
    EXPECT_NEAR(v[199], -40.0f / 100.0f, 1e-5);
    EXPECT_NEAR(v[197], 1.0f, 1e-4);  // flat bands: geometric mean equals arithmetic mean

    // A sustained tone never decays 30 dB: d = V - loudest.
    std::vector<float> sustained(401, -20.0f);
    sustained[100] = -15;
    const auto s = HandcraftedEmbedder().embed(flatSpectrogram(sustained, 401, 4.0));
    // With no frame 30 dB down, the decay runs to the end of the valid frames: 401 - 100 = 301.
    EXPECT_FLOAT_EQ(s[193], 0.5f * std::log10(301.0f * 0.01f * 100.0f + 1.0f));

    // No valid frame counts as one; a band never above -100 keeps its maximum at -100.
    const auto none = HandcraftedEmbedder().embed(flatSpectrogram({}, 0, 0));
    // The maximum of -100 dB is divided by 50, like the level entry above.
    EXPECT_FLOAT_EQ(none[128], -2.0f);
    EXPECT_FLOAT_EQ(none[192], 0.0f);
    // One frame of decay: 1 * 0.01 * 100 + 1 = 2. The duration entry below takes 0 s instead and
    // ends at log10(1) = 0.
    EXPECT_FLOAT_EQ(none[193], 0.5f * std::log10(2.0f));
    EXPECT_FLOAT_EQ(none[194], 0.0f);
}

// Checks the kernel's per-band mean, deviation and maximum and its per-frame level, centroid and
// flatness. The sizes include single rows and columns and a band count of 7, which is no multiple
// of a usual vector width. The fixed seed repeats the same values on each run.
TEST(HandcraftedEmbedder, KernelMatchesAScalarReference) {
    std::mt19937 random(9);
    std::uniform_real_distribution<float> db(-100, 0);
    for (int frames : {1, 3, 401}) {
        for (int bands : {1, 7, 64}) {
            SCOPED_TRACE(std::to_string(frames) + " x " + std::to_string(bands));
            std::vector<float> mel(static_cast<std::size_t>(frames * bands)), power(mel.size());
            for (float& x : mel) x = db(random);
            if (frames > 1) std::fill_n(mel.begin(), bands, -100.0f);  // a silent-ish first frame
            // The kernel takes decibels and linear power side by side, so the power has to be
            // filled in first. A band at -100 dB becomes 1e-10.
            HandcraftedEmbedder::powerFromDecibels(mel.data(), std::int64_t(mel.size()), power.data());
            std::vector<float> mean(bands), sd(bands), mx(bands), level(frames), centroid(frames), flat(frames);
            csimd_handcrafted_mel_stats(mel.data(), power.data(), frames, bands, mean.data(), sd.data(), mx.data(),
                                        level.data(), centroid.data(), flat.data());
            for (int b = 0; b < bands; ++b) {
                double sum = 0, top = -100;
                for (int i = 0; i < frames; ++i) {
                    sum += mel[std::size_t(i * bands + b)];
                    top = std::max<double>(top, mel[std::size_t(i * bands + b)]);
                }
                const double m = sum / frames;
                double var = 0;
                for (int i = 0; i < frames; ++i) var += std::pow(mel[std::size_t(i * bands + b)] - m, 2);
                EXPECT_NEAR(mean[std::size_t(b)], m, 1e-3);
                // Divided by frames, not frames - 1, so a single frame has a deviation of 0 and
                // not 0 / 0.
                EXPECT_NEAR(sd[std::size_t(b)], std::sqrt(var / frames), 1e-3);
                // Compared exactly, because a maximum is one of the inputs and involves no
                // rounding.
                EXPECT_EQ(mx[std::size_t(b)], top);
            }
            for (int i = 0; i < frames; ++i) {
                double p = 0, w = 0, l = 0;
                for (int b = 0; b < bands; ++b) {
                    const double x = std::pow(10.0, mel[std::size_t(i * bands + b)] / 10.0);
                    p += x;
                    // The band index weighted by power. Divided by p and by the band count it is a
                    // fraction below 1: all power in band 32 of 64 gives 0.5.
                    w += b * x;
                    // The floor keeps the logarithm finite. Flatness is exp of the mean logarithm
                    // over the mean power, so it is 1 when all bands are equal.
                    l += std::max(std::log(x), std::log(1e-12));
                }
                if (p > 1e-12) {
                    EXPECT_NEAR(level[std::size_t(i)], 10 * std::log10(p), 1e-3);
                    EXPECT_NEAR(centroid[std::size_t(i)], w / p / bands, 1e-4);
                    EXPECT_NEAR(flat[std::size_t(i)], std::exp(l / bands) / (p / bands), 1e-4);
                } else {
                    EXPECT_EQ(level[std::size_t(i)], -120.0f);
                }
            }
        }
    }
}

}  // namespace
