// The filter bar's named states: the strip empty, with chips, in two rows,
// its popovers, the recording capsule, the strip of a search by example and
// the listening-model offer.
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "WindowStates.hpp"
#include "VelkCore/Features/Library/List/Filtering/ExampleQuery.hpp"
#include "VelkCore/Features/Search/ExampleSearcher.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/FilterBarValues.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Views/Library/FilterBar.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"

namespace {

using velk::DescriptorFilter;
using velkdev::WindowStage;
using velkdev::WindowState;

// Throws when the main view gives no filter bar, so the setups below can use the reference without
// a null check.
velk::FilterBar& barOf(WindowStage& stage) {
    velk::FilterBar* bar = velk::FilterBar::of(stage.app.mainView().view(velk::ViewKinds::filterBar));
    if (!bar) throw std::runtime_error("The window has no filter bar.");
    return *bar;
}

// Changes a copy of the current filter and hands the whole copy back: fields that `change` leaves
// alone keep their values, and several setters reach the library state as one update.
void setFilter(WindowStage& stage, const std::function<void(DescriptorFilter&)>& change) {
    auto& library = stage.area<velk::LibraryState>();
    DescriptorFilter filter = library.descriptorFilterValue();
    change(filter);
    library.setDescriptorFilter(filter);
}

// Categories and moods on the fixture's first samples, so the popover has
// counts to offer.
void classify(WindowStage& stage) {
    const auto& ids = stage.sampleIDs;
    // The highest index used below is ids[3], so with fewer than four samples nothing is
    // classified and the setup goes on without it.
    if (ids.size() < 4) return;
    auto& actions = stage.area<velk::LibraryActionsCoordinator>();
    // Samples 0 and 1 become Kick and sample 2 Rain, while the mood below goes to samples 0 and 3.
    // Sample 0 is thus the one given both a category and a mood here, which the two-row state
    // depends on.
    actions.setCategory(std::vector<std::int64_t>{ids[0], ids[1]}, std::string("Kick"));
    actions.setCategory(std::vector<std::int64_t>{ids[2]}, std::string("Rain"));
    // The callback takes a list of moods and gives the list to use instead. It ignores its
    // argument, so the result is just Dark whatever was there before.
    actions.changeMoods({ids[0], ids[3]}, "Set Mood",
                        [](const std::vector<std::string>&) { return std::vector<std::string>{"Dark"}; });
}

void pin(WindowStage& stage, QWidget* popover) { velkdev::pinPopup(stage.window, popover); }

void openFilters(WindowStage& stage) {
    velk::FilterBar& bar = barOf(stage);
    // The calling setup may have just changed the library state, so the bar is rendered before its
    // popover is opened from it.
    bar.renderNow();
    bar.showFilters();
    pin(stage, bar.filtersPopover());
}

// The sample count `listed` puts on each state in this file; classify needs it to be at least
// four.
constexpr int fixtureSamplesFilterBarStates = 9;

// A state on the fixture library whose setup is `setup`.
std::function<void(WindowState&)> listed(std::function<void(WindowStage&)> setup = {}) {
    // The setup is copied into the state, not moved out of the closure, so the returned function
    // can be applied more than once. With no argument the state gets an empty setup, as
    // filterbar-empty does.
    return [setup = std::move(setup)](WindowState& state) {
        state.samples = fixtureSamplesFilterBarStates;
        state.setup = setup;
    };
}

VELKDEV_WINDOW_STATE("filterbar-empty", listed());

VELKDEV_WINDOW_STATE("filterbar-chips", listed([](WindowStage& stage) {
                         setFilter(stage, [](DescriptorFilter& filter) {
                             filter.setKind(DescriptorFilter::Kind::loop);
                             filter.setBPM(90, 120);
                             filter.setMoods({"Dark", "Happy"});
                         });
                     }));

// Moods match any of them, so the classified kick stays listed and the
// shuffle buttons show as icons.
VELKDEV_WINDOW_STATE("filterbar-two-rows", [](WindowState& state) {
    // `listed` returns a function, which is called on the state at once to fill in samples and
    // setup; the window size is then set on the same state.
    listed([](WindowStage& stage) {
        classify(stage);
        setFilter(stage, [](DescriptorFilter& filter) {
            // Kick holds samples 0 and 1, and Dark is on 0 and 3, so sample 0 passes both filters.
            // The other four moods add chips without shutting it out, because one matching mood is
            // enough.
            filter.setCategory("Kick");
            filter.setMoods({"Dark", "Happy", "Epic", "Groovy", "Dreamy"});
        });
    })(state);
    state.width = 1000;
    state.height = 700;
});

VELKDEV_WINDOW_STATE("filters-popover", listed([](WindowStage& stage) {
                         classify(stage);
                         setFilter(stage, [](DescriptorFilter& filter) {
                             // A tempo with a lower bound only, next to a length bounded on both
                             // sides, so the popover has an open range and a closed one to show.
                             filter.setBPM(120, std::nullopt);
                             filter.setLength(0.5, 4);
                             filter.setMoods({"Dark"});
                         });
                         // Opened last, once the categories, moods and filter are in place.
                         openFilters(stage);
                     }));

VELKDEV_WINDOW_STATE("filters-popover-places", listed([](WindowStage& stage) {
                         classify(stage);
                         // The view mode is switched before the popover opens, so it opens with
                         // the library already in places mode.
                         stage.area<velk::LibraryState>().setViewMode(velk::ViewMode::places);
                         openFilters(stage);
                     }));

VELKDEV_WINDOW_STATE("tempo-popover", listed([](WindowStage& stage) {
                         setFilter(stage, [](DescriptorFilter& filter) { filter.setBPM(90, 110); });
                         // The filters popover is opened and pinned first, then the tempo popover
                         // from the same bar, so both are pinned when the setup ends.
                         openFilters(stage);
                         velk::FilterBar& bar = barOf(stage);
                         bar.showTempo();
                         pin(stage, bar.tempoPopover());
                     }));

VELKDEV_WINDOW_STATE("recording-capsule", listed([](WindowStage& stage) {
                         // The phase is stepped through by hand in the order starting, started,
                         // progress, and only the finished value is given to the coordinator. The
                         // setup itself starts no recording.
                         velk::RecordingPhase phase;
                         phase.beginStarting();
                         phase.started();
                         phase.progress(0.25f, 3);
                         stage.area<velk::SearchCoordinator>().setRecording(phase);
                     }));

VELKDEV_WINDOW_STATE("example-bar-refining", listed([](WindowStage& stage) {
                         auto& services = stage.area<velk::AppServices>();
                         auto& library = stage.area<velk::LibraryState>();
                         // The strip's word controls need text search and an example searcher.
                         if (!services.exampleSearcher && services.store) {
                             services.exampleSearcher =
                                     std::make_shared<velk::ExampleSearcher>(*services.store, services.segmentCache);
                         }
                         library.setTextSearchAvailable(true);
                         // The words and the refining mark are put on the query before
                         // startExample receives it, so the search mode gets an example that is
                         // already refining.
                         velk::ExampleQuery query("Rain on Tin.wav", {}, {}, std::nullopt, std::nullopt);
                         query.setWords("darker, no reverb");
                         query.beginRefining();
                         library.modifySearch([&query](velk::SearchMode& mode) { mode.startExample(query); });
                     }));

VELKDEV_WINDOW_STATE("model-offer", listed([](WindowStage& stage) {
                         stage.area<velk::SearchCoordinator>().setListeningModelOfferVisible(true);
                     }));

}  // namespace
