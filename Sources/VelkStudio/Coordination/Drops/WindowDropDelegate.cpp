/*
 * Translates the window's drag events into hover changes and one final drop on the drops
 * coordinator. Each event finds its zone afresh from its own point, so no state is kept between
 * events; an event without a point counts as over no zone.
 */
#include "VelkStudio/Coordination/Drops/WindowDropDelegate.hpp"

#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"

namespace velk {

std::optional<DropZone> WindowDropDelegate::zoneAt(Point point) const {
    if (!point) return std::nullopt;
    return area<DropsCoordinator>(model_).dropZone(point->first, point->second);
}

bool WindowDropDelegate::entered(const std::vector<std::string>& files, Point point) {
    if (files.empty()) return false;
    area<DropsCoordinator>(model_).setDropHover(zoneAt(point));
    return true;
}

void WindowDropDelegate::moved(Point point) {
    auto zone = zoneAt(point);
    auto& drops = area<DropsCoordinator>(model_);
    // Written only on a change, since a drag moves many times within one zone.
    if (zone != drops.dropHover()) drops.setDropHover(std::move(zone));
}

void WindowDropDelegate::exited() {
    area<DropsCoordinator>(model_).setDropHover(std::nullopt);
}

bool WindowDropDelegate::dropped(const std::vector<std::string>& files, Point point) {
    const auto zone = zoneAt(point);
    auto& drops = area<DropsCoordinator>(model_);
    // Cleared before the file check, so a refused drop leaves no hover behind.
    drops.setDropHover(std::nullopt);
    if (files.empty()) return false;
    drops.handleDrop(files, zone);
    return true;
}

}  // namespace velk
