#include "VelkStudio/Composition/Library/DropValues.hpp"

#include <filesystem>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"

namespace velk {

SampleDragOffer SampleDragOffer::of(const SampleRecord& record) {
    return {{record.url().string()}, {"copy"}};
}

DropZoneFrames DropZones::merge(const std::vector<std::pair<DropZone, ScreenRect>>& reports) {
    DropZoneFrames frames;
    for (const auto& [zone, frame] : reports) frames[zone] = frame;
    return frames;
}

std::optional<DropZone> DropZones::at(const DropZoneFrames& frames, double x, double y) {
    std::optional<DropZone> found;
    double smallest = 0;
    for (const auto& [zone, frame] : frames) {
        if (frame.width <= 0 || frame.height <= 0) continue;
        if (x < frame.x || x >= frame.x + frame.width || y < frame.y || y >= frame.y + frame.height) continue;
        const double area = frame.width * frame.height;
        if (!found || area < smallest) {
            found = zone;
            smallest = area;
        }
    }
    return found;
}

std::vector<std::string> DroppedFiles::accepted(const std::vector<DroppedURL>& urls) {
    std::vector<std::string> files;
    for (const auto& url : urls) {
        if (!url.isLocalFile || url.path.empty()) continue;
        if (!std::filesystem::path(url.path).is_absolute()) continue;
        files.push_back(url.path);
    }
    return files;
}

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
    if (zone != drops.dropHover()) drops.setDropHover(std::move(zone));
}

void WindowDropDelegate::exited() {
    area<DropsCoordinator>(model_).setDropHover(std::nullopt);
}

bool WindowDropDelegate::dropped(const std::vector<std::string>& files, Point point) {
    const auto zone = zoneAt(point);
    auto& drops = area<DropsCoordinator>(model_);
    drops.setDropHover(std::nullopt);
    if (files.empty()) return false;
    drops.handleDrop(files, zone);
    return true;
}

}  // namespace velk
