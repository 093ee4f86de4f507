// velkdev window [--library DATA_DIR] [--size WxH] [--state NAME] [--png FILE]
// [filter options]: opens the real main window offscreen on a library (or on
// a named state's fixture), sets the filter options through the filter bar
// and, once its list is shown, prints what it shows (and saves a picture).
#include <nlohmann/json.hpp>

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>
#include <QTreeView>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "Command.hpp"
#include "FilterOptions.hpp"
#include "Options.hpp"
#include "WindowAccessibilityReport.hpp"
#include "WindowListReport.hpp"
#include "WindowDragDropReport.hpp"
#include "WindowInspectorReport.hpp"
#include "WindowPresentedReport.hpp"
#include "WindowSidebarReport.hpp"
#include "WindowStates.hpp"
#include "WindowToolbarReport.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Views/FilterBar.hpp"
#include "VelkStudio/Views/LibraryTable.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace {

using velkdev::Json;

std::pair<int, int> parseSize(const std::string& text) {
    const auto x = text.find('x');
    try {
        if (x == std::string::npos) throw std::invalid_argument(text);
        std::size_t used = 0;
        const int width = std::stoi(text.substr(0, x), &used);
        if (used != x) throw std::invalid_argument(text);
        const int height = std::stoi(text.substr(x + 1), &used);
        if (used != text.size() - x - 1 || width < 1 || height < 1) throw std::invalid_argument(text);
        return {width, height};
    } catch (const std::logic_error&) {
        throw std::runtime_error("--size takes WIDTHxHEIGHT, as 1400x900, not " + text + ".");
    }
}

Json showWindow(const velkdev::Args& args) {
    std::set<std::string> valueNames{"--library", "--png", "--press", "--size", "--state", "--drag", "--drop", "--accessibility"};
    valueNames.insert(velkdev::FilterOptions::names.begin(), velkdev::FilterOptions::names.end());
    valueNames.insert(velkdev::listOptionNames.begin(), velkdev::listOptionNames.end());
    const velkdev::Options options(args, {}, valueNames);
    const auto filters = velkdev::FilterOptions::read(options);
    velkdev::WindowState plain;
    plain.name = "library";
    const velkdev::WindowState* state = &plain;
    if (const auto name = options.value("--state")) {
        state = velkdev::findWindowState(*name);
        if (!state) throw std::runtime_error("No state is named " + *name + ".");
    }
    int width = 0, height = 0;
    if (const auto size = options.value("--size")) std::tie(width, height) = parseSize(*size);
    // A state brings its own small library unless one is given.
    const bool given = options.has("--library");
    if (!given && state == &plain) throw std::runtime_error("Give --library DATA_DIR or --state NAME.");
    const std::filesystem::path folder =
        given ? options.libraryFile().parent_path() : velkdev::freshFolder(state->name);
    if (given && state == &plain && width == 0) {
        width = velk::StudioApp::defaultWidth;
        height = velk::StudioApp::defaultHeight;
    }

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static int argc = 1;
    static char name[] = "velkdev";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    const auto staged = velkdev::stageWindow(*state, folder, !given, width, height);
    velk::StudioApp& app = *staged->app;
    if (const auto problem = app.model().errorMessage(); problem && app.model().libraryData().libraryPhase().isFailed())
        throw std::runtime_error("The library could not be opened: " + *problem);

    // The filter options go through the bar's own edits, one control at a time.
    filters.applyThroughBarEdits(app.model().library());
    velkdev::settle(300);
    velk::FilterBar* bar = velk::FilterBar::of(app.mainView().view(velk::ViewKinds::filterBar));
    if (!bar) throw std::runtime_error("The window has no filter bar.");
    bar->renderNow();
    velkdev::settle(50);
    const velk::FilterBar::Shown strip = bar->shown();
    velkdev::applyListOptions(app, options);
    velkdev::pressKeys(app, options.values("--press"));

    QWidget* window = app.mainWindow();
    const auto* model = qobject_cast<QTreeView*>(app.table().widget())->model();
    Json names = Json::array();
    for (int row = 0; row < std::min(model->rowCount(), 20); ++row) {
        names.push_back(model->index(row, 0).data().toString().toStdString());
    }
    if (const auto png = options.value("--png")) {
        if (!velkdev::windowPicture(window).save(QString::fromStdString(*png), "PNG")) throw std::runtime_error("Could not write " + *png);
    }
    const velk::MainWindowView& view = app.mainView();
    Json shown{{"title", window->windowTitle().toStdString()},
               {"width", window->width()},
               {"height", window->height()},
               {"rows", model->rowCount()},
               {"columns", app.table().visibleColumnIDs()},
               {"names", names},
               {"inspector", std::string(velk::InspectorPlacement::toString(view.inspector()))},
               {"mainArea", view.mainArea()},
               {"status", view.statusText()},
               {"filterBar", Json{{"rows", strip.rows}, {"chips", strip.chips}, {"buttons", strip.buttons}}},
               {"presented", velkdev::presentedReport(window)},
               {"sidebar", velkdev::sidebarReport(app)},
               {"toolbar", velkdev::toolbarReport(window)},
               {"drag", velkdev::dragReport(app.model(), options.value("--drag"))},
               {"drop", velkdev::dropReport(app.model(), window, options.values("--drop"))},
               {"accessibility", velkdev::accessibilityReport(app.table().widget(), options.value("--accessibility"))},
               {"inspectorView", velkdev::inspectorReport(app)}};
    shown.update(velkdev::listReport(app));
    return shown;
}

VELKDEV_COMMAND("window",
                "[--library DATA_DIR] [--size WxH] [--state NAME] [--png FILE] [--kind RAW] [--bpm MIN:MAX] "
                "[--length MIN:MAX] [--key TONIC] [--category NAME] [--mood NAME]... [--press KEY]... [--drag ID] "
                "[--drop FILE]... [--select ID,...] [--expand ID]... [--accessibility N]",
                "open the main window offscreen on a library or a named state, the filter options set through the "
                "filter bar; once the list is shown --select and --expand are applied and each --press KEY is typed "
                "(\"Down\", \"Ctrl+F\", \"Space\"), then: title, size, rows, visible columns, the first 20 names, "
                "inspector, mainArea, status, filterBar (rows, chips, buttons), presented (kind, title, texts, buttons "
                "of the sheet, alert or prompt on show, or null), sidebar (sections with their rows), toolbar (layout, "
                "items, search, project, volume), selectedRows and lines (the first 40 rows of the list: row, kind, "
                "id, text), inspectorView (state, name, facts, usage, playLine, properties, tags, fileInfo, "
                "similarStatus of the inspector column); with --drag what dragging that sample out carries (urls, "
                "actions), with --drop what a drop of those files on the window handed the model (urls, zone); with "
                "--accessibility N what a screen reader is told of the first N rows (row, cells: column, value, label, "
                "leaves: role, label, enabled)",
                [](const velkdev::Args& args) { return velkdev::single([&] { return showWindow(args); }); });

}  // namespace
