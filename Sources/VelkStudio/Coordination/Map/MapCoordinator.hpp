#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/State/Library/MapRevision.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Map/MapColoring.hpp"
#include "VelkStudio/Coordination/Map/MapHost.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

// What the model prepares for the sound map: what changed in it, its groups
// and their legend, dot colours, the unavailable dots, the property-axes
// layout, map selections and the spoken summary. Main queue only.
class MapCoordinator {
public:
    explicit MapCoordinator(MapHost& host);
    MapCoordinator(const MapCoordinator&) = delete;
    MapCoordinator& operator=(const MapCoordinator&) = delete;

    using ClusterInfos = std::vector<ClusterInfo>;
    VELK_OBSERVED_LIST()
    VELK_OBSERVED_FIELD(MapRevision, mapRevision, setMapRevision)
    // The groups the map is split into (12 until the library says).
    VELK_OBSERVED_FIELD(std::int64_t, clusterCount, setClusterCount)
    VELK_OBSERVED_FIELD(ClusterInfos, clusterInfo, setClusterInfo)
    VELK_OBSERVED_FIELD(std::optional<MapColoring>, mapColoring, setMapColoring, Notify::always)
    VELK_OBSERVED_FIELD(bool, mapFiltered, setMapFiltered)
    VELK_OBSERVED_FIELD(std::int64_t, mapVisibleCount, setMapVisibleCount)

    // Changes in place: observers are always told.
    template <class F>
    decltype(auto) modifyMapRevision(F&& change) {
        return mapRevision_.modify(std::forward<F>(change));
    }

    // The colour mode chosen in Map Settings, kept for the next start.
    static constexpr std::string_view colorModeKey = "map.colorMode";
    // The map state's colour mode changed: kept, then the colours follow.
    void colorModeChanged();

    // The dot colours of the colour mode (off the main queue), the legend
    // of the shown dots, the unavailable dots and the property-axes layout.
    void refreshMapColoring();
    void refreshMapLegend();
    void refreshMapUnavailable();
    void refreshMapLayout();

    // A selection of map rows (rows outside the map are ignored), the
    // spoken summary, and whether the focused sample is a shown dot.
    void selectOnMap(const std::vector<std::int64_t>& rows);
    std::string mapAccessibilitySummary();
    bool isSelectionOnMap();

private:
    std::optional<std::int64_t> mapRowOf(std::int64_t id) const;
    // Published while the model lives, which owns this coordinator.
    std::shared_ptr<MapCoordinator> self();

    MapHost& host_;
};

VELK_AREA(MapCoordinator);

}  // namespace velk
