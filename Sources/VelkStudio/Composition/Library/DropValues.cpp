/*
 * Works out what a drag offers and where a drop lands. merge gathers the reported frames into one
 * map, at searches that map for the point, and accepted filters the dropped URLs down to absolute
 * local paths.
 */
#include "VelkStudio/Composition/Library/DropValues.hpp"

#include <filesystem>

#include "VelkCore/Model/Records/SampleRecord.hpp"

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
        // The left and top edges belong to a frame, the right and bottom ones do not, so frames
        // side by side never share a point.
        if (x < frame.x || x >= frame.x + frame.width || y < frame.y || y >= frame.y + frame.height) continue;
        const double area = frame.width * frame.height;
        // A 50×20 zone (1000) inside a 200×100 one (20000) wins whichever the map yields first.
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

}  // namespace velk
