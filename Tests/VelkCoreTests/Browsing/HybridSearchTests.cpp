/*
 * Checks ranking rules by building a set of columns and scores, ranking it, and comparing the
 * result with an order worked out independently by a plain stable sort. The rows or ids named by
 * the text search come first, all of them, and the best scored others follow up to a limit. Large
 * random inputs exercise sorting with many ties, a table of tiny cases pins the edges, and the
 * same rules are then checked for a form that works on ids instead of rows. The last tests cover
 * the score container that the ranking reads.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>

#include "BrowsingRecords.hpp"
#include "VelkCore/Features/Library/List/Filtering/HybridSearch.hpp"

using namespace velk;
using velk::test::browsingRecord;

namespace {

// A row and its own id always differ by 1000, so a ranking that returned ids, or looked up scores
// by row number, would not match the expected rows.
constexpr std::int64_t idBase = 1000;

// Columns whose row r holds id idBase + r, and scores given per row (NaN in
// the input means the row has no score).
struct Ranking {
    LibraryColumns columns;
    RowScores scores;

    // A NaN row still gets a record but no entry in the scores, so row numbers stay equal to
    // positions in byRow while the score list may be shorter.
    explicit Ranking(const std::vector<float>& byRow) {
        std::vector<SampleRecord> records;
        std::vector<std::int64_t> ids;
        std::vector<float> values;
        for (std::size_t r = 0; r < byRow.size(); ++r) {
            records.push_back(browsingRecord(idBase + static_cast<std::int64_t>(r)));
            if (std::isnan(byRow[r])) continue;
            ids.push_back(idBase + static_cast<std::int64_t>(r));
            values.push_back(byRow[r]);
        }
        columns = LibraryColumns(records, static_cast<std::int64_t>(records.size()), {}, 0);
        scores = RowScores(ids, values);
    }

    // Every row is a candidate here. The limit caps only the rows outside named, so the result can
    // be longer than limit.
    std::vector<std::int32_t> rank(const BitSet& named, std::int64_t limit) const {
        return HybridSearch::rankRows(BitSet(columns.count(), true), named, columns, scores, limit);
    }
};

// The expected order of rows: by score descending, ties by lower row.
std::vector<std::int32_t> sortedRows(std::vector<std::int32_t> rows, const std::vector<float>& byRow) {
    // Stability alone breaks the ties, so the input rows must already be ascending. The comparison
    // also needs real numbers: a NaN score would break the strict ordering that the sort requires.
    std::stable_sort(rows.begin(), rows.end(), [&](std::int32_t a, std::int32_t b) {
        return byRow[static_cast<std::size_t>(a)] > byRow[static_cast<std::size_t>(b)];
    });
    return rows;
}

// Scores are whole eighths from -distinct/8 to distinct/8, which floats hold exactly, so equal
// draws tie exactly. With distinct = 40 there are 81 possible values from -5 to 5, and thousands
// of rows must share them.
std::vector<float> randomScores(std::size_t count, int distinct, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<float> scores(count);
    for (auto& score : scores) score = static_cast<float>(std::uniform_int_distribution<int>(-distinct, distinct)(random)) / 8;
    return scores;
}

}  // namespace

// 10,000 rows share at most 601 different scores, so ties are certain and the order among equal
// rows is tested along with the choice of the best 200.
TEST(HybridSearch, BestOthersUpToTheLimit) {
    const auto byRow = randomScores(10'000, 300, 1);
    const Ranking ranking(byRow);
    std::vector<std::int32_t> all(byRow.size());
    std::iota(all.begin(), all.end(), 0);
    auto expected = sortedRows(all, byRow);
    expected.resize(200);
    EXPECT_EQ(ranking.rank(BitSet(10'000, false), 200), expected);
    EXPECT_TRUE(ranking.rank(BitSet(10'000, false), 0).empty());
}

TEST(HybridSearch, TextMatchesComeFirstInBothSortPaths) {
    // The library holds twice namedCount rows: even rows are named, odd rows are the others. The
    // same expectations must hold for 300 and for 5,000 named rows.
    for (const std::size_t namedCount : {std::size_t{300}, std::size_t{5000}}) {
        auto byRow = randomScores(namedCount * 2, 40, 2);
        // Signed zeros among the named rows must tie.
        for (std::size_t r = 0; r < byRow.size(); r += 7) byRow[r] = (r % 2) ? -0.0f : 0.0f;
        const Ranking ranking(byRow);
        std::vector<std::int32_t> named, others;
        for (std::size_t r = 0; r < byRow.size(); ++r) (r % 2 ? others : named).push_back(static_cast<std::int32_t>(r));
        auto expected = sortedRows(named, byRow);
        auto best = sortedRows(others, byRow);
        // There are at least 300 others, so this only cuts the list and never pads it with zeros.
        best.resize(200);
        expected.insert(expected.end(), best.begin(), best.end());
        EXPECT_EQ(ranking.rank(BitSet::withRows(ranking.columns.count(), named), 200), expected) << namedCount;
        // A limit of 0 removes the others but leaves the named rows complete and in the same
        // order.
        EXPECT_EQ(ranking.rank(BitSet::withRows(ranking.columns.count(), named), 0),
                  std::vector<std::int32_t>(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(named.size())));
    }
}

TEST(HybridSearch, SmallCases) {
    const float none = std::nanf("");
    struct Case {
        const char* what;
        std::vector<float> byRow;
        std::vector<std::int32_t> named;
        std::int64_t limit;
        std::vector<std::int32_t> expected;
    };
    // In the first case row 1 (0.5) leads as the only scored text match, row 0 follows without a
    // score, and only then come rows 2 (0.9) and 3 (0.1), although row 2 has the best score of
    // all. In the third, rows 0 and 2 tie at 3 for the last of two places and the lower row keeps
    // it.
    const Case cases[] = {
        {"an unscored text match follows the scored ones", {none, 0.5f, 0.9f, 0.1f}, {0, 1}, 5, {1, 0, 2, 3}},
        {"others without a score are never listed", {none, none, 0.2f}, {}, 5, {2}},
        {"a score equal to a full heap's threshold stays out", {3, 5, 3}, {}, 2, {1, 0}},
        {"a better score displaces the worst", {3, 5, 4}, {}, 2, {1, 2}},
        {"only candidates take part", {1, 2, 3}, {}, 5, {2, 1, 0}},
    };
    for (const auto& c : cases) {
        const Ranking ranking(c.byRow);
        BitSet candidates(ranking.columns.count(), true);
        // The label selects this case, so changing its text here or in the table alone would
        // silently turn the case into a plain ranking. Row 1 stops being a candidate and is taken
        // out of the expected {2, 1, 0} below, leaving {2, 0}.
        if (std::string_view(c.what) == "only candidates take part") candidates[1] = false;
        auto expected = c.expected;
        if (!candidates[1]) std::erase(expected, 1);
        EXPECT_EQ(HybridSearch::rankRows(candidates, BitSet::withRows(ranking.columns.count(), c.named),
                                         ranking.columns, ranking.scores, c.limit),
                  expected)
            << c.what;
    }
}

TEST(HybridSearch, RankByIDs) {
    const std::vector<std::int64_t> ids{40, 10, 30, 20, 50};
    // Holds the same scores as the RowScores below, so both overloads must give the same order. Id
    // 20 is in neither.
    const std::unordered_map<std::int64_t, float> byID{{40, 1}, {10, 2}, {30, 2}, {50, 9}};
    const RowScores scores({40, 10, 30, 50}, {1, 2, 2, 9});
    const std::unordered_set<std::int64_t> named{30, 20, 40};
    // Named by score (the unscored 20 last), then the others; ties keep the given order.
    const std::vector<std::int64_t> expected{30, 40, 20, 50, 10};
    EXPECT_EQ(HybridSearch::rank(ids, named, byID, 10), expected);
    EXPECT_EQ(HybridSearch::rank(ids, named, scores, 10), expected);
    // The limit again counts only the others: three named ids stay, and 50 (score 9) takes the
    // single place ahead of 10.
    EXPECT_EQ(HybridSearch::rank(ids, named, scores, 1), (std::vector<std::int64_t>{30, 40, 20, 50}));
    // With nothing named, the unscored 20 has no claim to a place and drops out. Ids 10 and 30 tie
    // at 2 and keep their given order.
    EXPECT_EQ(HybridSearch::rank(ids, {}, byID, 10), (std::vector<std::int64_t>{50, 10, 30, 40}));
}

TEST(RowScores, LookupsAndRaise) {
    RowScores scores({7, 3, 9}, {0.5f, 0.25f, 0.75f});
    EXPECT_EQ(scores[3], 0.25f);
    EXPECT_EQ(scores[4], std::nullopt);
    // A raise only ever lifts an existing score: 0.1 is lower than 0.25, the second call is equal,
    // and id 4 has no entry and must not gain one.
    scores.raise(3, 0.1f);
    scores.raise(3, 0.25f);
    scores.raise(4, 10);
    EXPECT_EQ(scores.values, (std::vector<float>{0.5f, 0.25f, 0.75f}));
    scores.raise(3, 0.3f);
    EXPECT_EQ(scores[3], 0.3f);
    EXPECT_EQ(scores.idAt(2), 9);
    // Positions outside the list, past the end or negative, give 0 instead of failing.
    EXPECT_EQ(scores.idAt(3), 0);
    EXPECT_EQ(scores.scoreAt(-1), 0);
    EXPECT_EQ(scores.topRows(2), (std::vector<int>{2, 0}));
    EXPECT_TRUE(RowScores::empty().isEmpty());
    EXPECT_EQ(scores.numberOfScores(), 3);
}

TEST(RowScores, StandardScores) {
    const auto one = RowScores({1}, {5}).standardScores();
    // A single score has no spread, so the flag is set and every z is 0. Computed from the other
    // two values, z(5) would have been 5.
    EXPECT_EQ(one, (RowScores::StandardScores{0, 1, true}));
    EXPECT_EQ(one.z(5), 0);
    const auto two = RowScores({1, 2}, {1, 3}).standardScores();
    // Scores 1 and 3 have mean 2 and deviation 1, dividing by the number of scores (dividing by
    // one less would give about 1.41). Hence z(4) = (4 - 2) / 1 = 2.
    EXPECT_EQ(two, (RowScores::StandardScores{2, 1, false}));
    EXPECT_EQ(two.z(4), 2);
    // Equal scores would give a deviation of 0; the small floor keeps the division in z finite.
    EXPECT_EQ(RowScores({1, 2}, {4, 4}).standardScores().deviation, 1e-6f);
}
