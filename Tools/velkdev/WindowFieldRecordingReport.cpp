// The field-recording sections' part of velkdev window's "inspectorView":
// nothing until those sections are built.
#include <nlohmann/json.hpp>

#include "WindowInspectorReport.hpp"

namespace velkdev {

void addFieldRecordingReport(nlohmann::ordered_json& report, velk::InspectorView& view) {
    (void)report;
    (void)view;
}

}  // namespace velkdev
