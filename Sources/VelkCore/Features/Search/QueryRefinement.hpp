#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/RowScores.hpp"

namespace velk {

// Words that steer a search by example: what the results should have more of
// and what less of, read from a text such as "more reverb, no hiss".
struct QueryRefinement {
    static constexpr float defaultWeight = 0.5f;
    static constexpr int defaultCandidates = 300;

    // Terms keep the case and inner spacing typed; duplicates are kept.
    std::vector<std::string> positiveTerms;
    std::vector<std::string> negativeTerms;

    QueryRefinement() = default;
    QueryRefinement(std::vector<std::string> positives, std::vector<std::string> negatives)
        : positiveTerms(std::move(positives)), negativeTerms(std::move(negatives)) {}

    bool isEmpty() const { return positiveTerms.empty() && negativeTerms.empty(); }
    // Positive terms, then negative ones.
    std::vector<std::string> phrases() const;
    const std::vector<std::string>& positivePhrases() const { return positiveTerms; }
    const std::vector<std::string>& negativePhrases() const { return negativeTerms; }
    // Exact comparison against one list.
    bool contains(std::string_view term, bool negative) const;

    // Pieces are cut at ",", ";", line feeds and " but "; leading markers such
    // as "no ", "less ", "-" flip a piece's sign, "more ", "+" and the like are
    // dropped.
    static QueryRefinement parse(std::string_view text);

    // The example's standard score of each of its `candidates` best rows, plus
    // `weight` times each positive term's standard score and minus it for each
    // negative term's. Keyed by sample id; a term without a row for an id
    // leaves it unchanged.
    static std::unordered_map<std::int64_t, float> combine(const RowScores& base,
                                                           const std::vector<RowScores>& positives,
                                                           const std::vector<RowScores>& negatives, float weight,
                                                           int candidates);

    bool operator==(const QueryRefinement&) const = default;
};

}  // namespace velk
