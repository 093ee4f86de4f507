#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "VelkCore/Features/Audio/ML/Embedding.hpp"
#include "VelkCore/Features/Audio/ML/ModelErrors.hpp"

using namespace velk;

namespace {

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
    short511[3] = nan;
    EXPECT_EQ(predictionMessage(short511, 512), "answered 511 numbers instead of 512");

    std::vector<float> full(512, 0.5f);
    EXPECT_EQ(predictionMessage(full, 512), "passed");
    full[256] = std::numeric_limits<float>::infinity();
    EXPECT_EQ(predictionMessage(full, 512), "answered numbers that are not finite");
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
    EXPECT_FALSE(ModelLoadError::notFound("a") == ModelLoadError::skippedAfterCrash("a"));
    EXPECT_EQ(ModelLoadError::failed("m").errorCase(), ModelLoadError::Case::failed);
}

TEST(ContiguousFloats, StridesAndShapes) {
    // 2 x 3 with rows padded to 4: the padding values never appear.
    const float padded[] = {1, 2, 3, -9, 4, 5, 6, -9};
    StridedArrayView rows{padded, {2, 3}, {4, 1}, StridedArrayView::ElementType::float32};
    EXPECT_EQ(contiguousFloats(rows), (std::vector<float>{1, 2, 3, 4, 5, 6}));

    // Transposed: storage column-major, result row-major of the shape.
    StridedArrayView transposed{padded, {3, 2}, {1, 4}, StridedArrayView::ElementType::float32};
    EXPECT_EQ(contiguousFloats(transposed), (std::vector<float>{1, 4, 2, 5, 3, 6}));

    const float scalar[] = {7.5f};
    EXPECT_EQ(contiguousFloats({scalar, {}, {}, StridedArrayView::ElementType::float32}), (std::vector<float>{7.5f}));
    EXPECT_TRUE(contiguousFloats({scalar, {0, 3}, {3, 1}, StridedArrayView::ElementType::float32}).empty());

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
    EXPECT_EQ(widened[2], std::ldexp(1.0f, -24));
    EXPECT_TRUE(std::isinf(widened[3]));
}

TEST(WarmUp, ClapFrontEnd) {
    const MelSpectrogram mel = warmUpSpectrogram(FrontEndConfig::clap);
    EXPECT_EQ(mel.frames, 1001);
    EXPECT_EQ(mel.bands, 64);
    EXPECT_EQ(mel.values.size(), 1001u * 64u);
    EXPECT_EQ(mel.validSeconds, 10.0);  // one second repeated to fill the window
    // The loudest band lies near 440 Hz: well above the floor.
    float loudest = -100;
    for (float v : mel.values) loudest = std::max(loudest, v);
    EXPECT_GT(loudest, -20.0f);
}

}  // namespace
