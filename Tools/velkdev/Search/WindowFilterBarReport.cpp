// The filter bar's part of velkdev window: the filter options of velkdev
// filter, set through the bar's own edits one control at a time, and
// "filterBar": {"rows": 1 or 2 (the layout), "chips": the chip titles,
// "buttons": the titles of the strip's buttons shown, in order}, as the bar
// showed them before the other reports acted.
#include <nlohmann/json.hpp>

#include <stdexcept>

#include "FilterOptions.hpp"
#include "Options.hpp"
#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Views/Library/FilterBar.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"

namespace {

using velkdev::Json;

void applyFilterOptions(velkdev::WindowLook& look) {
    const auto filters = velkdev::FilterOptions::read(look.options);
    velk::StudioApp& app = look.app;
    filters.applyThroughBarEdits(velk::area<velk::LibraryState>(app.model()));
    velkdev::settleQuiet(app.model());
    velk::FilterBar* bar = velk::FilterBar::of(app.mainView().view(velk::ViewKinds::filterBar));
    if (!bar) throw std::runtime_error("The window has no filter bar.");
    bar->renderNow();
    velkdev::settleQuiet(app.model());
    const velk::FilterBar::Shown strip = bar->shown();
    look.kept["filterBar"] = Json{{"rows", strip.rows}, {"chips", strip.chips}, {"buttons", strip.buttons}};
}

VELKDEV_WINDOW_REPORT({.name = "filter-bar",
                       .summary = "filterBar: {rows, chips, buttons} with the filter options set",
                       .usage = "--kind RAW --bpm MIN:MAX --length MIN:MAX --key TONIC --category NAME --mood NAME...",
                       .values = velkdev::FilterOptions::names,
                       .order = 20,
                       .actOrder = 10,
                       .act = applyFilterOptions,
                       .add = [](velkdev::WindowLook& look, Json& out) { out["filterBar"] = look.kept["filterBar"]; }});

}  // namespace
