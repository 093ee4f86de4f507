/*
 * Checks the life of a search by example: plain results, a refining run, refined results, and the
 * way back. ExampleQuery keeps its first plain scores through every refinement, so clearRefinement
 * can restore them. Matches on segments that arrive later are merged by addMatches. SearchMode
 * holds either a text or an example, and its methods report whether they did anything.
 */
#include <gtest/gtest.h>

#include "VelkCore/Features/Library/List/Filtering/ExampleQuery.hpp"

using namespace velk;
using Scores = ExampleQuery::Scores;

namespace {

SegmentMatch match(float score) { return SegmentMatch{.start = 0, .end = 1, .score = score, .timestamps = {}}; }

// The fourth argument is the id of the example itself, so record 1 is the one that refining puts
// on top.
ExampleQuery query(Scores scores = {{1, 0.5f}, {2, 0.4f}}) {
    return ExampleQuery("kick", std::move(scores), {}, 1, std::nullopt);
}

// Takes the match's own score. A scorer may also return no value, which rejects the match.
std::optional<float> ownScore(std::int64_t, const SegmentMatch& m) { return m.score; }

}  // namespace

TEST(ExampleQuery, PhaseMoves) {
    auto q = query();
    const Scores plain = q.scores;
    // With no run started, finishing, failing and clearing are all refused and leave the phase
    // plain.
    EXPECT_FALSE(q.finishRefining({{3, 0.9f}}, {}));
    EXPECT_FALSE(q.failRefining());
    EXPECT_FALSE(q.clearRefinement());
    EXPECT_TRUE(std::holds_alternative<ExampleQuery::Plain>(q.phase()));

    EXPECT_TRUE(q.beginRefining());
    EXPECT_TRUE(q.beginRefining());
    // The example gets the best new score plus 1, here 0.9 + 1 = 1.9. Segment 5 is dropped because
    // record 5 has no score.
    EXPECT_TRUE(q.finishRefining({{3, 0.9f}, {4, 0.2f}}, {{3, match(1)}, {5, match(1)}}));
    EXPECT_TRUE(q.isRefined());
    EXPECT_EQ(q.scores, (Scores{{3, 0.9f}, {4, 0.2f}, {1, 1.9f}}));  // the example itself ranks first
    EXPECT_EQ(q.segments.size(), 1u);

    // Refining again keeps the first plain results.
    EXPECT_TRUE(q.beginRefining());
    EXPECT_TRUE(q.finishRefining({{6, 0.3f}}, {}));
    EXPECT_TRUE(q.beginRefining());
    // A failed run falls back to the refined results before it, not to the plain ones.
    EXPECT_TRUE(q.failRefining());
    EXPECT_TRUE(q.isRefined());
    EXPECT_EQ(q.scores, (Scores{{6, 0.3f}, {1, 1.3f}}));
    EXPECT_TRUE(q.clearRefinement());
    EXPECT_EQ(q.scores, plain);

    EXPECT_TRUE(q.beginRefining());
    EXPECT_TRUE(q.finishRefining({}, {}));
    EXPECT_TRUE(q.scores.empty());  // no reference entry without new scores
    // Clearing is allowed in the middle of a run and still brings the plain scores back.
    EXPECT_TRUE(q.beginRefining());
    EXPECT_TRUE(q.clearRefinement());
    EXPECT_EQ(q.scores, plain);

    EXPECT_TRUE(q.beginRefining());
    EXPECT_TRUE(q.failRefining());
    EXPECT_TRUE(std::holds_alternative<ExampleQuery::Plain>(q.phase()));

    EXPECT_TRUE(q.setWords("darker"));
    EXPECT_FALSE(q.setWords("darker"));
    EXPECT_EQ(q.refinementWords(), "darker");
}

TEST(ExampleQuery, SegmentMatchesAreAdmittedAboveTheLowestScoreOfALongList) {
    for (const auto& [count, scored] : {std::pair{150, false}, std::pair{50, true}}) {
        Scores scores;
        // The lowest score is 0.2, so the match at 0.1 ranks below the whole list. The list of 50
        // takes it anyway, the list of 150 does not, and both keep its segment.
        for (int i = 0; i < count; ++i) scores[100 + i] = 0.2f + 0.001f * static_cast<float>(i);
        auto q = query(scores);
        q.addMatches({{7, match(0.1f)}}, ownScore);
        EXPECT_TRUE(q.segments.contains(7));
        EXPECT_EQ(q.scores.contains(7), scored) << count;
    }
    auto q = query();
    q.beginRefining();
    q.finishRefining({{3, 0.9f}}, {});
    // Record 2 had a plain score of 0.4 and now gets 0.8, while the scorer rejects record 9, so
    // its segment must not be stored.
    q.addMatches({{2, match(0.8f)}, {9, match(0.3f)}}, [](std::int64_t id, const SegmentMatch& m) {
        return id == 9 ? std::nullopt : std::optional<float>(m.score);
    });
    EXPECT_FALSE(q.segments.contains(9));
    q.clearRefinement();
    EXPECT_FLOAT_EQ(q.scores.at(2), 0.8f);  // the plain results kept the new match
    EXPECT_TRUE(q.segments.contains(2));
}

TEST(SearchMode, TextAndExample) {
    SearchMode mode;
    EXPECT_EQ(mode.text(), "");
    EXPECT_EQ(mode.example(), nullptr);
    EXPECT_FALSE(mode.clearText());
    EXPECT_FALSE(mode.clearExample());
    // Without an example the callback must not run at all.
    EXPECT_FALSE(mode.updateExample([](ExampleQuery&) { ADD_FAILURE(); }));
    mode.startExample(query());
    // An empty text does not end the example; a text with content, as below, replaces it.
    EXPECT_FALSE(mode.setText(""));
    ASSERT_NE(mode.example(), nullptr);
    EXPECT_TRUE(mode.updateExample([](ExampleQuery& q) { q.setWords("x"); }));
    EXPECT_EQ(mode.example()->refinementWords(), "x");
    EXPECT_TRUE(mode.setText("kick"));
    EXPECT_EQ(mode.text(), "kick");
    mode.startExample(query());
    EXPECT_TRUE(mode.clearText());
    mode.startExample(query());
    EXPECT_TRUE(mode.clearExample());
    EXPECT_EQ(mode, SearchMode());
}
