#pragma once

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Coordination/DropZoneFrames.hpp"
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

    // The drop zone under a point of the window's content (origin top left).
    std::optional<DropZone> dropZone(double x, double y) const;
    // Files dropped on the window over `zone` (none: over no zone). A
    // collection takes the library's samples among them; until the drum
    // machine and the melody take drops, any other drop is only kept, in
    // `handledDrops()`.
    void handleDrop(const std::vector<std::string>& files, const std::optional<DropZone>& zone);
    struct HandledDrop {
        std::vector<std::string> files;
        std::optional<DropZone> zone;
    };
    const std::vector<HandledDrop>& handledDrops() const { return handledDrops_; }

private:
    DropsHost& host_;
    std::vector<HandledDrop> handledDrops_;
};

VELK_AREA(DropsCoordinator);

}  // namespace velk
