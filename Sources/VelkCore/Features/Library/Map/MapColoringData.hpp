#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Features/Library/Map/MapColorMode.hpp"
#include "VelkCore/Support/DataStructures/BitSet.hpp"

namespace velk {

class SampleTable;

// One counted legend row: a colour or cluster index, its label and the number
// of visible dots it has.
struct MapLegendRow {
    std::int64_t id;
    std::string label;
    std::int64_t count;

    bool operator==(const MapLegendRow&) const = default;
};

// The colour index of every map dot under a colour mode, with its legend.
struct MapColoringData {
    using Entry = MapLegendRow;
    struct Gradient {
        std::string low;
        std::string high;

        bool operator==(const Gradient&) const = default;
    };

    static constexpr int colorCount = 48;
    // The slot of a dot without a value.
    static constexpr std::uint8_t unknown = 47;
    static constexpr int gradientBins = 22;

    std::vector<std::uint8_t> indices;
    std::vector<Entry> legend;
    std::optional<Gradient> gradient;
    bool filtered = false;

    bool operator==(const MapColoringData&) const = default;

    // None for the cluster mode and for a gradient with fewer than two values.
    static std::optional<MapColoringData> make(MapColorMode mode, const std::vector<std::int64_t>& ids,
                                               const SampleTable& samples, const std::optional<BitSet>& mask);
    static std::vector<Entry> legendFor(MapColorMode mode, const std::vector<std::uint8_t>& indices,
                                        const std::optional<BitSet>& mask);
};

// Legend arithmetic shared by the colour legend and the cluster legend. A
// mask, when given, has one bit per row.
namespace MapLegend {
using Row = MapLegendRow;

// Visible dots per index, in the order of `ids`; ids without one are left out.
std::vector<Row> counts(const std::vector<std::uint8_t>& indices, const std::optional<BitSet>& visible,
                        const std::vector<std::int64_t>& ids);
bool hidesAny(const std::optional<BitSet>& visible, std::int64_t total);
// Visible clusters ascending, each labelled by its dominant category, else its
// name, else "Cluster N".
std::vector<Row> clusters(const std::vector<std::int32_t>& clusters,
                          const std::vector<std::optional<std::string>>& categories,
                          const std::optional<BitSet>& visible, const std::map<int, std::string>& globalNames);
}  // namespace MapLegend

}  // namespace velk
