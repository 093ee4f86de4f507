#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Composition/Library/DropZoneFrames.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class DropsHost;

// Drops on the window: where the drop zones sit, which one the pointer is
// over, and what was dropped.
class DropsCoordinator {
public:
    explicit DropsCoordinator(DropsHost& host) : host_(host) {}
    DropsCoordinator(const DropsCoordinator&) = delete;
    DropsCoordinator& operator=(const DropsCoordinator&) = delete;

    VELK_OBSERVED_LIST()
    // Where each zone's view sits, as the views report it.
    VELK_OBSERVED_FIELD(DropZoneFrames, dropZones, setDropZones)
    // The zone a drag is over; none outside every zone.
    VELK_OBSERVED_FIELD(std::optional<DropZone>, dropHover, setDropHover)

    // How far beyond the drum panel a drop still lands in the drums, and the
    // share of a row's height at either end that inserts rather than replaces.
    static constexpr double drumsGrowUp = 28;
    static constexpr double drumsGrowDown = 90;
    static constexpr double drumRowEdge = 0.28;

    // The drop zone under a point of the window's content (origin top left).
    std::optional<DropZone> dropZone(double x, double y) const;
    // The same over any frames; a drum track's zone is placed by the track's
    // position (none: 0).
    static std::optional<DropZone> zoneAt(const DropZoneFrames& frames, double x, double y,
                                          const std::function<std::optional<std::int64_t>(std::string_view)>& position);
    // Files dropped on the window over `zone` (none: over no zone).
    void handleDrop(const std::vector<std::string>& files, const std::optional<DropZone>& zone);
    // The drops received on anything but a collection, newest last (the
    // latest 64): the driver's window report reads what reached the model.
    struct HandledDrop {
        std::vector<std::string> files;
        std::optional<DropZone> zone;
    };
    const std::vector<HandledDrop>& handledDrops() const { return handledDrops_; }

private:
    void dropOnDrums(const std::vector<std::filesystem::path>& files, std::optional<std::int64_t> at);
    std::vector<std::int64_t> libraryIDs(const std::vector<std::filesystem::path>& files);

    DropsHost& host_;
    std::vector<HandledDrop> handledDrops_;
};

VELK_AREA(DropsCoordinator);

}  // namespace velk
