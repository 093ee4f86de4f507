/*
 * Checks how typed refinements such as "more reverb, no hiss" become positive and negative terms,
 * and how those terms then reorder search scores. Parsing gives two term lists; combine takes one
 * RowScores for each term, standardises it and the base separately, and adds or subtracts the
 * weighted result per sample id. The expected numbers are built from standardScores of the same
 * inputs, so the tests pin the formula and not the spread calculation itself.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelkCore/Features/Search/QueryRefinement.hpp"

using namespace velk;

namespace {

using Terms = std::vector<std::string>;

// One typed text with the terms expected on each side, in typed order and with their case kept.
struct ParseCase {
    const char* text;
    Terms positives;
    Terms negatives;
};

TEST(QueryRefinementParse, ReadsSignsAndTermsFromTypedText) {
    // Commas, semicolons, line breaks and "but" part the terms. Two negations cancel, so "not less
    // bass" asks for bass, and a sign word with nothing after it is itself a term. Repeats stay,
    // the same term may stand in both lists, and spaces inside a term are left as typed.
    const std::vector<ParseCase> cases = {
        {"more reverb, no hiss", {"reverb"}, {"hiss"}},
        {"bright but less noisy; -click", {"bright"}, {"noisy", "click"}},
        {"Without Hiss", {}, {"Hiss"}},
        {"not less bass", {"bass"}, {}},
        {"no", {"no"}, {}},
        {"noise, no noise", {"noise"}, {"noise"}},
        {" , ,,  ; \n ", {}, {}},
        {"+ warm  pad\nNO  Click", {"warm  pad"}, {"Click"}},
        {"more", {"more"}, {}},
        {"reverb, reverb", {"reverb", "reverb"}, {}},
    };
    for (const auto& c : cases) {
        const auto parsed = QueryRefinement::parse(c.text);
        EXPECT_EQ(parsed.positiveTerms, c.positives) << c.text;
        EXPECT_EQ(parsed.negativeTerms, c.negatives) << c.text;
        EXPECT_EQ(parsed.isEmpty(), c.positives.empty() && c.negatives.empty()) << c.text;
    }
}

TEST(QueryRefinementParse, ContainsComparesExactlyWithinOneList) {
    // The second argument of contains picks the list: true means the negative terms. phrases gives
    // positives first, then negatives.
    const QueryRefinement r({"reverb"}, {"hiss"});
    EXPECT_TRUE(r.contains("reverb", false));
    EXPECT_FALSE(r.contains("reverb", true));
    EXPECT_FALSE(r.contains("Hiss", true));
    EXPECT_EQ(r.phrases(), (Terms{"reverb", "hiss"}));
}

// Pairs the two lists by position: values[i] is the score of ids[i].
RowScores scores(std::vector<std::int64_t> ids, std::vector<float> values) {
    return RowScores(std::move(ids), std::move(values));
}

TEST(QueryRefinementCombine, EmptyAndSingleBase) {
    EXPECT_TRUE(QueryRefinement::combine(RowScores{}, {scores({1}, {0.9f})}, {}, 0.5f, 300).empty());

    // One base value has no spread: it stands at 0 and only the terms move it.
    const auto term = scores({7, 8, 9}, {0.0f, 1.0f, 2.0f});  // 8 sits at z 0, 9 above
    // The same term is given once as positive and twice as negative. Each use counts, which leaves
    // -0.5 * z9.
    const auto single = QueryRefinement::combine(scores({9}, {0.4f}), {term}, {term, term}, 0.5f, 300);
    ASSERT_EQ(single.size(), 1u);
    const float z9 = term.standardScores().z(2.0f);
    EXPECT_FLOAT_EQ(single.at(9), 0.5f * z9 - 0.5f * z9 - 0.5f * z9);
}

TEST(QueryRefinementCombine, AddsWeightedTermScoresToStandardisedBase) {
    const auto base = scores({1, 2, 3, 4}, {0.1f, 0.2f, 0.3f, 0.4f});
    // Rows stand in another order than in the base, so terms must be matched by sample id. Sample
    // 1 takes 0.5 from the third row here.
    const auto positive = scores({4, 3, 1}, {1.0f, 0.0f, 0.5f});
    const auto negative = scores({1, 2, 3, 4}, {0.0f, 0.0f, 0.0f, 4.0f});
    const auto flat = scores({1, 2, 3, 4}, {0.5f, 0.5f, 0.5f, 0.5f});
    const auto combined = QueryRefinement::combine(base, {positive, flat}, {negative}, 0.5f, 300);

    // Each list has its own mean and spread; the positive term's come from its three rows alone.
    const auto b = base.standardScores();
    const auto p = positive.standardScores();
    const auto q = negative.standardScores();
    ASSERT_EQ(combined.size(), 4u);
    EXPECT_FLOAT_EQ(combined.at(1), b.z(0.1f) + 0.5f * p.z(0.5f) - 0.5f * q.z(0.0f));
    // Sample 2 has no row in the positive term: only the negative one counts.
    EXPECT_FLOAT_EQ(combined.at(2), b.z(0.2f) - 0.5f * q.z(0.0f));
    EXPECT_FLOAT_EQ(combined.at(4), b.z(0.4f) + 0.5f * p.z(1.0f) - 0.5f * q.z(4.0f));
    // A term that does not tell samples apart adds nothing at all.
    const auto onlyFlat = QueryRefinement::combine(base, {flat}, {}, 0.5f, 300);
    // Compared exactly, not within a tolerance, since a flat term must leave the base score
    // untouched.
    for (const auto id : {1, 2, 3, 4}) EXPECT_EQ(onlyFlat.at(id), b.z(*base[id])) << id;
}

TEST(QueryRefinementCombine, RescoresOnlyTheBestCandidates) {
    std::vector<std::int64_t> ids;
    std::vector<float> values;
    for (int i = 0; i < 1000; ++i) {
        ids.push_back(5000 + i);
        // 37 and 500 share no factor, so i and i + 500 get the same value and no other pair does.
        values.push_back(static_cast<float>((i * 37) % 500) / 500.0f);  // each value twice
    }
    const auto base = scores(ids, values);
    const auto combined = QueryRefinement::combine(base, {}, {}, 0.5f, 300);
    ASSERT_EQ(combined.size(), 300u);
    // topRows gives row numbers while combined is keyed by id, and ids start at 5000, so mixing
    // the two would show.
    for (const int row : base.topRows(300)) EXPECT_TRUE(combined.contains(ids[static_cast<std::size_t>(row)])) << row;
    // Everything kept is at least as good as everything left out.
    float worstKept = 1;
    // The 300 kept rows are the best 150 values, twice each: the lowest kept is 350/500 = 0.7 and
    // the highest left out is 349/500. No tie straddles the cut.
    for (const auto& [id, z] : combined) worstKept = std::min(worstKept, *base[id]);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (!combined.contains(ids[i])) {
            EXPECT_LE(values[i], worstKept);
        }
    }
}

}  // namespace
