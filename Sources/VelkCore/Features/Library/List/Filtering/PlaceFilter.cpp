/*
 * Narrows list rows to samples with a place by turning ids into one bit per table row and testing
 * each row's bit.
 */
#include "VelkCore/Features/Library/List/Filtering/PlaceFilter.hpp"

#include <unordered_set>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"

namespace velk::PlaceFilter {

DescriptorFilter fieldRecordingScope(const DescriptorFilter& filter) { return filter.fieldRecordingScope(); }

BitSet locatedRows(const std::vector<std::int64_t>& ids, const SampleTable& table) {
    BitSet rows(table.count(), false);
    for (const std::int64_t id : ids) {
        // Unknown ids are skipped, and a repeated id sets the same bit again.
        if (const auto row = table.rowForID(id); row && *row >= 0 && *row < rows.count) rows[*row] = true;
    }
    return rows;
}

std::vector<std::int32_t> narrow(const std::vector<std::int32_t>& rows, const SampleTable& table, const BitSet& located,
                                 const std::optional<std::vector<std::int64_t>>& pinIDs) {
    // An empty pin list is not the same as none: it sets no bits and so keeps no rows, while none
    // falls back to the located set.
    const BitSet pinned = pinIDs ? locatedRows(*pinIDs, table) : BitSet();
    const BitSet& inside = pinIDs ? pinned : located;
    std::vector<std::int32_t> kept;
    for (const std::int32_t row : rows) {
        if (row >= 0 && row < inside.count && inside[row]) kept.push_back(row);
    }
    return kept;
}

bool samePin(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b) {
    // As sets, {1, 2, 2} and {2, 1} are equal.
    return std::unordered_set<std::int64_t>(a.begin(), a.end()) == std::unordered_set<std::int64_t>(b.begin(), b.end());
}

}  // namespace velk::PlaceFilter
