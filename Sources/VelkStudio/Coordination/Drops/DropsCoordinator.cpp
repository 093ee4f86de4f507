#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"

#include "VelkStudio/Composition/DropValues.hpp"
#include "VelkStudio/Coordination/Drops/DropsHost.hpp"

namespace velk {

std::optional<DropZone> DropsCoordinator::dropZone(double x, double y) const {
    return DropZones::at(dropZones(), x, y);
}

void DropsCoordinator::handleDrop(const std::vector<std::string>& files, const std::optional<DropZone>& zone) {
    if (const auto* collection = zone ? std::get_if<DropZone::Collection>(&zone->value) : nullptr) {
        host_.dropOnCollection(collection->id, std::vector<std::filesystem::path>(files.begin(), files.end()));
        return;
    }
    handledDrops_.push_back({files, zone});
    if (handledDrops_.size() > 64) handledDrops_.erase(handledDrops_.begin());
}

}  // namespace velk
