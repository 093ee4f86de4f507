// The several-samples face's part of velkdev window's "inspectorView":
// nothing until that face is built.
#include <nlohmann/json.hpp>

#include "WindowInspectorReport.hpp"

namespace velkdev {

void addSeveralSamplesReport(nlohmann::ordered_json& report, velk::InspectorView& view) {
    (void)report;
    (void)view;
}

}  // namespace velkdev
