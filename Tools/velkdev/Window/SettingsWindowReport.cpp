// The settings window for people to look at (its General, Sidebar and
// Privacy tabs) and `velkdev window --settings [TAB]`: the window opened
// offscreen on a tab, and what that tab shows.
#include <nlohmann/json.hpp>

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>

#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Models/ModelViewsReport.hpp"
#include "Options.hpp"
#include "Species/SpeciesSettingsReport.hpp"
#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/Settings/SettingsValues.hpp"
#include "VelkStudio/Coordination/Settings/SettingsCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Views/Settings/GeneralSettingsView.hpp"
#include "VelkStudio/Views/Settings/PrivacySettingsView.hpp"
#include "VelkStudio/Views/Settings/SettingsWindow.hpp"
#include "VelkStudio/Views/Settings/SidebarSettingsView.hpp"

namespace velkdev {
// The Advanced tab's sections (AdvancedSettingsStates.cpp).
Json advancedSettingsContent(QWidget* page);
}  // namespace velkdev

namespace {

using velkdev::Json;
using velk::SettingsTab;

// Stores the tab before showing the window, because the settings window opens on the stored tab.
// It then settles, so that the caller gets a window whose layout is done, ready to be pictured.
QWidget* shownSettings(velkdev::WindowStage& stage, SettingsTab tab) {
    stage.area<velk::SettingsCoordinator>().storeTab(tab);
    stage.app.showSettings();
    velkdev::settleQuiet(stage);
    return stage.app.settingsWindow();
}

VELKDEV_WINDOW_STATE("settings-general", [](velkdev::WindowState& state) {
    state.window = "settings";
    // Nothing to prepare: the work is done in pictured, which opens the settings window and
    // returns it as the widget to picture.
    state.setup = [](velkdev::WindowStage&) {};
    state.pictured = [](velkdev::WindowStage& stage) { return shownSettings(stage, SettingsTab::general); };
});

VELKDEV_WINDOW_STATE("settings-sidebar-moods-up-drives-hidden", [](velkdev::WindowState& state) {
    state.window = "settings";
    state.setup = [](velkdev::WindowStage& stage) {
        auto& sidebar = stage.area<velk::SidebarCoordinator>();
        // Moves the entry at index 3 to index 2, one place up. The change is made on the layout
        // state itself, not by pressing the tab's buttons.
        sidebar.state().modifyLayout([](velk::SidebarLayout& layout) { layout.move({3}, 2); });
        sidebar.setSidebar(velk::SidebarSection::usbDrives, true);
    };
    state.pictured = [](velkdev::WindowStage& stage) { return shownSettings(stage, SettingsTab::sidebar); };
});

VELKDEV_WINDOW_STATE("settings-privacy", [](velkdev::WindowState& state) {
    state.window = "settings";
    state.setup = [](velkdev::WindowStage&) {};
    state.pictured = [](velkdev::WindowStage& stage) { return shownSettings(stage, SettingsTab::privacy); };
});

VELKDEV_WINDOW_STATE("settings-privacy-bottom", [](velkdev::WindowState& state) {
    state.window = "settings";
    state.setup = [](velkdev::WindowStage&) {};
    state.pictured = [](velkdev::WindowStage& stage) {
        QWidget* window = shownSettings(stage, SettingsTab::privacy);
        velk::SettingsWindow& settings = stage.app.settings();
        // of() gives null when the current page is not the privacy view; the window is then
        // returned without scrolling.
        if (auto* privacy = velk::PrivacySettingsView::of(settings.tabs()->currentWidget())) {
            // With margins of 0 the area scrolls just far enough to bring the widget into view.
            // The second settle lets the scrolled page be laid out and painted before it is
            // pictured.
            privacy->scrollArea()->ensureWidgetVisible(privacy->yourData(), 0, 0);
            velkdev::settleQuiet(stage);
        }
        return window;
    };
});

std::string text(const QString& value) { return value.toStdString(); }

// Reads the rows in the order shown, asking for position 0, 1, 2 and so on until row() returns
// null. reset is written only when the page is the sidebar view, so the caller must give it a
// starting value.
Json sidebarContent(QWidget* page, bool& reset) {
    Json rows = Json::array();
    auto* view = velk::SidebarSettingsView::of(page);
    if (!view) return rows;
    for (int position = 0; QWidget* row = view->row(position); ++position) {
        const auto checks = row->findChildren<QCheckBox*>();
        const auto labels = row->findChildren<QLabel*>();
        const auto buttons = row->findChildren<QToolButton*>();
        // The code below takes the first check box, the first label and buttons 0 and 1, so a row
        // without them is passed over. An index in the result can therefore be lower than the
        // row's position.
        if (checks.isEmpty() || labels.isEmpty() || buttons.size() < 2) continue;
        const QLabel* note = labels.front();
        rows.push_back(Json{{"title", text(checks.front()->text())},
                            {"checked", checks.front()->isChecked()},
                            {"note", note->isVisibleTo(row) ? Json(text(note->text())) : Json(nullptr)},
                            {"up", buttons[0]->isEnabled()},
                            {"down", buttons[1]->isEnabled()}});
    }
    reset = view->resetButton()->isEnabled();
    return rows;
}

// Turns each group box with a form layout into a section, in child order. A page that is not the
// privacy view gives an empty array.
Json privacyContent(QWidget* page) {
    Json sections = Json::array();
    auto* view = velk::PrivacySettingsView::of(page);
    if (!view) return sections;
    // Only direct children count as sections, so a group box nested in another is not listed by
    // itself.
    for (auto* box : view->scrollArea()->widget()->findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly)) {
        auto* form = qobject_cast<QFormLayout*>(box->layout());
        if (!form) continue;  // the closing section holds no detail rows
        // This search goes to any depth inside the box. The first check box found is the section's
        // toggle, and a section with none reports null.
        const auto toggles = box->findChildren<QCheckBox*>();
        Json rows = Json::array();
        for (int index = 0; index < form->rowCount(); ++index) {
            // itemAt() returns null for an empty cell, and widget() returns null for an item that
            // is a layout or spacer. A row is reported only when both cells hold a QLabel, so a
            // row with a check box in it is left out.
            auto* label = form->itemAt(index, QFormLayout::LabelRole);
            auto* value = form->itemAt(index, QFormLayout::FieldRole);
            auto* labelText = label ? qobject_cast<QLabel*>(label->widget()) : nullptr;
            auto* valueText = value ? qobject_cast<QLabel*>(value->widget()) : nullptr;
            if (labelText && valueText) rows.push_back(Json{{"label", text(labelText->text())}, {"value", text(valueText->text())}});
        }
        sections.push_back(Json{{"section", text(box->title())},
                                {"toggle", toggles.isEmpty() ? Json(nullptr) : Json(toggles.front()->isChecked())},
                                {"rows", rows}});
    }
    return sections;
}

// Reports two check boxes, the automatic checks first and then the beta versions; any other page
// gives an empty array.
Json generalContent(QWidget* page) {
    Json rows = Json::array();
    if (auto* view = velk::GeneralSettingsView::of(page)) {
        for (auto* box : {view->automaticChecks(), view->betaVersions()})
            rows.push_back(Json{{"title", text(box->text())}, {"checked", box->isChecked()}});
    }
    return rows;
}

// The tab a name asks for: a stored raw value, a title in any case, or the
// names of old ("species", "developer").
std::optional<SettingsTab> tabNamed(const std::string& name) {
    // The stored raw value is tried first, so it wins over a title that reads the same. After that
    // each title is lowered and compared with name as given; the words in tabWords() are already
    // lower case.
    if (const auto raw = velk::settingsTabFrom(name)) return raw;
    for (const SettingsTab tab : velk::allSettingsTabs) {
        std::string title(velk::title(tab));
        // tolower() is undefined for negative values other than EOF, and a plain char may be
        // negative, hence the cast through unsigned char.
        for (char& c : title) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (title == name) return tab;
    }
    if (name == "developer") return SettingsTab::advanced;
    return std::nullopt;
}

// The words accepted after --settings, used both to register the flags and to look for the chosen
// tab. A word added here must also be known to tabNamed(); otherwise it parses, but the stored tab
// is opened.
const std::vector<std::string>& tabWords() {
    static const std::vector<std::string> words = {"general", "sidebar", "devices", "birds",   "species",
                                                   "models",  "privacy", "advanced", "developer"};
    return words;
}

// The tab words are registered as bare flags next to --settings, which takes no value itself. So
// "--settings privacy" is parsed as two flags.
std::vector<std::string> settingsFlags() {
    std::vector<std::string> flags{"--settings"};
    flags.insert(flags.end(), tabWords().begin(), tabWords().end());
    return flags;
}

// Opens the settings window in an application of its own and reads the tab it is on. It runs
// instead of the main window's reports, so it builds the QApplication and the stage itself.
Json settingsReport(const velkdev::Options& options) {
    // Any of this report's flags leads here, including a tab word alone: "velkdev window privacy"
    // arrives without --settings and is refused.
    if (!options.has("--settings")) throw std::runtime_error("A tab name goes after --settings.");
    std::optional<SettingsTab> chosen;
    // The words are tried in the order of tabWords(), not of the command line. A second match is
    // an error once a tab has been chosen.
    for (const auto& word : tabWords())
        if (options.has(word)) {
            if (chosen) throw std::runtime_error("--settings takes one tab.");
            chosen = tabNamed(word);
        }
    // The platform is chosen when QApplication is constructed, so this has to be set before then.
    // The 1 replaces a value already in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // QApplication keeps a reference to argc and uses argv for as long as it lives, so both are
    // static and outlast it.
    static int argc = 1;
    static char name[] = "velkdev";
    static char* argv[] = {name, nullptr};
    QApplication application(argc, argv);
    velkdev::WindowState plain;
    plain.name = "settings";
    // The stage is told not to settle, as the settling that matters comes below, after the
    // settings window has been shown.
    plain.settles = false;
    // staged is declared after application, so it is destroyed first, and its widgets are gone
    // before QApplication is.
    const auto staged = velkdev::stageWindow(plain, velkdev::freshFolder(plain.name), true);
    velk::StudioApp& app = *staged->app;
    // Done before showSettings(), as in shownSettings(). With no tab word the stored tab is left
    // alone and opens.
    if (chosen) velk::area<velk::SettingsCoordinator>(app.model()).storeTab(*chosen);
    app.showSettings();
    velkdev::settleQuiet(app.model());

    velk::SettingsWindow& settings = app.settings();
    QWidget* window = settings.window();
    Json tabs = Json::array();
    for (const SettingsTab tab : velk::allSettingsTabs)
        tabs.push_back(Json{{"title", std::string(velk::title(tab))}, {"symbol", std::string(velk::symbol(tab))}});
    Json out{{"title", text(window->windowTitle())},
             {"width", window->width()},
             {"height", window->height()},
             {"tabs", tabs},
             {"selected", std::string(velk::rawValue(settings.selected()))}};
    QWidget* page = settings.tabs()->currentWidget();
    // Switches on the tab the window really has selected, not on the one asked for, so that
    // content always belongs to the reported "selected".
    switch (settings.selected()) {
        case SettingsTab::sidebar: {
            // Stays false if the page turns out not to be the sidebar view. Only this tab adds a
            // "reset" key.
            bool reset = false;
            out["content"] = sidebarContent(page, reset);
            out["reset"] = reset;
            break;
        }
        case SettingsTab::privacy: out["content"] = privacyContent(page); break;
        case SettingsTab::general: out["content"] = generalContent(page); break;
        case SettingsTab::species: out["content"] = velkdev::speciesSettingsContent(page); break;
        // Takes the whole object instead of returning content, so that it can put more keys beside
        // it, such as diskSpaceUsed.
        case SettingsTab::models: velkdev::addModelsTab(page, out); break;
        case SettingsTab::advanced: out["content"] = velkdev::advancedSettingsContent(page); break;
        // A tab without a reader here still has a content key, holding an empty array.
        default: out["content"] = Json::array(); break;
    }
    return Json{{"settings", out}};
}

// alone makes the window command return settingsReport()'s result before it opens a main window,
// and keeps this report out of the default list. add does nothing, so naming the report in
// --report adds no key.
VELKDEV_WINDOW_REPORT({.name = "settings",
                       .summary = "with --settings [TAB] alone: settings {title, width, height, tabs [{title, "
                                  "symbol}], selected, content}: the settings window opened on TAB (the stored one "
                                  "without), and its rows: Sidebar [{title, checked, note, up, down}] and reset, "
                                  "Privacy [{section, toggle, rows [{label, value}]}], General [{title, checked}], Models [{id, title, "
                                  "buttons, status}] with diskSpaceUsed, checkEnabled and failure",
                       .usage = "--settings [general|sidebar|devices|birds|models|privacy|advanced]",
                       .flags = settingsFlags(),
                       .alone = settingsReport,
                       .order = 995,
                       .add = [](velkdev::WindowLook&, Json&) {}});

}  // namespace
