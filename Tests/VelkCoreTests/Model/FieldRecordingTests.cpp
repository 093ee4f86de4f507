/*
 * Checks how a field recording is told from an ordinary sample, and how the values of its segments
 * are merged into one. The first two tests pin the same rule in C++ and in SQL, so a changed limit
 * or category name has to reach both. The merges weight segments by their length.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "VelkCore/Model/Records/FieldRecording.hpp"

using namespace velk;

TEST(FieldRecording, Rule) {
    struct Case {
        double duration;
        std::optional<std::string> manual;
        bool regular;
        bool expected;
    };
    // An exact "Field recording" wins whatever the length or the regular flag. Otherwise the sound
    // must last at least 300 seconds, without rounding, and not be marked regular; another manual
    // category such as Drums changes nothing.
    const Case cases[] = {
        {300.0, std::nullopt, false, true},
        {299.99, std::nullopt, false, false},
        {299.999, std::nullopt, false, false},
        {3600, "Field recording", true, true},
        {2, "Field recording", false, true},
        {2, "field recording", false, false},
        {400, "Drums", false, true},
        {400, "Drums", true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldRecording::isFieldRecording(c.duration, c.manual, c.regular), c.expected) << c.duration;
}

TEST(FieldRecording, SqlCondition) {
    // COALESCE turns a null duration into 0 and a null category into an empty text, so neither of
    // them makes the condition null.
    EXPECT_EQ(FieldRecording::sqlIs("s"),
              "((s.regular_sample = 0 AND COALESCE(s.duration, 0) >= 300.0) OR COALESCE(s.category_manual, '') = 'Field recording')");
    EXPECT_EQ(FieldRecording::sqlIs(""),
              "((regular_sample = 0 AND COALESCE(duration, 0) >= 300.0) OR COALESCE(category_manual, '') = 'Field recording')");
}

TEST(FieldRecording, Composite) {
    EXPECT_TRUE(FieldRecording::composite({}).empty());
    EXPECT_TRUE(FieldRecording::composite({{0, 1, {}}}).empty());

    const auto one = FieldRecording::composite({{0, 5, {3, 4}}});
    EXPECT_FLOAT_EQ(one[0], 0.6f);
    EXPECT_FLOAT_EQ(one[1], 0.8f);

    // The 3-long vector is skipped; a zero-length segment weighs 0.01.
    const auto mixed = FieldRecording::composite({{0, 0, {1, 0, 0, 0}}, {0, 9, {0, 1, 0}}, {0, 0.03, {0, 1, 0, 0}}});
    ASSERT_EQ(mixed.size(), 4u);
    EXPECT_FLOAT_EQ(mixed[0], static_cast<float>(0.01 / std::sqrt(0.0001 + 0.0009)));
    EXPECT_FLOAT_EQ(mixed[1], static_cast<float>(0.03 / std::sqrt(0.0001 + 0.0009)));

    // A zero sum has no length to divide by, so it comes back as zeros, not as NaN.
    const auto zero = FieldRecording::composite({{0, 1, {0, 0}}});
    EXPECT_EQ(zero, (std::vector<float>{0, 0}));
}

TEST(FieldRecording, Aggregate) {
    auto segment = [](double loudness, double peak, double centroid, double seconds) {
        return SegmentDescriptors{{loudness, peak, 0, centroid, true, 120.0, 0.9, 440.0, "A4"}, seconds};
    };
    const SoundDescriptors silent{-120, -120, 0, 0, false, std::nullopt, 0, std::nullopt, std::nullopt};
    EXPECT_EQ(FieldRecording::aggregate({}), silent);
    EXPECT_EQ(FieldRecording::aggregate({segment(-119, -3, 100, 10), segment(-130, -3, 100, 10)}), silent);

    // -20 dB is a power of 0.01 and -40 dB one of 0.0001, so 10 and 30 seconds average to 0.103 /
    // 40 = 0.002575, or -25.9 dB. The -150 dB segment is left out altogether: its 5 seconds are
    // not in the 40 and its peak of 0 does not win.
    const auto result = FieldRecording::aggregate({segment(-20, -6, 1000, 10), segment(-40, -1, 3000, 30), segment(-150, 0, 9, 5)});
    const double loudness = 10 * std::log10((0.01 * 10 + 0.0001 * 30) / 40);
    EXPECT_NEAR(result.loudnessDB, loudness, 1e-9);
    EXPECT_NEAR(result.loudnessDB, -25.9, 0.05);
    EXPECT_EQ(result.peakDB, -1);
    EXPECT_NEAR(result.crestDB, -1 - loudness, 1e-9);
    EXPECT_NEAR(result.centroidHz, (1000 * 0.01 * 10 + 3000 * 0.0001 * 30) / (0.01 * 10 + 0.0001 * 30), 1e-9);
    EXPECT_FALSE(result.isLoop);
    EXPECT_EQ(result.bpm, std::nullopt);
    EXPECT_EQ(result.keyName, std::nullopt);
}
