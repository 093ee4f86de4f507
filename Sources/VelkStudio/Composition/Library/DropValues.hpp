#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Coordination/Core/ModelValues.hpp"
#include "VelkStudio/Coordination/DropZoneFrames.hpp"

namespace velk {

class AppModel;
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

// The one drop target of the whole main window. The zone under the pointer
// is found from the drag event's position in window content coordinates,
// where the zones report their frames (the pointer itself cannot be read
// everywhere, Wayland among them). It keeps `dropHover` on the zone while a
// drag moves and clears it when the drag leaves or drops.
class WindowDropDelegate {
public:
    using Point = std::optional<std::pair<double, double>>;
    explicit WindowDropDelegate(AppModel& model) : model_(model) {}

    // A drag entered; refused (false) when it carries no absolute local file.
    bool entered(const std::vector<std::string>& files, Point point);
    void moved(Point point);
    void exited();
    // The drop: hands the files and the zone to the model; false (nothing
    // handed) without a file.
    bool dropped(const std::vector<std::string>& files, Point point);

private:
    std::optional<DropZone> zoneAt(Point point) const;
    AppModel& model_;
};

}  // namespace velk
