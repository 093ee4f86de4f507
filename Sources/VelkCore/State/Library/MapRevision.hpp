#pragma once

#include <cstdint>
#include <limits>

#include "VelkCore/Model/Records/RecordHash.hpp"

namespace velk {

// Change counters by which the map view tells what it must draw again. Each
// wraps from the largest value to 0.
struct MapRevision {
    std::uint64_t layout = 0;
    std::uint64_t clusters = 0;
    std::uint64_t colors = 0;
    std::uint64_t dots = 0;

    // What a view that has drawn nothing yet remembers: every part differs.
    static constexpr MapRevision unknown() {
        constexpr auto top = std::numeric_limits<std::uint64_t>::max();
        return MapRevision{top, top, top, top};
    }

    void positionsChanged() { ++layout; }
    void regrouped() { ++clusters; }
    void colorsChanged() { ++colors; }
    void dotsChanged() { ++dots; }

    bool operator==(const MapRevision&) const = default;
    std::size_t hashValue() const { return hashFields(layout, clusters, colors, dots); }
};

}  // namespace velk

VELK_STD_HASH(velk::MapRevision);
