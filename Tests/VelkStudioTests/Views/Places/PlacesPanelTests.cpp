// The places panel over a small library on the offscreen platform: the
// empty state, pins with their counts and the place filter they set, Show
// All, and the fit; then the place editor's search and clicks, and the
// picker's buttons. Tiles and search are off: nothing leaves the machine.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "VelkCore/Features/Places/MapAddresses.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/Places/LocationMapEditor.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/Places/LocationPicker.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/Places/PlaceMapView.hpp"
#include "VelkStudio/Views/Places/PlacesPanel.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"

namespace velk {
namespace {

// No tile or search requests leave the tests.
void servicesOff(Preferences& preferences) {
    // Both keys are written before a panel is built or a picker is opened, so neither view starts
    // out with an address to ask.
    preferences.set(std::string(MapAddresses::tileAddressKey), std::string());
    preferences.set(std::string(MapAddresses::searchAddressKey), std::string());
}

// The tests follow one path: place() writes a location to the store, reload() has the places read
// again, and panel() builds a view over the result. The library is declared before the
// environment, so the environment is destroyed first, while the model it was made from still
// exists.
struct PanelFixture : testing::Test {
    PanelFixture() {
        test::offscreenApplication();
        library.addFiles({"Alps.wav", "Coast.wav", "Forest.wav", "Kick.wav"});
        library.open();
        servicesOff(area<Preferences>(model()));
        // Three of the four files get a duration of 900. Kick.wav keeps what it was added with,
        // and no test here gives it a place.
        for (const char* name : {"Alps", "Coast", "Forest"})
            area<LibraryDataCoordinator>(model()).mutate(library.idOf(name), [](SampleRecord& r) { r.duration = 900; });
        library.settle();
        environment = std::make_unique<AppEnvironment>(test::environmentOf(model()));
    }
    AppModel& model() { return *library.model; }
    // Writes straight to the store, past the coordinator, which is why the tests call reload()
    // afterwards.
    void place(const char* name, double latitude, double longitude) {
        area<AppServices>(model()).store->places().setLocation(GeoPoint::make(latitude, longitude), {library.idOf(name)});
    }
    void reload() {
        area<PlacesCoordinator>(model()).reloadLocations();
        library.settle();
    }
    // The size is set before show(), because the map is fitted on its first show and the fit
    // should see the final 800 by 600. The panel has no parent widget, so the returned pointer is
    // its only owner.
    std::unique_ptr<PlacesPanel> panel() {
        auto made = std::make_unique<PlacesPanel>(*environment, library.queue, nullptr);
        made->resize(800, 600);
        made->show();
        return made;
    }

    test::ModelLibrary library;
    std::unique_ptr<AppEnvironment> environment;
};

TEST_F(PanelFixture, NoPlaceShowsOnlyTheEmptyState) {
    // The panel is a temporary that dies at the end of this statement; auto takes a copy of the
    // state, which outlives it.
    const auto shown = panel()->shown();
    EXPECT_TRUE(shown.empty);
    EXPECT_TRUE(shown.pins.empty());
}

TEST_F(PanelFixture, PinsCountRecordingsAndSetThePlaceFilter) {
    place("Alps", 46.5, 8.0);
    place("Coast", 43.3, 5.4);
    // Forest lies 0.0001 degrees from Coast on both axes, roughly ten metres, so the two share a
    // pin: three recordings, two places.
    place("Forest", 43.3001, 5.4001);
    reload();
    auto view = panel();
    PlacesPanel::Shown shown = view->shown();
    ASSERT_FALSE(shown.empty);
    ASSERT_EQ(shown.pins.size(), 2u);
    EXPECT_EQ(shown.summary, "3 recordings in 2 places");
    EXPECT_FALSE(shown.showAll);
    ASSERT_TRUE(shown.region.has_value()) << "fitted on first show";
    // The middle is (46.5 + 43.3) / 2 = 44.9. The tolerance lets the shared pin sit at Coast, at
    // Forest or between them, yet rules out the midpoint on a Mercator projection, which would be
    // about 0.02 degrees further north.
    EXPECT_NEAR(shown.region->latitude, (46.5 + 43.3) / 2, 1e-3);

    // The pin of two: its tooltip, then a click narrows the list to it.
    const auto& buttons = view->map()->pinButtons();
    ASSERT_EQ(buttons.size(), 2u);
    QToolButton* pair = nullptr;
    // The pin is found by its tooltip, so the test does not depend on the order of the buttons.
    for (QToolButton* button : buttons)
        if (button->toolTip() == "2 recordings") pair = button;
    ASSERT_NE(pair, nullptr);
    // Kept apart because shown is assigned again after the click.
    const auto fitted = shown.region;
    pair->click();
    library.settle();
    view->renderNow();
    shown = view->shown();
    EXPECT_TRUE(shown.showAll);
    // isVisibleTo() asks whether the button would show along with the panel, so the answer does
    // not depend on the panel's own window being on screen.
    EXPECT_TRUE(view->showAllButton()->isVisibleTo(view.get()));
    ASSERT_TRUE(environment->libraryState.inputs().selectedPlaceIDs.has_value());
    // The filter names recordings, not pins: one chosen pin puts the ids of both Coast and Forest
    // in it, while only one pin below counts as selected.
    EXPECT_EQ(environment->libraryState.inputs().selectedPlaceIDs->size(), 2u);
    EXPECT_EQ(shown.region, fitted) << "choosing a pin leaves the map where it is";
    std::size_t selected = 0;
    for (const auto& pin : shown.pins) selected += pin.selected ? 1 : 0;
    EXPECT_EQ(selected, 1u);

    // Show All clears the filter in place; the chosen pin turns red again.
    view->showAllButton()->click();
    library.settle();
    view->renderNow();
    shown = view->shown();
    // A cleared filter is an absent value, not an empty set of ids.
    EXPECT_FALSE(environment->libraryState.inputs().selectedPlaceIDs.has_value());
    EXPECT_FALSE(shown.showAll);
    for (const auto& pin : shown.pins) EXPECT_FALSE(pin.selected);
}

TEST_F(PanelFixture, ClickingTheChosenPinClearsTheFilter) {
    place("Alps", 46.5, 8.0);
    reload();
    auto view = panel();
    ASSERT_EQ(view->map()->pinButtons().size(), 1u);
    // 16 is the diameter of a pin that stands for a single recording.
    EXPECT_DOUBLE_EQ(view->shown().pins.at(0).diameter, 16);
    view->map()->pinButtons()[0]->click();
    library.settle();
    EXPECT_TRUE(environment->libraryState.inputs().selectedPlaceIDs.has_value());
    // The panel is rendered between the clicks so that the pin knows it is chosen, and the button
    // is fetched from the map again instead of being held across the render.
    view->renderNow();
    view->map()->pinButtons()[0]->click();
    library.settle();
    EXPECT_FALSE(environment->libraryState.inputs().selectedPlaceIDs.has_value());
}

TEST_F(PanelFixture, APlaceGivenLaterRefitsTheMap) {
    place("Alps", 46.5, 8.0);
    reload();
    auto view = panel();
    const auto first = view->shown().region;
    // This Coast is in the southern hemisphere, far from the Alps, so a region that holds both
    // cannot equal the first one.
    place("Coast", -33.9, 151.2);
    reload();
    view->renderNow();
    // Checked first, because an absent region would also differ from the earlier one and let the
    // next line pass.
    ASSERT_TRUE(view->shown().region.has_value());
    EXPECT_NE(view->shown().region, first);
    EXPECT_EQ(view->shown().summary, "2 recordings in 2 places");
}

// ---- The editor and the picker ---------------------------------------------

// A search that keeps its deliveries for the test to answer in any order.
struct HeldSearches {
    // Entries stay in the order the searches were made, so an index picks which search to answer,
    // and when.
    std::vector<std::pair<std::string, LocationMapEditor::Delivery>> asked;
    // The returned function captures this object, which must therefore outlive any editor that
    // holds it. In the fixture it is a member, while the editors are locals of the tests.
    LocationMapEditor::Search search() {
        return [this](const std::string& query, LocationMapEditor::Delivery done) {
            asked.emplace_back(query, std::move(done));
        };
    }
};

struct EditorFixture : testing::Test {
    EditorFixture() { test::offscreenApplication(); }
    std::unique_ptr<LocationMapEditor> editor(const std::optional<GeoPoint>& point, bool searchOn = true) {
        auto* map = new PlaceMapView(nullptr, QString());
        // With searchOn false the editor gets a default-constructed Search, which is how it learns
        // that there is nothing to search with.
        auto made = std::make_unique<LocationMapEditor>(map, searchOn ? held.search() : LocationMapEditor::Search(),
                                                        QStringLiteral("Recorded here"), point);
        made->resize(460, 360);
        made->show();
        // Attached once the editor exists, so changes records what happens afterwards and not the
        // starting point.
        made->onPointChanged = [this](const std::optional<GeoPoint>& p) { changes.push_back(p); };
        return made;
    }
    HeldSearches held;
    std::vector<std::optional<GeoPoint>> changes;
};

TEST_F(EditorFixture, SearchNeedsTextAndOnlyTheLatestAnswerCounts) {
    auto view = editor(std::nullopt);
    // Blanks count as no text: the button stays off, and Return, which does not go through the
    // button, must not ask either.
    view->searchField()->setText("   ");
    EXPECT_FALSE(view->searchButton()->isEnabled());
    QTest::keyClick(view->searchField(), Qt::Key_Return);
    EXPECT_TRUE(held.asked.empty());

    view->searchField()->setText(" Atlantis ");
    view->search();
    ASSERT_EQ(held.asked.size(), 1u);
    // The blanks around the typed word are trimmed before the query is handed on.
    EXPECT_EQ(held.asked[0].first, "Atlantis");
    EXPECT_EQ(view->noteText(), QString::fromStdString(PlaceSearch::searchingNote()));
    held.asked[0].second(PlaceSearch::outcome("Atlantis", {}));
    EXPECT_EQ(view->noteText(), QStringLiteral("Nothing found for \u201CAtlantis\u201D."));
    EXPECT_FALSE(view->point().has_value());

    // Two searches answered in reverse: the later one's place stays.
    view->searchField()->setText("Paris");
    view->search();
    view->searchField()->setText("Lyon");
    view->search();
    // The searches now stand as 0 for Atlantis, 1 for Paris and 2 for Lyon; the last two are still
    // unanswered.
    ASSERT_EQ(held.asked.size(), 3u);
    held.asked[2].second(PlaceSearch::outcome("Lyon", {{std::nullopt, 45.76, 4.83}}));
    held.asked[1].second(PlaceSearch::outcome("Paris", {{"Paris", 48.85, 2.35}}));
    EXPECT_EQ(view->point(), GeoPoint::make(45.76, 4.83));
    EXPECT_TRUE(view->noteText().isEmpty()) << "an unnamed place leaves no note";
    // One entry proves that neither the empty Atlantis answer nor the late Paris one was reported
    // as a change.
    EXPECT_EQ(changes, (std::vector<std::optional<GeoPoint>>{GeoPoint::make(45.76, 4.83)}));
}

TEST_F(EditorFixture, ClicksPlaceWithoutRecentringAndOwnersRecentre) {
    auto view = editor(GeoPoint::make(10, 10));
    const MapCamera before = view->map()->camera();
    ASSERT_TRUE(view->map()->onClick);
    // The map's callback is called directly, which spares the test from working out which pixel
    // stands for 12, 12.
    view->map()->onClick(GeoPoint::make(12, 12));
    EXPECT_EQ(view->point(), GeoPoint::make(12, 12));
    EXPECT_EQ(view->map()->camera(), before) << "the map stays where the user looks";

    // A change from the owner recentres.
    view->setPoint(GeoPoint::make(-33.9, 151.2));
    EXPECT_NE(view->map()->camera(), before);
}

TEST_F(EditorFixture, SearchOffSaysToClickTheMap) {
    auto view = editor(std::nullopt, false);
    EXPECT_FALSE(view->searchField()->isEnabled());
    EXPECT_FALSE(view->searchButton()->isEnabled());
    EXPECT_EQ(view->noteText().toStdString(), PlaceEditorNote::searchOff);
    // placeAt() needs no search function, so a point can still be set while the field and button
    // are disabled.
    view->placeAt(*GeoPoint::make(1, 2));
    EXPECT_EQ(view->point(), GeoPoint::make(1, 2)) << "clicking still places without tiles or search";
}

// The constructor body runs after the members are built, so the preferences are written when the
// picker already exists but before any test opens it.
struct PickerFixture : testing::Test {
    PickerFixture() {
        servicesOff(preferences);
        anchor.resize(100, 30);
        anchor.show();
    }
    // Each callback adds one entry to chosen: a point for Use, an empty optional for Clear. Cancel
    // adds none.
    void open(const std::optional<GeoPoint>& initial) {
        picker.open(&anchor, initial, [this](const std::optional<GeoPoint>& p) { chosen.push_back(p); });
    }
    // Declared first because members are initialised in order and a QWidget such as the anchor
    // needs the application to exist. The picker follows the preferences, queue and anchor it is
    // given, so it is destroyed before them.
    QApplication& application = test::offscreenApplication();
    InMemoryPreferences preferences;
    ManualMainQueue queue;
    QWidget anchor;
    LocationPicker picker{preferences, queue, &anchor};
    std::vector<std::optional<GeoPoint>> chosen;
};

TEST_F(PickerFixture, NewPlaceNeedsAClickFirst) {
    open(std::nullopt);
    // There is nothing to clear when the picker opens without a place.
    EXPECT_FALSE(picker.clearButton()->isVisibleTo(&picker));
    EXPECT_FALSE(picker.useButton()->isEnabled());
    EXPECT_EQ(picker.placeLine()->text(), QStringLiteral("Click the map to drop a pin."));
    picker.editor()->placeAt(*GeoPoint::make(48.8566, 2.3522));
    EXPECT_EQ(picker.placeLine()->text(), QStringLiteral("48.8566, 2.3522"));
    ASSERT_TRUE(picker.useButton()->isEnabled());
    picker.useButton()->click();
    EXPECT_EQ(chosen, (std::vector<std::optional<GeoPoint>>{GeoPoint::make(48.8566, 2.3522)}));
    EXPECT_FALSE(picker.popover()->isVisible());
}

TEST_F(PickerFixture, APlaceIsKeptClearedOrCancelled) {
    const auto paris = GeoPoint::make(48.8566, 2.3522);
    open(paris);
    EXPECT_TRUE(picker.clearButton()->isVisibleTo(&picker));
    EXPECT_FALSE(picker.useButton()->isEnabled()) << "the same place is nothing to use";
    picker.editor()->placeAt(*GeoPoint::make(1, 1));
    EXPECT_TRUE(picker.useButton()->isEnabled());
    // Use compares with the place the picker was opened on, not with the previous click: Paris to
    // 1, 1 enables it, and back to Paris disables it again.
    picker.editor()->placeAt(*paris);
    EXPECT_FALSE(picker.useButton()->isEnabled()) << "back on the first place";
    picker.cancelButton()->click();
    EXPECT_TRUE(chosen.empty());

    // The same picker is opened a second time after a cancel and starts again from the place it is
    // given.
    open(paris);
    picker.clearButton()->click();
    // The list holds one empty optional, meaning the owner was told to remove the place; an empty
    // list would mean it was told nothing.
    EXPECT_EQ(chosen, (std::vector<std::optional<GeoPoint>>{std::nullopt}));
}

}  // namespace
}  // namespace velk
