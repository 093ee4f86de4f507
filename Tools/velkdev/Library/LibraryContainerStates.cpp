// The list area's named states: the empty list explained in full and in its
// short form, the searching indicator over an empty list, the badge over a
// list that keeps its rows while a search runs, and a failed search's banner.
#include <QWidget>

#include "WindowStates.hpp"
#include "VelkCore/Features/Library/List/Filtering/ExampleQuery.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

constexpr int containerSamples = 6;

// Only loops of a tempo: the fixture has none.
void filterOutEverything(WindowStage& stage) {
    auto& library = stage.area<velk::LibraryState>();
    velk::DescriptorFilter filter = library.descriptorFilterValue();
    filter.setKind(velk::DescriptorFilter::Kind::loop);
    filter.setBPM(90, 120);
    library.setDescriptorFilter(filter);
}

// A sound search for `text` that is still running.
void searchRunning(WindowStage& stage, const std::string& text) {
    auto& library = stage.area<velk::LibraryState>();
    library.setTextSearchAvailable(true);
    velk::SearchMode search = library.search();
    search.setText(text);
    library.setSearch(search);
    velkdev::settleQuiet(stage);
    stage.area<velk::SearchCoordinator>().setSoundSearchState(
            velk::SoundSearchState(velk::SoundSearchState::Running{text, std::nullopt}));
}

VELKDEV_WINDOW_STATE("container-empty-full", [](WindowState& state) {
    state.samples = containerSamples;
    state.setup = filterOutEverything;
});

// The window cannot be made short enough for the short form: the list area
// is held low instead, as a drawer opened under it would.
VELKDEV_WINDOW_STATE("container-empty-compact", [](WindowState& state) {
    state.samples = containerSamples;
    state.setup = [](WindowStage& stage) {
        filterOutEverything(stage);
        if (auto* area = stage.window->findChild<QWidget*>(QStringLiteral("libraryContainer")))
            area->setMaximumHeight(170);
    };
});

VELKDEV_WINDOW_STATE("container-searching", [](WindowState& state) {
    state.samples = containerSamples;
    state.setup = [](WindowStage& stage) {
        filterOutEverything(stage);
        searchRunning(stage, "dog barking");
    };
});

VELKDEV_WINDOW_STATE("container-badge", [](WindowState& state) {
    state.samples = containerSamples;
    state.setup = [](WindowStage& stage) { searchRunning(stage, "dog barking"); };
});

VELKDEV_WINDOW_STATE("container-banner", [](WindowState& state) {
    state.samples = containerSamples;
    state.setup = [](WindowStage& stage) {
        stage.area<velk::SearchCoordinator>().setSoundSearchState(velk::SoundSearchState(velk::SoundSearchState::Failed{
            "dog barking", "The listening model could not be loaded.", std::nullopt}));
    };
});

}  // namespace
