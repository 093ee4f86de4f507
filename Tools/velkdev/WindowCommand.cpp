// velkdev window [--library DATA_DIR] [--size WxH] [--state NAME] [--png FILE]
// [--report NAME,...]: opens the real main window offscreen on a library (or
// on a named state's fixture), lets the reports act (filters set through the
// filter bar, rows selected, keys typed) and prints what they read of it
// (and saves a picture). The reports register from their views' own files
// (WindowReports.hpp); the window's own is here.
#include <nlohmann/json.hpp>

#include <QAbstractItemModel>
#include <QApplication>
#include <QEventLoop>
#include <QPixmap>
#include <QTimer>
#include <QTreeView>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <set>
#include <stdexcept>

#include "Command.hpp"
#include "Options.hpp"
#include "WindowPresentedReport.hpp"
#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace {

using velkdev::Json;

// Accepts two whole numbers of at least 1 around the first x and nothing else. Every failure, its
// own or stoi's, is a logic_error and ends in the one message below.
std::pair<int, int> parseSize(const std::string& text) {
    const auto x = text.find('x');
    try {
        if (x == std::string::npos) throw std::invalid_argument(text);
        std::size_t used = 0;
        const int width = std::stoi(text.substr(0, x), &used);
        // stoi stops quietly at the first character it cannot read, so the count it used must
        // cover the whole part. For "1400x900", x is 4 and used is 4, then used is 3 and 8 - 4 - 1
        // = 3. "14a0x900" stops after 2 and is refused.
        if (used != x) throw std::invalid_argument(text);
        const int height = std::stoi(text.substr(x + 1), &used);
        if (used != text.size() - x - 1 || width < 1 || height < 1) throw std::invalid_argument(text);
        return {width, height};
    } catch (const std::logic_error&) {
        throw std::runtime_error("--size takes WIDTHxHEIGHT, as 1400x900, not " + text + ".");
    }
}

// The reports asked for with --report, or every one.
std::vector<const velkdev::WindowReport*> chosenReports(const velkdev::Options& options) {
    // The pointers lead into the registry and own nothing. With --report they keep the order
    // typed, repeats included.
    std::vector<const velkdev::WindowReport*> chosen;
    const auto list = options.value("--report");
    if (!list) {
        // Reports of fixed values answer only when asked for.
        for (const auto& report : velkdev::windowReports())
            if (!report.alone) chosen.push_back(&report);
        return chosen;
    }
    std::size_t start = 0;
    // Runs once more after the last comma, and min() turns "not found" into the end of the text.
    // "window,,toolbar" gives the pieces at 0, 7 and 8; the empty one at 7 is skipped, and start
    // then becomes 16, past the size of 15.
    while (start <= list->size()) {
        const std::size_t comma = std::min(list->find(',', start), list->size());
        const std::string name = list->substr(start, comma - start);
        if (!name.empty()) {
            const velkdev::WindowReport* report = velkdev::findWindowReport(name);
            if (!report) throw std::runtime_error("No window report is named " + name + ". See velkdev help window.");
            chosen.push_back(report);
        }
        start = comma + 1;
    }
    return chosen;
}

VELKDEV_WINDOW_REPORT({.name = "window",
                       .summary = "title, width, height, rows, columns (the visible ones), names (the first 20), "
                                  "inspector (docked, floating or hidden), mainArea, status",
                       .order = 10,
                       .add = [](velkdev::WindowLook& look, Json& out) {
                           velk::StudioApp& app = look.app;
                           QWidget* window = look.window;
                           const auto* model = qobject_cast<QTreeView*>(app.table().widget())->model();
                           Json names = Json::array();
                           // Reads at most 20 names from column 0, so a large library does not
                           // flood the output; "rows" still gives the full count.
                           for (int row = 0; row < std::min(model->rowCount(), 20); ++row) {
                               names.push_back(model->index(row, 0).data().toString().toStdString());
                           }
                           const velk::MainWindowView& view = app.mainView();
                           out.update(Json{{"title", window->windowTitle().toStdString()},
                                           {"width", window->width()},
                                           {"height", window->height()},
                                           {"rows", model->rowCount()},
                                           {"columns", app.table().visibleColumnIDs()},
                                           {"names", names},
                                           {"inspector", std::string(velk::InspectorPlacement::toString(view.inspector()))},
                                           {"mainArea", view.mainArea()},
                                           {"status", view.statusText()}});
                       }});

// Carries out the command in a fixed order: options, stage, the reports' actions, the picture,
// then the reports' readings.
Json showWindow(const velkdev::Args& args) {
    std::set<std::string> valueNames{"--library", "--png", "--size", "--state", "--report"};
    std::set<std::string> flagNames;
    // Options are collected from the registered reports before parsing, so a report can bring its
    // own without a change here.
    for (const auto& report : velkdev::windowReports()) {
        valueNames.insert(report.values.begin(), report.values.end());
        flagNames.insert(report.flags.begin(), report.flags.end());
    }
    const velkdev::Options options(args, flagNames, valueNames);
    // A report that runs alone returns here, before anything is opened. It may create its own
    // QApplication, and a process can have only one at a time.
    for (const auto& report : velkdev::windowReports())
        for (const auto& flag : report.flags)
            if (options.has(flag) && report.alone) return report.alone(options);
    velkdev::WindowState plain;
    plain.name = "library";
    // Pointing at plain also serves as the mark that no --state was given; the tests below compare
    // addresses, not names.
    const velkdev::WindowState* state = &plain;
    if (const auto name = options.value("--state")) {
        state = velkdev::findWindowState(*name);
        if (!state) throw std::runtime_error("No state is named " + *name + ".");
    }
    // 0 stands for no size given; parseSize() never returns it.
    int width = 0, height = 0;
    if (const auto size = options.value("--size")) std::tie(width, height) = parseSize(*size);
    // Looked up before the window is opened, so that a misspelt report name fails at once.
    const auto reports = chosenReports(options);
    // A state brings its own small library unless one is given.
    const bool given = options.has("--library");
    if (!given && state == &plain) throw std::runtime_error("Give --library DATA_DIR or --state NAME.");
    const std::filesystem::path folder =
        given ? options.libraryFile().parent_path() : velkdev::freshFolder(state->name);
    // The application's default size is used only for a plain library. A named state without
    // --size passes on 0.
    if (given && state == &plain && width == 0) {
        width = velk::StudioApp::defaultWidth;
        height = velk::StudioApp::defaultHeight;
    }

    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Static because QApplication refers to argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "velkdev";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);

    // The third argument is true only when no library was given, the case where the folder is a
    // fresh one. staged is declared after application, so the window is destroyed before
    // QApplication.
    const auto staged = velkdev::stageWindow(*state, folder, !given, width, height);
    velk::StudioApp& app = *staged->app;
    const auto& messages = velk::area<velk::MessagesCoordinator>(app.model());
    const auto& library = velk::area<velk::LibraryDataCoordinator>(app.model());
    // An error message alone does not stop the command, since alert-error-details shows one on
    // purpose. Only together with a failed library phase does it mean that there is nothing to
    // read.
    if (const auto problem = messages.errorMessage(); problem && library.libraryPhase().isFailed())
        throw std::runtime_error("The library could not be opened: " + *problem);

    // One look, with this object in it, is passed to every act and add below, so what a report
    // keeps while acting is still there when it reads.
    Json kept = Json::object();
    velkdev::WindowLook look{app, app.mainWindow(), options, kept};
    std::vector<const velkdev::WindowReport*> acting;
    // Taken from all the reports, not only those chosen with --report, so an option takes effect
    // even when its own report is not printed.
    for (const auto& report : velkdev::windowReports())
        if (report.act) acting.push_back(&report);
    // A stable sort keeps reports with the same actOrder in the order they registered.
    std::stable_sort(acting.begin(), acting.end(), [](const auto* a, const auto* b) { return a->actOrder < b->actOrder; });
    for (const auto* report : acting) report->act(look);

    // Saved after the actions, so that the picture shows the filters, selection and typing they
    // applied, and before the reports read the window.
    if (const auto png = options.value("--png")) {
        if (!velkdev::windowPicture(look.window).save(QString::fromStdString(*png), "PNG"))
            throw std::runtime_error("Could not write " + *png);
    }
    Json shown = Json::object();
    // Each report writes its own keys into the one shared object.
    for (const auto* report : reports) report->add(look, shown);
    return shown;
}

VELKDEV_COMMAND("window",
                "[--library DATA_DIR] [--size WxH] [--state NAME] [--png FILE] [--report NAME,...] [OPTIONS]",
                "open the main window offscreen on a library or a named state's small fixture library and, once its "
                "list is shown and the reports' options are applied, print what the reports read of it (velkdev help "
                "window lists them and their options) and save a picture of it with what it presents drawn over it",
                [](const velkdev::Args& args) { return velkdev::single([&] { return showWindow(args); }); },
                velkdev::windowHelp);

}  // namespace
