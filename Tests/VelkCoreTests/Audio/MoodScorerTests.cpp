/*
 * Checks the path from sound embeddings to mood labels: rawScores projects each sound on one
 * direction per mood, statistics takes each mood's mean and spread over the library, and assign
 * uses both to pick moods for each sound. The buffers are flat, so a sound count is passed along
 * with them, and a count that doesn't fit the length gives an empty result.
 */
#include <gtest/gtest.h>

#include "VelkCore/Features/Audio/ML/Categories/MoodScorer.hpp"

namespace velk {
namespace {

// Five moods, scores given directly.
MoodScorer fiveMoods() { return MoodScorer({"A", "B", "C", "D", "E"}, std::vector<float>(5 * 2, 0.0f), 2); }

TEST(MoodScorer, AssignsAtMostThreeHighestWithTiesInVocabularyOrder) {
    const MoodScorer scorer = fiveMoods();
    // Mean 0 and spread 1 leave each score at its raw value, so the expected numbers can be read
    // straight from raw.
    const MoodScorer::Statistics stats{{0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}};
    // All five moods of the first sound reach 1.5, but 1.5 and 1.6 lose to the limit of three. The
    // second sound's best falls just short.
    const std::vector<float> raw{1.5f, 2.0f, 3.0f, 2.0f, 1.6f, /* second sound */ 1.4999f, 0, 0, 0, 0};
    const auto moods = scorer.assign(raw, 2, stats);
    ASSERT_EQ(moods.size(), 2u);
    EXPECT_EQ(moods[0], (std::vector<MoodScorer::Assignment>{{2, 3.0f}, {1, 2.0f}, {3, 2.0f}}));
    EXPECT_TRUE(moods[1].empty());
    // Exactly 1.5 counts.
    const auto exact = scorer.assign(std::vector<float>{1.5f, 0, 0, 0, 0}, 1, stats);
    EXPECT_EQ(exact[0], (std::vector<MoodScorer::Assignment>{{0, 1.5f}}));
    // Three sounds of five moods would need 15 scores and raw has 10.
    EXPECT_TRUE(scorer.assign(raw, 3, stats).empty());
}

TEST(MoodScorer, StatisticsAreThePopulationsAndSmallLibrariesGetNoMoods) {
    const MoodScorer scorer({"A"}, {1, 0}, 2);
    std::vector<float> flat;
    // The direction {1, 0} ignores the 5s, so the scores alternate 1 and 3: mean 2, and a
    // deviation of 1 when divided by 30. Dividing by 29 would give about 1.017.
    for (int i = 0; i < 30; ++i) flat.insert(flat.end(), {float(i % 2 ? 3 : 1), 5});
    const std::vector<float> raw = scorer.rawScores(flat, 30);
    ASSERT_EQ(raw.size(), 30u);
    const auto stats = scorer.statistics(raw, 30);
    EXPECT_FLOAT_EQ(stats.mean[0], 2.0f);
    EXPECT_FLOAT_EQ(stats.spread[0], 1.0f);
    // Each sound still gets its own entry, an empty one.
    EXPECT_EQ(scorer.assign(std::span(raw).first(29), 29), std::vector<std::vector<MoodScorer::Assignment>>(29));
    // Equal scores have no spread: floored, never a division by zero.
    const auto flatStats = scorer.statistics(std::vector<float>(4, 2.0f), 4);
    EXPECT_FLOAT_EQ(flatStats.spread[0], 1e-6f);
    EXPECT_TRUE(scorer.rawScores(std::vector<float>(3), 2).empty());
}

TEST(MoodScorer, DirectionsAreTheUnitSumOfThePromptsAsWritten) {
    std::vector<std::string> asked;
    const MoodScorer scorer([&](const std::string& text) {
        asked.push_back(text);
        return text == "a dark sound" ? std::vector<float>{3, 0} : std::vector<float>{0, 4};
    }, {{"Dark", {"a dark sound", "gloom"}}});
    EXPECT_EQ(asked, (std::vector<std::string>{"a dark sound", "gloom"}));
    const auto raw = scorer.rawScores(std::vector<float>{1, 1}, 1);
    ASSERT_EQ(raw.size(), 1u);
    // The sum (3, 4) has length 5, so the direction is (0.6, 0.8) and (1, 1) scores 1.4.
    // Normalising each prompt first would give about 1.414.
    EXPECT_NEAR(raw[0], 1.4f, 1e-6);
}

}  // namespace
}  // namespace velk
