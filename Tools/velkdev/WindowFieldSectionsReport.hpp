#pragma once

#include <nlohmann/json_fwd.hpp>

class QWidget;

namespace velkdev {

// Adds the field-recording sections of the shown inspector to `inspector`:
// "noise" ({"state", "title"}, or null without the section), "place" (the
// place button's text), "species": [{"common", "kind", "confidence",
// "chips"}] and "sounds": [{"name", "total", "chips"}], chips being the shown
// chips' titles with the more or fewer button last. Nothing when no field
// recording is shown.
void addFieldSectionsReport(nlohmann::ordered_json& inspector, QWidget* window);

}  // namespace velkdev
