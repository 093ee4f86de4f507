#pragma once

#include <nlohmann/json_fwd.hpp>

class QWidget;

namespace velkdev {

// velkdev window's "toolbar": {"layout": "grouped" or "menu", "items": the
// items leading to trailing, "search": {"placeholder", "width"}, "project":
// the tempo and key summary or null, "volume": the volume button's symbol}.
// Null when the window has no toolbar.
nlohmann::ordered_json toolbarReport(QWidget* window);

}  // namespace velkdev
