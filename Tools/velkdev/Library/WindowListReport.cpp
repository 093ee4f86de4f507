/*
 * Applies --select and --expand to the sample list and reports its selected rows and first lines.
 * The options act on the selection state and the list coordinator, and the table is updated
 * afterwards so that the report reads the finished list. The report itself changes nothing.
 */
#include "WindowListReport.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>

#include "Options.hpp"
#include "WindowStates.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/LibraryList/LibraryListCoordinator.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"
#include "WindowReports.hpp"

namespace velkdev {

void applyListOptions(velk::StudioApp& app, const Options& options) {
    if (const auto select = options.value("--select")) {
        const auto ids = options.integers(*select);
        if (!ids.empty()) {
            auto& selection = velk::area<velk::SelectionState>(app.model());
            selection.setIDs(std::set<std::int64_t>(ids.begin(), ids.end()));
            // The focus follows the order typed, not the set's order: "7,3" is stored as 3 and 7,
            // but 7 gets the focus. The check for an empty list above keeps front() valid.
            selection.setSelectedID(ids.front());
        }
    }
    for (const std::string& text : options.values("--expand")) {
        const std::int64_t id = options.integer(text);
        velk::LibraryListCoordinator* list = app.table().list();
        // Each id is looked up in a freshly updated table, so rows changed by an earlier --expand
        // are already counted in the row numbers.
        app.table().update();
        const auto row = list ? list->lines().rowOf(id) : std::nullopt;
        const velk::SampleRecord* record = row ? list->sample(*row) : nullptr;
        // The id is compared again because a row can be found for it while the sample given for
        // that row is another one; such an id is refused.
        if (!record || record->id != id) throw std::runtime_error("No listed sample has the id " + text + ".");
        // Copied because toggling can rebuild the list that the pointer leads into.
        const velk::SampleRecord toggled = *record;
        list->toggle(toggled);
        // Joined parts load in the background.
        settleQuiet(app.model());
    }
    // Also covers a run with only --select, or with neither option, where the loop above has not
    // settled anything.
    settleQuiet(app.model());
    app.table().update();
}

nlohmann::json listReport(velk::StudioApp& app) {
    nlohmann::json lines = nlohmann::json::array();
    for (const auto& line : app.table().lines(40)) {
        lines.push_back({{"row", line.row},
                         {"kind", line.kind},
                         {"id", line.id ? nlohmann::json(*line.id) : nlohmann::json(nullptr)},
                         {"text", line.text}});
    }
    return {{"selectedRows", app.table().selectedRows()}, {"lines", lines}};
}

}  // namespace velkdev

namespace {

VELKDEV_WINDOW_REPORT({.name = "list",
                       .summary = "selectedRows and lines (the first 40 rows: row, kind, id or null, text); --select "
                                  "selects first (the first focused) and --expand expands a sample's row",
                       .usage = "--select ID,... --expand ID...",
                       .values = {"--select", "--expand"},
                       .order = 100,
                       .actOrder = 20,
                       .act = [](velkdev::WindowLook& look) { velkdev::applyListOptions(look.app, look.options); },
                       .add = [](velkdev::WindowLook& look,
                                 velkdev::Json& out) { out.update(velkdev::listReport(look.app)); }});

}  // namespace
