#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Support/DataStructures/BitSet.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"

namespace velk {

struct ClusterRows;

// The sound map's group legend, one row per group in ascending group index.
namespace ClusterLegend {

// For the whole library: each group's size, the namer's label and detail,
// else the folder most of its samples sit in, else "Cluster N" (N from 1).
// Groups that would read the same label are numbered "label #2", "#3"...
std::vector<ClusterInfo> wholeLibrary(const std::vector<std::int32_t>& clusters, const ClusterRows& rows);
// For the dots `visible` leaves on the map: counts of shown dots only,
// labels by dominant category, else the whole-library label; no detail.
// Groups led by the same category read their whole-library labels.
std::vector<ClusterInfo> forFilter(const std::vector<std::int32_t>& clusters, const ClusterRows& rows,
                                   const std::optional<BitSet>& visible, const std::vector<ClusterInfo>& whole);

}  // namespace ClusterLegend

// Choosing a pin on the Places map.
namespace PlaceChoice {

// The choice after clicking the pin of `ids`: the same pin again clears it.
std::optional<std::vector<std::int64_t>> afterClick(const std::optional<std::vector<std::int64_t>>& chosen,
                                                   std::vector<std::int64_t> ids);
// The pin that is the current choice, when one of `pins` holds its ids.
std::optional<PlaceCluster> selection(const std::optional<std::vector<std::int64_t>>& chosen,
                                      const std::vector<PlaceCluster>& pins);

}  // namespace PlaceChoice

}  // namespace velk
