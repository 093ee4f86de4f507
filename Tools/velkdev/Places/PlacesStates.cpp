// The Places mode and the place editor and picker for people to look at,
// and `velkdev window`'s "places" report while Places shows. Tiles and
// place search are off in every state: nothing leaves the machine.
#include <nlohmann/json.hpp>

#include <QVBoxLayout>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

#include "WindowReports.hpp"
#include "WindowStates.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Features/Places/MapAddresses.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Composition/Window/MainWindowValues.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/Places/LocationMapEditor.hpp"
#include "VelkStudio/Views/Places/LocationPicker.hpp"
#include "VelkStudio/Views/Places/PlaceMapView.hpp"
#include "VelkStudio/Views/Places/PlacesPanel.hpp"

namespace {

using velkdev::Json;
using velkdev::WindowStage;
using velkdev::WindowState;

// Each state that shows Places or opens a picker or editor calls this first, so those views are
// built with both addresses already cleared.
void placeServicesOff(velk::AppModel& model) {
    velk::area<velk::Preferences>(model).set(std::string(velk::MapAddresses::tileAddressKey), std::string());
    velk::area<velk::Preferences>(model).set(std::string(velk::MapAddresses::searchAddressKey), std::string());
}

// Gives the fixture's recordings places: two near each other, one apart,
// the rest far away; each becomes a field recording.
void placeRecordings(WindowStage& stage) {
    // Latitude and longitude in degrees. The first two differ by only 0.0004 and 0.0008, close
    // enough to be drawn as one pin, while the others are whole degrees apart.
    const double places[][2] = {{48.8566, 2.3522}, {48.8570, 2.3530}, {51.5072, -0.1276}, {40.4168, -3.7038},
                                {52.52, 13.405}, {41.9028, 12.4964}};
    auto& store = *stage.area<velk::AppServices>().store;
    // Stops at the shorter of the two lists: with six samples each gets a place, with more the
    // rest stay without one, and with fewer the last places go unused.
    for (std::size_t i = 0; i < stage.sampleIDs.size() && i < std::size(places); ++i) {
        // The duration goes through the coordinator, while the location below is written straight
        // to the store.
        stage.area<velk::LibraryDataCoordinator>().mutate(stage.sampleIDs[i],
                                                          [](velk::SampleRecord& record) { record.duration = 900; });
        store.places().setLocation(velk::GeoPoint::make(places[i][0], places[i][1]), {stage.sampleIDs[i]});
    }
    // The locations were written past the coordinator, so it has to be told to read them again;
    // otherwise it could go on showing those it had loaded before.
    stage.area<velk::PlacesCoordinator>().reloadLocations();
}

void showPlaces(WindowStage& stage) { stage.area<velk::LibraryState>().setViewMode(velk::ViewMode::places); }

// The six samples get no places, so Places opens on its empty state although the library is not
// empty.
VELKDEV_WINDOW_STATE("places-empty", [](WindowState& state) {
    state.samples = 6;
    state.setup = [](WindowStage& stage) {
        placeServicesOff(stage.model);
        showPlaces(stage);
    };
});

// The empty state beside the floating inspector: its message keeps to the
// room the card leaves.
VELKDEV_WINDOW_STATE("places-empty-floating", [](WindowState& state) {
    state.samples = 6;
    state.width = 1200;
    state.height = 800;
    state.setup = [](WindowStage& stage) {
        placeServicesOff(stage.model);
        auto& window = stage.area<velk::WindowCoordinator>();
        // Starts from the window's current layout and sets only the inspector's showing, whatever
        // the layout held before.
        window.setInspectorLayout(velk::InspectorPlacement::settingShowInspector(window.inspectorLayout(), true));
        showPlaces(stage);
    };
});

// Shared by the two states registered below, which therefore show the same scene under two names.
// The recordings get their places before the view is switched.
void pinsState(WindowState& state) {
    state.samples = 6;
    state.setup = [](WindowStage& stage) {
        placeServicesOff(stage.model);
        placeRecordings(stage);
        showPlaces(stage);
    };
}
VELKDEV_WINDOW_STATE("places-pins", pinsState);
VELKDEV_WINDOW_STATE("places-tiles-off", pinsState);

VELKDEV_WINDOW_STATE("places-pin-selected", [](WindowState& state) {
    state.samples = 6;
    state.setup = [](WindowStage& stage) {
        placeServicesOff(stage.model);
        placeRecordings(stage);
        showPlaces(stage);
        // The pins are read just after this, so the work started by the steps above has to settle
        // first; read sooner, the list could still lack them.
        velkdev::settleQuiet(stage);
        const auto& pins = stage.area<velk::LibraryDataCoordinator>().placesView().placePins;
        // Selects a pin only when it stands for more than one recording. In this fixture that is
        // the pair placed close together; if no pin is shared, nothing is selected.
        for (const auto& pin : pins)
            if (pin.count() > 1) stage.area<velk::PlacesCoordinator>().selectPlace(pin.ids);
    };
});

// The picker as the inspector opens it, hung from the main window.
QWidget* openPicker(WindowStage& stage, const std::optional<velk::GeoPoint>& initial) {
    placeServicesOff(stage.model);
    auto* picker = new velk::LocationPicker(velk::area<velk::Preferences>(stage.model), velk::area<velk::MainQueue>(stage.model), stage.window);
    // Opened from near the window's foot, as from the inspector's place row
    // of a long field recording: it has to open upwards to stay in the window.
    QWidget* anchor = stage.window->findChild<QWidget*>(QStringLiteral("statusBar"));
    // The callback does nothing, so a place chosen in the picker is not stored.
    picker->open(anchor ? anchor : stage.window, initial, [](const std::optional<velk::GeoPoint>&) {});
    // With no initial place, one is put on the map after opening, as if somebody had just picked
    // it. The coordinates are within the valid range, so the optional that is dereferenced here
    // holds a point.
    if (!initial) picker->editor()->placeAt(*velk::GeoPoint::make(46.2, 6.15));
    // Settles before the popover is handed back, so that it is pictured in its final layout.
    velkdev::settleQuiet(stage);
    return picker->popover();
}

// The setup is empty because the work happens in pictured, which returns the popover as the widget
// to picture in place of the main window.
VELKDEV_WINDOW_STATE("place-picker-new", [](WindowState& state) {
    state.setup = [](WindowStage&) {};
    state.pictured = [](WindowStage& stage) { return openPicker(stage, std::nullopt); };
});

// Opens with a place already given, so the branch in openPicker that puts down a new one is not
// taken.
VELKDEV_WINDOW_STATE("place-picker-found", [](WindowState& state) {
    state.setup = [](WindowStage&) {};
    state.pictured = [](WindowStage& stage) { return openPicker(stage, velk::GeoPoint::make(48.8566, 2.3522)); };
});

VELKDEV_WINDOW_STATE("place-editor-search-off", [](WindowState& state) {
    state.setup = [](WindowStage&) {};
    state.pictured = [](WindowStage& stage) -> QWidget* {
        placeServicesOff(stage.model);
        // Qt::Window makes this a window of its own, while the parent still owns it and deletes it
        // with the main window.
        auto* window = new QWidget(stage.window, Qt::Window);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(14, 14, 14, 14);
        // Adding the editor to the layout hands it to the new window, which then owns it.
        layout->addWidget(velk::LocationMapEditor::fromSettings(velk::area<velk::Preferences>(stage.model), velk::area<velk::MainQueue>(stage.model),
                                                                 QStringLiteral("Library's place"),
                                                                 velk::GeoPoint::make(59.3293, 18.0686), 220));
        window->resize(488, 320);
        window->show();
        velkdev::settleQuiet(stage);
        return window;
    };
});

// Takes one snapshot of what the panel shows and builds the whole report from it, so pins, summary
// and region belong to the same moment.
Json placesReport(velk::PlacesPanel& panel) {
    const velk::PlacesPanel::Shown shown = panel.shown();
    Json pins = Json::array();
    for (const auto& pin : shown.pins)
        pins.push_back(Json{{"count", pin.count}, {"selected", pin.selected}, {"diameter", pin.diameter}});
    // Stays null while the panel has no region, which keeps the key in the report.
    Json region = nullptr;
    if (shown.region)
        region = Json{{"latitude", shown.region->latitude},
                      {"longitude", shown.region->longitude},
                      {"latitudeSpan", shown.region->latitudeSpan},
                      {"longitudeSpan", shown.region->longitudeSpan}};
    // The other keys are written for the empty state too, so a reader need not test for them.
    return Json{{"shown", shown.empty ? "empty" : "map"},
                {"pins", pins},
                {"summary", shown.summary},
                {"showAll", shown.showAll},
                {"region", region}};
}

VELKDEV_WINDOW_REPORT({.name = "places",
                       .summary = "while Places shows: places {shown (map or empty), pins [{count, selected, "
                                  "diameter}], summary, showAll, region {latitude, longitude, latitudeSpan, "
                                  "longitudeSpan}}",
                       .order = 85,
                       .add = [](velkdev::WindowLook& look, Json& out) {
                           // Several widgets may carry the same object name, so each is tested:
                           // those that are not a panel or are hidden are passed over. With no
                           // visible panel the report has no "places" key, and with several the
                           // last one found is kept.
                           for (QWidget* named : look.window->findChildren<QWidget*>(QStringLiteral("places")))
                               if (auto* panel = velk::PlacesPanel::of(named); panel && panel->isVisible())
                                   out["places"] = placesReport(*panel);
                       }});

}  // namespace
