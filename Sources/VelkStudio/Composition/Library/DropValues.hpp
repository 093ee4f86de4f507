#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Composition/Library/DropZoneFrames.hpp"

namespace velk {

struct SampleRecord;

// What dragging a sample out offers: its own file, by absolute path, and
// the copy action alone, so a file manager never moves the user's file.
struct SampleDragOffer {
    std::vector<std::string> paths;
    std::vector<std::string> actions;
    static SampleDragOffer of(const SampleRecord& record);
    bool operator==(const SampleDragOffer&) const = default;
};

namespace DropZones {
// The frames the marked views report, in report order, merged: for the same
// zone the later report replaces the earlier.
DropZoneFrames merge(const std::vector<std::pair<DropZone, ScreenRect>>& reports);
// The zone whose frame holds the point (window content coordinates, origin
// top left); where frames nest, the smallest, being the innermost view.
std::optional<DropZone> at(const DropZoneFrames& frames, double x, double y);
}  // namespace DropZones

// A dropped URL as the window's drag events carry it.
struct DroppedURL {
    bool isLocalFile = false;
    std::string path;  // the local path of a file URL
};

namespace DroppedFiles {
// The absolute local files among the dropped URLs, in their order; web
// addresses and relative paths are left out.
std::vector<std::string> accepted(const std::vector<DroppedURL>& urls);
}  // namespace DroppedFiles

}  // namespace velk
