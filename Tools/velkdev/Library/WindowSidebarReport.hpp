#pragma once

#include <string>
#include <vector>

#include "Command.hpp"

namespace velk {
class StudioApp;
}

namespace velkdev {

// The sidebar as shown: [{"section": "filters", "rows": [{"title": "All
// Samples", "count": null, "selected": true}, …]}, …].
Json sidebarReport(velk::StudioApp& app);
// Sends each key (QKeySequence text: "Down", "Ctrl+F", "Space") to the
// focused widget, as typed; the sidebar's list takes the focus when nothing
// has it. Throws on a text that names no key.
void pressKeys(velk::StudioApp& app, const std::vector<std::string>& keys);

}  // namespace velkdev
