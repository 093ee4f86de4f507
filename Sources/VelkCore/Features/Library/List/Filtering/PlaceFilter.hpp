#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VelkCore/Features/Audio/Descriptors/DescriptorFilter.hpp"
#include "VelkCore/Support/DataStructures/BitSet.hpp"

namespace velk {

class SampleTable;

// Narrowing of the Places list to samples with a recording place.
namespace PlaceFilter {

// The filter for field recordings: tempo and tonic do not apply to them.
DescriptorFilter fieldRecordingScope(const DescriptorFilter& filter);
// One bit per record of the table, set for each given id the table knows.
BitSet locatedRows(const std::vector<std::int64_t>& ids, const SampleTable& table);
// The rows, in their order, that are set in the located set; with pin ids,
// in the rows of those ids instead.
std::vector<std::int32_t> narrow(const std::vector<std::int32_t>& rows, const SampleTable& table, const BitSet& located,
                                 const std::optional<std::vector<std::int64_t>>& pinIDs);
// Whether two lists hold the same ids, order and repetition aside.
bool samePin(const std::vector<std::int64_t>& a, const std::vector<std::int64_t>& b);

}  // namespace PlaceFilter

}  // namespace velk
