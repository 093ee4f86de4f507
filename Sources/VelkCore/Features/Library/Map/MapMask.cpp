/*
 * Turns sets of sample ids into row masks over the map's vector index, and computes the fading
 * swing of a hovered dot. Both mask functions size their bits by the index's count and find rows
 * through its id lookup, so a mask fits only the index it was made from. The wobble reads no
 * clock: callers pass the time in, and its amplitude follows from that and the stored start.
 */
#include "VelkCore/Features/Library/Map/MapMask.hpp"

#include <cmath>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Search/VectorIndex.hpp"

namespace velk {

namespace MapMask {

std::optional<BitSet> make(const VectorIndex& index, const std::optional<std::vector<std::int64_t>>& visibleIDs,
                           const std::optional<BitSet>& placed) {
    if (!visibleIDs) return placed;
    BitSet mask(index.count(), false);
    for (const std::int64_t id : *visibleIDs)
        if (const auto row = index.row(id)) mask[*row] = true;
    if (placed) return mask & *placed;
    return mask;
}

std::optional<BitSet> unavailable(const VectorIndex& index, const SampleTable& samples,
                                  const std::unordered_set<std::int64_t>& unavailableRootIDs) {
    std::optional<BitSet> mask;
    for (const SampleRecord& record : samples.records()) {
        if (!SampleAvailability::isNotFound(record, unavailableRootIDs)) continue;
        const auto row = index.row(record.id);
        if (!row) continue;
        if (!mask) mask = BitSet(index.count(), false);
        (*mask)[*row] = true;
    }
    return mask;
}

}  // namespace MapMask

void MapHoverWobble::start(std::array<float, 2> movement, double at) {
    const float length = std::sqrt(movement[0] * movement[0] + movement[1] * movement[1]);
    // A movement of 1e-6 or less would divide by almost nothing, so it takes the fallback; (3, 4)
    // becomes (0.6, 0.8).
    direction = length > 1e-6f ? std::array{movement[0] / length, movement[1] / length} : fallbackDirection;
    startTime_ = at;
    ++generation;
}

bool MapHoverWobble::isActive(double at) const { return startTime_ && at - *startTime_ < duration; }

float MapHoverWobble::amplitude(double at) const {
    if (!startTime_) return 0;
    const double p = (at - *startTime_) / duration;
    if (p >= 1) return 0;
    if (p <= 0) return 1;
    // The cosine first crosses zero at p = 1/3; at p = 0.5 it is about -0.707, which the factor 1
    // - p halves.
    return static_cast<float>((1 - p) * std::cos(p * 4.71238898038469));
}

}  // namespace velk
