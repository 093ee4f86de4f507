#pragma once

// The inspector's part of `velkdev window`: "inspectorView".
#include <nlohmann/json_fwd.hpp>

namespace velk {
class InspectorView;
class StudioApp;
}  // namespace velk

namespace velkdev {

// {"state": "none" | "one" | "several", "name", "facts", "usage",
// "playLine" (or null), "properties": [{"label", "value"}], "tags",
// "fileInfo": [{"label", "value"}], "similarStatus" (or null)}, then what
// the sections of other files add. Null when the window has no inspector.
nlohmann::ordered_json inspectorReport(velk::StudioApp& app);

// Each adds its sections' fields to the report; defined in its own file
// (WindowFieldRecordingReport.cpp, WindowSeveralSamplesReport.cpp).
void addFieldRecordingReport(nlohmann::ordered_json& report, velk::InspectorView& view);
void addSeveralSamplesReport(nlohmann::ordered_json& report, velk::InspectorView& view);

}  // namespace velkdev
