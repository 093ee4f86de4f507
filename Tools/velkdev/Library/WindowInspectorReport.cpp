/*
 * Turns what the inspector column shows at this moment into ordered JSON. The view is rendered
 * first and then asked for its shown values, so the report follows the screen and not the model.
 * The common fields are written first, and the field-recording and several-samples reports then
 * extend or replace them in the same object.
 */
#include "WindowInspectorReport.hpp"

#include <nlohmann/json.hpp>

#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Views/Inspector/InspectorView.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "WindowReports.hpp"

namespace velkdev {

namespace {

// Keeps the rows as a list of label and value pairs, so their order and repeated labels survive,
// which an object keyed by label would not allow.
nlohmann::ordered_json rows(const std::vector<velk::PropertyRow>& rows) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& row : rows) list.push_back({{"label", row.label}, {"value", row.value}});
    return list;
}

nlohmann::ordered_json optionalTextWindowInspectorReport(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json inspectorReport(velk::StudioApp& app) {
    velk::InspectorView* view = velk::InspectorView::of(app.mainView().view(velk::ViewKinds::inspector));
    if (!view) return nullptr;
    // Brings the view up to date at once; shown() could otherwise give values from before the
    // latest model change.
    view->renderNow();
    const velk::InspectorView::Shown shown = view->shown();
    nlohmann::ordered_json report{{"state", std::string(velk::toString(shown.state))},
                                  {"name", shown.name},
                                  {"facts", shown.facts},
                                  {"usage", shown.usage},
                                  {"playLine", optionalTextWindowInspectorReport(shown.playLine)},
                                  {"properties", rows(shown.properties)},
                                  {"tags", shown.tags},
                                  {"fileInfo", rows(shown.fileInfo)},
                                  {"similarStatus", optionalTextWindowInspectorReport(shown.similarStatus)}};
    // These run after the common fields are in place, because the several-samples one reads
    // "state" from the report to decide whether to act, and then replaces "tags".
    addFieldRecordingReport(report, *view);
    addSeveralSamplesReport(report, *view);
    return report;
}

}  // namespace velkdev

namespace {

VELKDEV_WINDOW_REPORT({.name = "inspector",
                       .summary = "inspectorView: the inspector column as shown ({state: none, one or several, name, "
                                  "facts, usage, playLine, properties, tags, fileInfo, similarStatus} and what its "
                                  "sections add)",
                       .order = 90,
                       .add = [](velkdev::WindowLook& look,
                                 velkdev::Json& out) { out["inspectorView"] = velkdev::inspectorReport(look.app); }});

}  // namespace
