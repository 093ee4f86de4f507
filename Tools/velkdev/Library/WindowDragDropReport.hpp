#pragma once

// Dragging a sample out of the window and dropping files on it, for
// `velkdev window --drag ID` and `--drop FILE`.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace velk {
class AppModel;
}

namespace velkdev {

// {"urls": [...], "actions": ["copy"]}: what a drag of sample `id` carries;
// null without an id.
nlohmann::json dragReport(velk::AppModel& model, const std::optional<std::string>& id);
// Drops `files` (paths or URLs) on the middle of `window` through its drag
// events: {"urls": [...], "zone": null or the zone} as the model received
// them; null when the window refused the drop or nothing was dropped.
nlohmann::json dropReport(velk::AppModel& model, QWidget* window, const std::vector<std::string>& files);

}  // namespace velkdev
