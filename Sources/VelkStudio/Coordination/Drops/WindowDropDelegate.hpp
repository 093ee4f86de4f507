#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "VelkStudio/Composition/InterfaceValues.hpp"

namespace velk {

class AppModel;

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
