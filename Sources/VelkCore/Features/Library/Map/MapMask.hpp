#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "VelkCore/Support/DataStructures/BitSet.hpp"

namespace velk {

class SampleTable;
class VectorIndex;

// Masks over the rows of the loaded map's vector index: absent means no
// restriction (visibility) or nothing unavailable.
namespace MapMask {
// The rows of the visible ids (ids outside the index are ignored), and of
// those the rows the axes layout placed. No filter: `placed` itself.
std::optional<BitSet> make(const VectorIndex& index, const std::optional<std::vector<std::int64_t>>& visibleIDs,
                           const std::optional<BitSet>& placed);
// The rows of samples whose file is not found; absent when there is none.
std::optional<BitSet> unavailable(const VectorIndex& index, const SampleTable& samples,
                                  const std::unordered_set<std::int64_t>& unavailableRootIDs);
}  // namespace MapMask

// The damped nudge of the dot under the pointer, along the pointer's movement.
struct MapHoverWobble {
    static constexpr double duration = 0.45;
    static constexpr std::array<float, 2> fallbackDirection = {0.0f, -1.0f};

    std::array<float, 2> direction = fallbackDirection;
    // Counts starts (wrapping), so a view can tell a new wobble from the running one.
    std::uint64_t generation = 0;

    void start(std::array<float, 2> movement, double at);
    void stop() { startTime_.reset(); }
    bool isActive(double at) const;
    // 1 at the start, through about -0.354 halfway, to 0 at the end.
    float amplitude(double at) const;

    bool operator==(const MapHoverWobble&) const = default;

private:
    std::optional<double> startTime_;
};

}  // namespace velk
