// The settings window's Species tab for people to look at (a stored place,
// none, and the problem the current-location lookup meets on this desktop),
// and what the tab shows in `velkdev window --settings species`.
#include <nlohmann/json.hpp>

#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include <string>

#include "SpeciesSettingsReport.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Places/MapAddresses.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Settings/SettingsCoordinator.hpp"
#include "VelkStudio/Views/Settings/SettingsWindow.hpp"
#include "VelkStudio/Views/Settings/SpeciesSettingsView.hpp"

namespace velkdev {

nlohmann::ordered_json speciesSettingsContent(QWidget* page) {
    auto* view = velk::SpeciesSettingsView::of(page);
    if (!view) return nlohmann::ordered_json::object();
    const velk::SpeciesSettingsView::Shown shown = view->shown();
    using Json = nlohmann::ordered_json;
    // A model this build cannot obtain has no Download: the tab says so instead.
    const char* model = shown.modelInstalled ? "installed" : shown.notOffered ? "not offered" : "download";
    return Json{{"model", model},
                {"notOffered", shown.notOffered ? Json(*shown.notOffered) : Json(nullptr)},
                {"place", shown.place ? Json(*shown.place) : Json(nullptr)},
                {"finding", shown.finding},
                {"problem", shown.problem ? Json(*shown.problem) : Json(nullptr)},
                {"caption", shown.caption}};
}

}  // namespace velkdev

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

QWidget* shownSpeciesTab(WindowStage& stage) {
    stage.area<velk::SettingsCoordinator>().storeTab(velk::SettingsTab::species);
    stage.app.showSettings();
    velkdev::settleQuiet(stage);
    return stage.app.settingsWindow();
}

velk::SpeciesSettingsView* speciesTab(WindowStage& stage) {
    return velk::SpeciesSettingsView::of(stage.app.settings().tabs()->currentWidget());
}

// Pictures stay on this machine: the map draws no tiles.
void speciesMapOffline(velk::AppModelOptions& parts) {
    auto preferences = std::make_shared<velk::InMemoryPreferences>();
    preferences->set(std::string(velk::MapAddresses::tileAddressKey), std::string());
    preferences->set(std::string(velk::MapAddresses::searchAddressKey), std::string());
    parts.preferences = preferences;
}

VELKDEV_WINDOW_STATE("settings-species-place-set", [](WindowState& state) {
    state.window = "settings";
    state.parts = speciesMapOffline;
    state.setup = [](WindowStage& stage) {
        if (velk::LibraryStore* store = stage.area<velk::AppServices>().store.get())
            store->places().setDefaultLocation(velk::GeoPoint::make(52.52, 13.405));
    };
    state.pictured = shownSpeciesTab;
});

VELKDEV_WINDOW_STATE("settings-species-no-place", [](WindowState& state) {
    state.window = "settings";
    state.parts = speciesMapOffline;
    state.setup = [](WindowStage&) {};
    state.pictured = shownSpeciesTab;
});

// "Use My Location" pressed: this desktop has no location service to ask.
VELKDEV_WINDOW_STATE("settings-species-problem", [](WindowState& state) {
    state.window = "settings";
    state.parts = speciesMapOffline;
    state.setup = [](WindowStage&) {};
    state.pictured = [](WindowStage& stage) {
        QWidget* window = shownSpeciesTab(stage);
        if (auto* view = speciesTab(stage)) {
            view->useMyLocation()->click();
            velkdev::settleQuiet(stage);
        }
        return window;
    };
});

}  // namespace
