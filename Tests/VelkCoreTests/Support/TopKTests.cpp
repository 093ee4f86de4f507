/*
 * Checks the partial selection of the best elements in its three forms: by score, by comparison,
 * and by index over a plain array. All must agree with a full stable sort cut to the limit, which
 * means that equal scores keep their input order. The edges are limits of zero, below zero or
 * above the input, an excluded row, and scores that are not numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "VelkCore/Support/DataStructures/SplitMix64.hpp"
#include "VelkCore/Support/DataStructures/TopK.hpp"

using namespace velk;

namespace {

// The position remembers where an element stood in the input, which makes the order among equal
// scores visible after the selection.
struct Item {
    int position;
    float score;
    bool operator==(const Item&) const = default;
};

std::vector<Item> items(const std::vector<float>& scores) {
    std::vector<Item> out;
    for (std::size_t i = 0; i < scores.size(); ++i) out.push_back({static_cast<int>(i), scores[i]});
    return out;
}

std::vector<int> positions(const std::vector<Item>& picked) {
    std::vector<int> out;
    for (const auto& item : picked) out.push_back(item.position);
    return out;
}

// Every form against a full stable sort.
std::vector<int> reference(const std::vector<float>& scores, int limit) {
    std::vector<int> rows(scores.size());
    std::iota(rows.begin(), rows.end(), 0);
    // The stable sort defines the expected order of ties: rows start in ascending order and equal
    // scores leave them so.
    std::stable_sort(rows.begin(), rows.end(), [&](int a, int b) { return scores[a] > scores[b]; });
    // A limit below zero counts as zero, and the smaller of limit and size is taken because resize
    // would otherwise add rows of 0.
    rows.resize(std::min<std::size_t>(rows.size(), static_cast<std::size_t>(std::max(limit, 0))));
    return rows;
}

}  // namespace

TEST(TopKTest, TiesKeepInputOrderInEveryForm) {
    const std::vector<float> scores{5, 7, 7, 1, 7};
    const auto byScore = [](const Item& item) { return item.score; };
    const auto better = [](const Item& a, const Item& b) { return a.score > b.score; };
    // The three sevens at 1, 2 and 4 fill the limit in input order.
    EXPECT_EQ(positions(TopK::select(items(scores), 3, byScore)), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(positions(TopK::selectBetter(items(scores), 3, better)), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(TopK::selectIndices(0, 5, scores.data(), 3), (std::vector<int>{1, 2, 4}));
    // A limit above the input: everything, best first.
    EXPECT_EQ(positions(TopK::select(items(scores), 10, byScore)), (std::vector<int>{1, 2, 4, 0, 3}));
    EXPECT_EQ(positions(TopK::selectBetter(items(scores), 10, better)), (std::vector<int>{1, 2, 4, 0, 3}));
    // Nothing better than anything: the first elements in input order.
    EXPECT_EQ(positions(TopK::selectBetter(items(scores), 2, [](const Item&, const Item&) { return false; })),
              (std::vector<int>{0, 1}));
}

TEST(TopKTest, NoLimitVisitsNothing) {
    int visits = 0;
    // Counts its calls, so the test sees that a limit of zero or less returns before any score is
    // asked for.
    const auto counting = [&](const Item& item) {
        ++visits;
        return item.score;
    };
    for (std::int64_t limit : {0, -3}) {
        EXPECT_TRUE(TopK::select(items({1, 2}), limit, counting).empty());
        // The temporary vector lives until the end of the whole expression, so its data pointer
        // holds during the call.
        EXPECT_TRUE(TopK::selectIndices(0, 2, std::vector<float>{1, 2}.data(), static_cast<int>(limit)).empty());
    }
    EXPECT_EQ(visits, 0);
    // The range from 3 to 3 is empty, so the null pointer is never read.
    EXPECT_TRUE(TopK::selectIndices(3, 3, nullptr, 5).empty());
}

TEST(TopKTest, SelectIndicesSkipsTheExcludedRowAndStaysInRange) {
    std::vector<float> scores(30, 0.0f);
    for (int row = 10; row < 20; ++row) scores[static_cast<std::size_t>(row)] = static_cast<float>(row % 4);
    scores[12] = 100;
    scores[25] = 1000;  // outside the range
    // Row 12 has the best score in the range but is excluded, and row 25 lies outside it. Rows 11,
    // 15 and 19 score 3; of 10, 14 and 18, which score 2, the first takes the last place.
    EXPECT_EQ(TopK::selectIndices(10, 20, scores.data(), 4, 12), (std::vector<int>{11, 15, 19, 10}));
}

TEST(TopKTest, RandomInputsMatchAFullStableSort) {
    SplitMix64 random(7);
    for (int round = 0; round < 50; ++round) {
        // Can be 0, and the limit of up to 39 can lie above it, so empty inputs and oversized
        // limits come up among the rounds too.
        const auto n = static_cast<std::size_t>(random.next() % 300);
        std::vector<float> scores(n);
        // Only 20 different scores for up to 299 rows, so the cut often falls inside a group of
        // equals.
        for (auto& s : scores) s = static_cast<float>(random.next() % 20);  // many ties
        const int limit = static_cast<int>(random.next() % 40);
        const auto expected = reference(scores, limit);
        EXPECT_EQ(TopK::selectIndices(0, static_cast<int>(n), scores.data(), limit), expected);
        EXPECT_EQ(positions(TopK::select(items(scores), limit, [](const Item& i) { return i.score; })), expected);
        EXPECT_EQ(positions(TopK::selectBetter(items(scores), limit,
                                               [](const Item& a, const Item& b) { return a.score > b.score; })),
                  expected);
    }
}

TEST(TopKTest, NotANumberRanksLast) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> scores{nan, 2, nan, -std::numeric_limits<float>::infinity(), 3};
    // NaN ranks level with minus infinity and not below it. Rows 0, 2 and 3 are therefore ties in
    // input order, and row 0 takes the third place.
    EXPECT_EQ(TopK::selectIndices(0, 5, scores.data(), 3), (std::vector<int>{4, 1, 0}));
    EXPECT_EQ(TopK::selectIndices(0, 5, scores.data(), 5), (std::vector<int>{4, 1, 0, 2, 3}));
}

TEST(TopKTest, StableSortedKeepsTheOrderOfEquals) {
    const std::vector<Item> input{{0, 1}, {1, 3}, {2, 1}, {3, 3}};
    const auto sorted = TopK::stableSorted(input, [](const Item& a, const Item& b) { return a.score > b.score; });
    // The scores are 1, 3, 1, 3, so the two threes come first as 1, 3 and then the ones as 0, 2.
    EXPECT_EQ(positions(sorted), (std::vector<int>{1, 3, 0, 2}));
}
