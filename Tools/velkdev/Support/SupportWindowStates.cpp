// The support windows for people to look at (the credits, found or missing;
// the keyboard shortcuts) and `velkdev window --shortcuts`: the shortcut
// table as the window lists it.
#include <nlohmann/json.hpp>

#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkStudio/App/Shell.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Menus/KeyboardShortcuts.hpp"
#include "VelkStudio/Views/Support/AcknowledgementsView.hpp"

namespace {

using velkdev::Json;

// Shown; the state's settling lays it out before it is looked at.
QWidget* shownSupportWindow(QWidget* window) {
    window->show();
    return window;
}

VELKDEV_WINDOW_STATE("acknowledgements", [](velkdev::WindowState& state) {
    state.window = "acknowledgements";
    state.setup = [](velkdev::WindowStage&) {};
    state.pictured = [](velkdev::WindowStage& stage) { return shownSupportWindow(stage.app.acknowledgementsWindow()); };
});

VELKDEV_WINDOW_STATE("acknowledgements-missing", [](velkdev::WindowState& state) {
    state.window = "acknowledgements";
    state.setup = [](velkdev::WindowStage&) {};
    state.pictured = [](velkdev::WindowStage& stage) {
        // The same window as a copy without its credits file would make it;
        // the real window owns it, so it goes when the program's windows go.
        auto* missing = new QWidget(stage.app.acknowledgementsWindow(), Qt::Window);
        missing->setWindowTitle(QStringLiteral("Acknowledgements"));
        missing->resize(stage.app.acknowledgementsWindow()->size());
        auto* layout = new QVBoxLayout(missing);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(velk::AcknowledgementsView::make(velk::CreditsDocument::text(std::nullopt)));
        return shownSupportWindow(missing);
    };
});

VELKDEV_WINDOW_STATE("shortcuts", [](velkdev::WindowState& state) {
    state.window = "shortcuts";
    state.setup = [](velkdev::WindowStage&) {};
    state.pictured = [](velkdev::WindowStage& stage) { return shownSupportWindow(stage.app.shortcutsWindow()); };
});

Json shortcutsReport(const velkdev::Options&) {
    Json groups = Json::array();
    for (const auto& group : velk::KeyboardShortcuts::groups()) {
        Json rows = Json::array();
        for (const auto& shortcut : group.shortcuts) rows.push_back(Json{{"keys", shortcut.keys}, {"action", shortcut.action}});
        groups.push_back(Json{{"group", group.title}, {"note", group.note ? Json(*group.note) : Json(nullptr)}, {"rows", rows}});
    }
    return Json{{"shortcuts", groups}};
}

VELKDEV_WINDOW_REPORT({.name = "shortcuts",
                       .summary = "with --shortcuts alone: shortcuts [{group, note, rows [{keys, action}]}], the "
                                  "Keyboard Shortcuts window's table",
                       .usage = "--shortcuts",
                       .flags = {"--shortcuts"},
                       .alone = shortcutsReport,
                       .order = 990,
                       .add = [](velkdev::WindowLook& look, Json& out) { out.update(shortcutsReport(look.options)); }});

}  // namespace
