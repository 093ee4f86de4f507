// The Species settings tab on the offscreen platform, its delayed save on the
// manual queue's virtual clock: a series of clicks stored once, leaving the
// tab storing at once, the current-location lookup through scripted location
// services, Clear, the species model row, and a tab without a library.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "../../Coordination/ModelLibrary.hpp"
#include "../../Coordination/ModelRoot.hpp"
#include "VelkCore/Features/Audio/ML/Packs/Capability.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelStore.hpp"
#include "VelkCore/Features/Places/LocationFinder.hpp"
#include "VelkCore/Features/Places/MapAddresses.hpp"
#include "VelkCore/State/Settings/SpeciesSettingsState.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Models/ModelPackSource.hpp"
#include "VelkStudio/Views/Places/LocationMapEditor.hpp"
#include "VelkStudio/Views/Places/PlaceMapView.hpp"
#include "VelkStudio/Views/Settings/SettingsWindow.hpp"
#include "VelkStudio/Views/Settings/SpeciesSettingsView.hpp"

namespace velk {
namespace {

using namespace std::chrono_literals;
using Place = std::optional<GeoPoint>;

// GeoPoint::make gives an optional, so a Place holds a point or nothing. The tab shows points with
// four decimals, so berlin reads "52.5200, 13.4050".
const Place berlin = GeoPoint::make(52.52, 13.405);
const Place munich = GeoPoint::make(48.137, 11.575);
const Place vienna = GeoPoint::make(48.208, 16.372);
const Place oslo = GeoPoint::make(59.91, 10.75);

// The model list is never fetched: every fetch ends as if cancelled.
class NoListSource final : public ModelPackSource {
public:
    // The folder is kept so that store() can build a ModelStore over it on each call; fetching and
    // installing never touch it.
    explicit NoListSource(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ModelManifest fetchManifest(const CancelToken*) override { throw CancellationError(); }
    void install(const ModelPack&, const ModelManifest::Entry&, const Progress&, const CancelToken*) override {
        throw CancellationError();
    }
    ModelStore store() override { return ModelStore{folder_, std::nullopt}; }

private:
    std::filesystem::path folder_;
};

// A location service that is on and allowed, and answers each request with
// the reading it was given, or holds it when it has none.
class AnsweringService final : public LocationService {
public:
    // The counter is held by reference because the tab's link makes a new service for each call:
    // the count lives in the fixture and outlasts the service, and the fixture must outlive both.
    AnsweringService(std::optional<LocationReading> reading, bool enabled, int& requests)
        : reading_(reading), enabled_(enabled), requests_(requests) {}
    void setListener(LocationServiceListener* listener) override { listener_ = listener; }
    bool servicesEnabled() const override { return enabled_; }
    // Permission is already given here, so requestAuthorization() can stay empty without holding
    // up a lookup.
    LocationAuthorization authorization() const override { return LocationAuthorization::authorizedAlways; }
    void requestAuthorization() override {}
    // Counts first, then answers from inside the call itself, so the listener hears the reading
    // before requestLocation() returns. Without a reading nothing is sent, and the lookup stays
    // open until the finder's time limit ends it.
    void requestLocation() override {
        ++requests_;
        if (reading_ && listener_) listener_->locationsArrived({*reading_});
    }
    void stopUpdating() override {}

private:
    std::optional<LocationReading> reading_;
    bool enabled_;
    int& requests_;
    LocationServiceListener* listener_ = nullptr;
};

// Runs the tab against a stored place that is just a field here. links() turns the tab's reads,
// stores and location requests into accesses to saved, stores and requests, open() shows the tab,
// and settle() runs what is due without moving the virtual clock. Time passes when a test advances
// library.queue, so delays can be checked to the millisecond.
struct SpeciesTabTest : testing::Test {
    SpeciesTabTest() {
        test::offscreenApplication();
        // The pack source has to be in place before make() builds the model.
        library.modelPacks = std::make_shared<NoListSource>(library.data / "Models");
        library.make();
        // No tile or search requests leave the tests.
        area<Preferences>(model()).set(std::string(MapAddresses::tileAddressKey), std::string());
        area<Preferences>(model()).set(std::string(MapAddresses::searchAddressKey), std::string());
        // Built from the model, so it comes after make().
        environment = std::make_unique<AppEnvironment>(test::environmentOf(model()));
    }
    ~SpeciesTabTest() override {
        // The page must go here and not with the members. A tab destroyed with a click still
        // waiting stores it at once, and that call writes to saved and stores, which are declared
        // after page and would already be destroyed by then.
        page.reset();
        library.settle();
    }
    AppModel& model() { return *library.model; }

    // The tab over the test's stored place, its store calls recorded.
    SpeciesSettingsView::Links links() {
        // The callbacks capture the fixture and read its fields when called, not when made, so a
        // test may change saved, reading or servicesOn after this returns.
        SpeciesSettingsView::Links made;
        made.saved = [this] { return saved; };
        made.store = [this](const Place& place) {
            // Records the virtual time along with the place, then updates saved, so that the next
            // read through the saved link sees what was stored.
            stores.push_back({place, library.queue.now()});
            saved = place;
        };
        made.locationService = [this]() -> std::unique_ptr<LocationService> {
            return std::make_unique<AnsweringService>(reading, servicesOn, requests);
        };
        return made;
    }
    // Without an argument the tab gets links(). page owns the widget, and view is a plain pointer
    // that follows the latest tab. Opening again deletes the previous page, after the new tab has
    // been made.
    SpeciesSettingsView& open(std::optional<SpeciesSettingsView::Links> given = std::nullopt) {
        view = SpeciesSettingsView::make(*environment, library.queue, given ? *given : links(), nullptr);
        page.reset(view->widget());
        page->resize(520, 460);
        page->show();
        settle();
        return *view;
    }
    // Qt events and the manual queue can each post work to the other, so they take turns for three
    // rounds. The clock stands still, so a delayed save does not fire here; a longer chain of
    // posts would need more rounds.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            library.queue.runPending();
        }
    }
    // Puts the pin down through the map editor as a click would. The place is dereferenced, so it
    // must hold a point.
    void click(const Place& place) {
        view->editor()->placeAt(*place);
        settle();
    }

    // One call of the store link. An empty place is a call that cleared the stored one, which is
    // different from no call at all.
    struct Stored {
        Place place;
        MainQueue::Duration at;
    };
    test::ModelLibrary library;
    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<QWidget> page;
    SpeciesSettingsView* view = nullptr;
    Place saved;
    std::vector<Stored> stores;
    // Empty means that the service holds the request; see AnsweringService::requestLocation().
    std::optional<LocationReading> reading;
    bool servicesOn = true;
    int requests = 0;
};

// The clicks fall at 0, 300 and 600 ms, and each one starts the second again. At 600 + 999 = 1599
// ms nothing may be stored yet; one millisecond later oslo is.
TEST_F(SpeciesTabTest, ThreeQuickClicksAreStoredOnceASecondAfterTheLast) {
    saved = berlin;
    open();
    EXPECT_EQ(view->shown().place, "52.5200, 13.4050");
    const auto start = library.queue.now();
    click(munich);
    library.queue.advance(300ms);
    click(vienna);
    library.queue.advance(300ms);
    click(oslo);
    EXPECT_EQ(view->shown().place, "59.9100, 10.7500");
    library.queue.advance(999ms);
    EXPECT_TRUE(stores.empty());
    library.queue.advance(1ms);
    // Long enough for a timer left over from the first two clicks to show itself as a second
    // store.
    library.queue.advance(5s);
    ASSERT_EQ(stores.size(), 1u);
    EXPECT_EQ(stores[0].place, oslo);
    // The time was recorded inside the store call, so it reads 1600 ms although the clock now
    // stands at 6600 ms.
    EXPECT_EQ(stores[0].at - start, std::chrono::duration_cast<MainQueue::Duration>(1600ms));
}

// Each way of leaving gets its own window and a fresh stored place. The name of the way is added
// to each failure message, since the checks are shared.
TEST_F(SpeciesTabTest, LeavingTheTabWithinTheSecondStoresTheClickAtOnce) {
    struct Way {
        const char* name;
        std::function<void(std::unique_ptr<SettingsWindow>&)> leave;
    };
    const Way ways[] = {
        {"another tab", [](std::unique_ptr<SettingsWindow>& w) { w->tabs()->setCurrentIndex(0); }},
        {"the window closed", [](std::unique_ptr<SettingsWindow>& w) { w->window()->close(); }},
        {"the window destroyed while shown", [](std::unique_ptr<SettingsWindow>& w) { w.reset(); }},
    };
    for (const Way& way : ways) {
        stores.clear();
        saved = berlin;
        SettingsTabFactories factories;
        // The window calls this factory to build its species tab, and that is where view gets its
        // value. It has to run before the first check below uses view.
        factories.species = [this] {
            view = SpeciesSettingsView::make(*environment, library.queue, links(), nullptr);
            return view->widget();
        };
        // Opens straight on the species tab, so that choosing tab 0 really leaves it.
        auto window = std::make_unique<SettingsWindow>(*environment, library.queue, factories, SettingsTab::species);
        window->window()->show();
        settle();
        ASSERT_EQ(view->shown().place, "52.5200, 13.4050") << way.name;
        click(munich);
        // Half of the one-second wait. The clock does not move again before the count is checked,
        // so the store seen there comes from leaving and not from the timer.
        library.queue.advance(500ms);
        // From here on view may point to a destroyed tab, so the checks read the recorded stores
        // alone.
        way.leave(window);
        settle();
        ASSERT_EQ(stores.size(), 1u) << way.name;
        EXPECT_EQ(stores[0].place, munich) << way.name;
        // Passes the moment when the delayed save was due. The count stays at one, so leaving also
        // used up the waiting save.
        library.queue.advance(2s);
        EXPECT_EQ(stores.size(), 1u) << way.name;
    }
}

// Each case sets what is stored and what the service answers, presses the button once, and then
// compares the text, the problem, the number of store calls and the stored place.
TEST_F(SpeciesTabTest, UseMyLocationShowsAndStoresTheFoundPlaceOrTheProblem) {
    struct Case {
        const char* name;
        std::optional<LocationReading> reading;
        bool servicesOn;
        Place before;
        Place after;
        std::size_t storeCalls;
        std::optional<std::string> place;
        std::optional<std::string> problem;
    };
    // A place equal to the stored one is shown but not stored again, hence 0 calls. A reading
    // whose third value is -1 is refused: munich stays both shown and stored, next to the problem
    // text.
    const Case cases[] = {
        {"found", LocationReading{52.52, 13.405, 65}, true, std::nullopt, berlin, 1, "52.5200, 13.4050", std::nullopt},
        {"found where stored", LocationReading{52.52, 13.405, 65}, true, berlin, berlin, 0, "52.5200, 13.4050",
         std::nullopt},
        {"services off", std::nullopt, false, std::nullopt, std::nullopt, 0, std::nullopt,
         description(LocationProblem::servicesOff)},
        {"unusable fix", LocationReading{52.52, 13.405, -1}, true, munich, munich, 0, "48.1370, 11.5750",
         description(LocationProblem::unusableFix)},
    };
    for (const Case& c : cases) {
        stores.clear();
        saved = c.before;
        reading = c.reading;
        servicesOn = c.servicesOn;
        // Comes after the fields are set, because the tab reads the stored place when it is shown.
        open();
        view->useMyLocation()->click();
        settle();
        const SpeciesSettingsView::Shown shown = view->shown();
        EXPECT_EQ(shown.place, c.place) << c.name;
        EXPECT_EQ(shown.problem, c.problem) << c.name;
        EXPECT_FALSE(shown.openLocationServices) << c.name;
        EXPECT_FALSE(shown.finding) << c.name;
        EXPECT_TRUE(view->useMyLocation()->isEnabled()) << c.name;
        // The clock was not advanced, so a found place is stored at once, without the one-second
        // wait that a click on the map has.
        EXPECT_EQ(stores.size(), c.storeCalls) << c.name;
        EXPECT_EQ(saved, c.after) << c.name;
    }
}

TEST_F(SpeciesTabTest, TheLiveFinderSaysThisDesktopHasNoLocationService) {
    // The live finder asks GeoClue on the system bus: here a bus that is not there.
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=/nonexistent/tessmere-test-system-bus");
    // Saving still goes to the fixture; just the location service is swapped for the one the
    // application uses.
    SpeciesSettingsView::Links live = links();
    live.locationService = SpeciesSettingsView::standard(*environment).locationService;
    open(live);
    view->useMyLocation()->click();
    settle();
    // A bus that cannot be reached ends in the same problem as a service that is switched off. The
    // button for opening the system's location settings stays hidden.
    EXPECT_EQ(view->shown().problem, description(LocationProblem::servicesOff));
    EXPECT_TRUE(view->openLocationServices()->isHidden());
    EXPECT_TRUE(stores.empty());
}

// reading is left empty, so the service counts the request and never answers. The lookup can then
// end only through the time limit.
TEST_F(SpeciesTabTest, TheButtonWaitsWhileALookupRunsUntilItsTimeLimit) {
    open();
    view->useMyLocation()->click();
    settle();
    EXPECT_FALSE(view->useMyLocation()->isEnabled());
    EXPECT_TRUE(view->shown().finding);
    view->useMyLocation()->click();  // disabled: no second request
    EXPECT_EQ(requests, 1);
    // The cast drops any fraction, so the clock reaches the limit only if waitSeconds is a whole
    // number. settle() has not moved the clock, so the full wait is still ahead.
    library.queue.advance(std::chrono::seconds(static_cast<int>(LocationFinder::waitSeconds)));
    settle();
    EXPECT_TRUE(view->useMyLocation()->isEnabled());
    EXPECT_EQ(view->shown().problem, description(LocationProblem::noFix));
    EXPECT_FALSE(view->shown().finding);
}

TEST_F(SpeciesTabTest, ClearIsOffWithoutAPlaceAndClearsTheStoredOne) {
    open();
    EXPECT_FALSE(view->clear()->isEnabled());
    EXPECT_EQ(view->shown().place, std::nullopt);
    saved = berlin;
    // Changing saved does not tell the tab anything; being shown again makes it read the link.
    page->hide();
    page->show();  // back in view: the stored place is read again
    settle();
    // Pressing a disabled button does nothing, so the test stops here if Clear is still off.
    ASSERT_TRUE(view->clear()->isEnabled());
    view->clear()->click();
    settle();
    ASSERT_EQ(stores.size(), 1u);
    // Clearing is a store call with an empty place, made without advancing the clock.
    EXPECT_EQ(stores[0].place, std::nullopt);
    EXPECT_FALSE(view->clear()->isEnabled());
}

// A build that cannot obtain the species model says so in place of the
// download and does not claim to use it; a model put in place by hand is
// shown as installed, with its credits.
TEST_F(SpeciesTabTest, AModelThisBuildCannotObtainIsANoteInPlaceOfTheDownload) {
    ModelState& models = environment->modelState;
    // Two separate answers: availability says whether a feature's model is there, offered whether
    // a pack can be downloaded. Both are set before the tab opens and reads them.
    models.availability = [](ModelFeature) { return false; };
    models.offered = [](const ModelPack& pack) { return pack.id != "birdnet"; };
    open();
    EXPECT_TRUE(view->download()->isHidden());
    EXPECT_EQ(view->shown().notOffered, "This copy of Tessmere does not offer the species model for download; "
                                        "Settings > Models says how to add it.");
    EXPECT_FALSE(view->shown().credits);
    // Opening the tab does not raise a download prompt by itself.
    EXPECT_FALSE(models.prompt().has_value());

    models.availability = [](ModelFeature) { return true; };
    // Starts from the present capabilities so that the other features keep their values. The tab
    // picks up the change during settle(), without being reopened.
    ModelCapabilities ready = models.capabilities();
    ready.species = Capability::ready(ModelProvider{"birdnet", "BirdNET"});
    models.setCapabilities(ready);
    settle();
    EXPECT_TRUE(view->shown().modelInstalled);
    EXPECT_EQ(view->shown().notOffered, std::nullopt);
    EXPECT_TRUE(view->shown().credits);
}

TEST_F(SpeciesTabTest, TheModelRowShowsTheInstalledModelOrOffersItsDownload) {
    ModelState& models = environment->modelState;
    // No model is there, but offered is left alone, so this time the row shows the download
    // button.
    models.availability = [](ModelFeature) { return false; };
    open();
    EXPECT_FALSE(view->shown().modelInstalled);
    ASSERT_FALSE(view->download()->isHidden());
    EXPECT_TRUE(view->shown().credits);
    view->download()->click();
    ASSERT_TRUE(models.prompt().has_value());
    EXPECT_EQ(models.prompt()->feature, ModelFeature::species);
    // The prompt carries no follow-up action.
    EXPECT_FALSE(models.prompt()->then);

    // Installed but not yet listed as ready: pressing raises nothing new.
    const std::string firstOffer = models.prompt()->id;
    models.availability = [](ModelFeature) { return true; };
    view->download()->click();
    // The first prompt still stands, so its presence proves nothing; an unchanged id shows that
    // the press did not replace it.
    EXPECT_EQ(models.prompt()->id, firstOffer);

    ModelCapabilities ready = models.capabilities();
    ready.species = Capability::ready(ModelProvider{"birdnet", "BirdNET"});
    models.setCapabilities(ready);
    settle();
    EXPECT_TRUE(view->shown().modelInstalled);
    EXPECT_TRUE(view->download()->isHidden());
    const auto labels = page->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](const QLabel* label) {
        return label->text() == "Species model installed." && label->isVisible();
    }));
    // Its own texts are never read as markup (the map editor keeps its own).
    for (const QLabel* label : labels) {
        // Labels inside the map editor are skipped, and so are empty ones. Qt's default format
        // guesses whether a text is markup, so a label added to this tab must be set to plain text
        // explicitly.
        if (!label->text().isEmpty() && !view->editor()->isAncestorOf(label)) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
        }
    }
}

// Uses the application's own links over a model with no library open, where reading the stored
// place gives nothing.
TEST_F(SpeciesTabTest, WithoutALibraryAClickShowsButNothingIsStored) {
    const SpeciesSettingsView::Links standard = SpeciesSettingsView::standard(*environment);
    open(standard);
    EXPECT_EQ(view->shown().place, std::nullopt);
    click(munich);
    EXPECT_EQ(view->shown().place, "48.1370, 11.5750");
    // Past the one-second wait, so the delayed save has had its turn. The clicked place stays on
    // screen although nothing was kept.
    library.queue.advance(2s);
    settle();
    EXPECT_EQ(standard.saved(), std::nullopt);
    EXPECT_EQ(view->shown().place, "48.1370, 11.5750");
    EXPECT_EQ(view->shown().caption, "Default for recordings without GPS. Rules out species that don't live there.");
    // The map's frame, under the editor's search row.
    EXPECT_EQ(view->editor()->map()->parentWidget()->height(), SpeciesSettingsView::mapHeight);
}

// Stands outside the fixture because it needs an open library, while the fixture just makes a
// model. The place is written straight to the store and must come back through the standard link.
TEST(SpeciesTabLibraryTest, TheStoredPlaceIsReadFromTheOpenLibrary) {
    test::offscreenApplication();
    test::ModelLibrary library;
    library.addFiles({"Dawn.wav"});
    library.open();
    area<AppServices>(*library.model).store->places().setDefaultLocation(berlin);
    const AppEnvironment environment = test::environmentOf(*library.model);
    EXPECT_EQ(SpeciesSettingsView::standard(environment).saved(), berlin);
}

}  // namespace
}  // namespace velk
