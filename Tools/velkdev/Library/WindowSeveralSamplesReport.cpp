// The several-samples face in velkdev window's "inspectorView":
// "state": "several", "header" (the count line and the length line),
// "grid": [{"label", "value"}] as drawn, and "tags" (the chips' texts).
#include <nlohmann/json.hpp>

#include "WindowInspectorReport.hpp"
#include "VelkStudio/Views/Inspector/InspectorView.hpp"
#include "VelkStudio/Views/Inspector/SeveralSamplesPanel.hpp"

namespace velkdev {

void addSeveralSamplesReport(nlohmann::ordered_json& report, velk::InspectorView& view) {
    if (report.value("state", std::string()) != "several") return;
    const auto* several = dynamic_cast<const velk::SeveralSamples*>(&view.severalSamples());
    if (!several) return;
    const velk::MultiSelectionShown& shown = several->shown();
    nlohmann::ordered_json grid = nlohmann::ordered_json::array();
    for (const auto& row : shown.grid) grid.push_back({{"label", row.label}, {"value", row.value}});
    report["state"] = "several";
    report["header"] = {shown.countLine, shown.lengthLine};
    report["grid"] = grid;
    report["tags"] = several->chipTexts();
}

}  // namespace velkdev
