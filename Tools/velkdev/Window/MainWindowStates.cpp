// The main window's own named states: the main area, the inspector's
// placements and the status bar.
#include <optional>
#include <string>
#include <string_view>

#include "WindowStates.hpp"
#include "VelkCore/Features/Library/Indexing/IndexProgress.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"

namespace {

using velkdev::WindowStage;
using velkdev::WindowState;

// Shared by the states that need a filled library. "status-indexing" also passes it as the first
// figure of its progress, so that figure follows the number of samples staged.
constexpr int fixtureSamplesMainWindowStates = 9;

// Derives the new layout from the present one with the inspector shown, and sets it as a choice
// through the window's coordinator. Serves both as a complete setup step and as a call within one.
void chooseInspector(WindowStage& stage) {
    auto& window = stage.area<velk::WindowCoordinator>();
    window.setInspectorLayout(velk::InspectorPlacement::settingShowInspector(window.inspectorLayout(), true));
}

// Fills in size and samples but leaves `setup` alone, so a state can use it whole or call it first
// and add a setup of its own.
void narrow(WindowState& state) {
    state.width = 1200;
    state.height = 800;
    state.samples = fixtureSamplesMainWindowStates;
}

// Without a function the state keeps the defaults of `WindowState`.
VELKDEV_WINDOW_STATE("empty-library");

VELKDEV_WINDOW_STATE("opening-blank", [](WindowState& state) {
    state.setup = [](WindowStage& stage) {
        stage.area<velk::LibraryDataCoordinator>().setLibraryPhase(
                velk::LibraryPhase(velk::LibraryPhase::State::opening));
    };
});

// Sets the samples only, so the window has the default size.
VELKDEV_WINDOW_STATE("library-1400-docked", [](WindowState& state) { state.samples = fixtureSamplesMainWindowStates; });

VELKDEV_WINDOW_STATE("narrow-1200-floating-chosen", [](WindowState& state) {
    narrow(state);
    state.setup = chooseInspector;
});

// Same size and samples as the state above but no setup step, so nothing chooses the inspector and
// the window's own rule for this width decides. The pair shows the effect of that choice.
VELKDEV_WINDOW_STATE("narrow-1200-hidden-auto", narrow);

// A screenshot run that asks for less transparency: the card is opaque.
VELKDEV_WINDOW_STATE("floating-opaque", [](WindowState& state) {
    narrow(state);
    state.setup = [](WindowStage& stage) {
        // The inspector is chosen first, so its card is there to be drawn opaque.
        chooseInspector(stage);
        // The view gets its answers from this function: two names have a value, and any other
        // reads as not set. That keeps the picture independent of the variables the tool happens
        // to run with.
        stage.app.mainView().setPanelEnvironment([](std::string_view name) -> std::optional<std::string> {
            if (name == "TESSMERE_SNAPSHOT") return "";
            if (name == "TESSMERE_SNAPSHOT_REDUCE_TRANSPARENCY") return "1";
            return std::nullopt;
        });
    };
});

// The first frame after switching to the map: the placeholder alone.
VELKDEV_WINDOW_STATE("map-skeleton", [](WindowState& state) {
    state.samples = fixtureSamplesMainWindowStates;
    // The only state here that turns settling off, since it is after the frame that comes before
    // the map.
    state.settles = false;
    state.setup = [](WindowStage& stage) { stage.area<velk::LibraryState>().setViewMode(velk::ViewMode::map); };
});

VELKDEV_WINDOW_STATE("status-indexing", [](WindowState& state) {
    state.samples = fixtureSamplesMainWindowStates;
    state.setup = [](WindowStage& stage) {
        auto& indexing = stage.area<velk::IndexingState>();
        // Phase and progress are held apart, so both are set: the phase says that indexing runs,
        // the progress supplies the figures and the file name to show with it.
        indexing.modifySchedule(
            [](velk::IndexingSchedule& schedule) { schedule.phase = velk::IndexingSchedule::Phase::indexing; });
        indexing.setProgress(velk::IndexProgress{fixtureSamplesMainWindowStates, 3, 0, "Rain on Tin.wav"});
    };
});

VELKDEV_WINDOW_STATE("status-count-line", [](WindowState& state) {
    state.samples = fixtureSamplesMainWindowStates;
    state.setup = [](WindowStage& stage) {
        // Everything the line can report is set in one state: a failed count, a save problem, a
        // demo to retry, a selection and an undo step. They then have to share the bar's width.
        stage.area<velk::LibraryDataCoordinator>().setFailedCount(1);
        stage.area<velk::SequencerDocumentsCoordinator>().setPatternSaveProblem("The pattern file could not be written.");
        stage.area<velk::FirstRunCoordinator>().setDemoRetry(velk::DemoPlan{"/tmp", "Demo", {}});
        // Indexing the IDs is unchecked, so the selection is made only when two samples exist.
        if (stage.sampleIDs.size() >= 2)
            stage.area<velk::SelectionState>().setIDs({stage.sampleIDs[0], stage.sampleIDs[1]});
        // Both actions of the step are empty, so undoing or redoing it changes nothing. Only its
        // title matters.
        stage.area<velk::UndoCoordinator>().record(velk::UndoStep{"Set Category", [] {}, [] {}});
    };
});

}  // namespace
