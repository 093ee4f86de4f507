/*
 * Reports the main toolbar as it is drawn: toolbarReport() finds the toolbar in the window, takes
 * one snapshot of what it shows and turns that into JSON, and the registration puts the result
 * under "toolbar".
 */
#include "WindowToolbarReport.hpp"

#include <nlohmann/json.hpp>

#include "VelkStudio/Views/MainToolbar.hpp"
#include "WindowReports.hpp"

namespace velkdev {

nlohmann::ordered_json toolbarReport(QWidget* window) {
    using Json = nlohmann::ordered_json;
    velk::MainToolbar* toolbar = velk::MainToolbar::in(window);
    if (!toolbar) return nullptr;
    // Renders first, so that the snapshot includes changes that earlier steps made but the toolbar
    // has not drawn yet. All the fields below come from that one snapshot and agree with each
    // other.
    toolbar->renderNow();
    const velk::MainToolbar::Shown shown = toolbar->shown();
    Json items = Json::array();
    for (const velk::ToolbarItem item : shown.layout.items) items.push_back(std::string(velk::toString(item)));
    return Json{{"layout", std::string(velk::toString(shown.layout.kind))},
                {"items", items},
                {"search", Json{{"placeholder", shown.searchPlaceholder}, {"width", shown.searchWidth}}},
                {"project", shown.project ? Json(*shown.project) : Json(nullptr)},
                {"volume", shown.volumeSymbol}};
}

}  // namespace velkdev

namespace {

VELKDEV_WINDOW_REPORT({.name = "toolbar",
                       .summary = "toolbar: {layout (grouped or menu), items, search {placeholder, width}, project, volume}",
                       .order = 50,
                       .add = [](velkdev::WindowLook& look,
                                 velkdev::Json& out) { out["toolbar"] = velkdev::toolbarReport(look.window); }});

}  // namespace
