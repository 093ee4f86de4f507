#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/Features/Library/List/Filtering/RowScores.hpp"
#include "VelkCore/Support/DataStructures/BitSet.hpp"

// Merges text matches and sound scores into one ranked list: every text
// match first, by its sound score, then the best-scoring other samples, cut
// to a limit. Samples that neither match the text nor have a score are left out.
namespace velk::HybridSearch {

// From this many text matches without a not-a-number score, they are ordered
// by a radix sort instead of comparisons.
inline constexpr std::size_t radixThreshold = 2048;

// `candidates` and `nameMatches` must have the same count.
std::vector<std::int32_t> rankRows(const BitSet& candidates, const BitSet& nameMatches, const LibraryColumns& columns,
                                   const RowScores& scores, std::int64_t limit);

// The same over ids in their given order; ties keep that order.
std::vector<std::int64_t> rank(const std::vector<std::int64_t>& ids, const std::unordered_set<std::int64_t>& nameMatches,
                               const RowScores& scores, std::int64_t limit);
std::vector<std::int64_t> rank(const std::vector<std::int64_t>& ids, const std::unordered_set<std::int64_t>& nameMatches,
                               const std::unordered_map<std::int64_t, float>& scores, std::int64_t limit);

}  // namespace velk::HybridSearch
