// The main window's own named states: the main area, the inspector's
// placements and the status bar.
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "WindowStates.hpp"
#include "VelkCore/Features/Library/Indexing/IndexProgress.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/App/StudioApp.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Views/MainWindowView.hpp"

namespace {

using velkdev::WindowStage;

// Asks for the inspector as a user's choice would, starting from the current layout, so that
// placement settings other than its visibility are left to that function.
void chooseInspector(WindowStage& stage) {
    stage.model.setInspectorLayout(velk::InspectorPlacement::settingShowInspector(stage.model.inspectorLayout(), true));
}

// The baseline: it asks for no samples, no size and no setup, so what it shows comes from the
// defaults alone.
VELKDEV_WINDOW_STATE({.name = "empty-library", .setup = {}});

VELKDEV_WINDOW_STATE({.name = "opening-blank", .setup = [](WindowStage& stage) {
                          // Sets the phase by hand, as a real opening would pass too quickly to be
                          // captured.
                          stage.model.setLibraryPhase(velk::LibraryPhase(velk::LibraryPhase::State::opening));
                      }});

// Leaves the window size at its default, unlike the 1200 by 800 states below, and does not touch
// the inspector's layout.
VELKDEV_WINDOW_STATE({.name = "library-1400-docked", .samples = 9, .setup = {}});

// The same window and samples as the hidden state that follows; the only difference is that the
// inspector is explicitly asked for here.
VELKDEV_WINDOW_STATE({.name = "narrow-1200-floating-chosen", .width = 1200, .height = 800, .samples = 9,
                      .setup = chooseInspector});

// With no setup the layout rules decide alone what happens to the inspector at this width.
VELKDEV_WINDOW_STATE({.name = "narrow-1200-hidden-auto", .width = 1200, .height = 800, .samples = 9, .setup = {}});

// A screenshot run that asks for less transparency: the card is opaque.
VELKDEV_WINDOW_STATE({.name = "floating-opaque", .width = 1200, .height = 800, .samples = 9,
                      .setup = [](WindowStage& stage) {
                          // The inspector has to be showing first, or there would be no card whose
                          // opacity could be seen.
                          chooseInspector(stage);
                          // Replaces the panel's lookup of environment variables with a fixed
                          // table, so the state does not depend on the variables of the shell it
                          // runs in. Names outside the table count as unset.
                          stage.app.mainView().setPanelEnvironment([](std::string_view name) {
                              // The map is static so it is built once, and std::less<> lets find()
                              // take the string_view without building a string.
                              static const std::map<std::string, std::string, std::less<>> forced = {
                                  {"TESSMERE_SNAPSHOT", ""}, {"TESSMERE_SNAPSHOT_REDUCE_TRANSPARENCY", "1"}};
                              const auto found = forced.find(name);
                              return found == forced.end() ? std::nullopt : std::optional<std::string>(found->second);
                          });
                      }});

// The first frame after switching to the map: the placeholder alone.
VELKDEV_WINDOW_STATE({.name = "map-skeleton", .samples = 9, .setup = [](WindowStage& stage) {
                          // Goes together with the settle time of 0 below: any wait would give the
                          // map time to replace the placeholder.
                          stage.model.library().setViewMode(velk::ViewMode::map);
                      },
                      .settleMs = 0});

VELKDEV_WINDOW_STATE({.name = "status-indexing", .samples = 9, .setup = [](WindowStage& stage) {
                          // Phase and progress are both written by hand and no indexing runs, so
                          // the numbers and file name stay put while the window is drawn.
                          auto& indexing = stage.model.indexingState();
                          indexing.modifySchedule(
                              [](velk::IndexingSchedule& schedule) { schedule.phase = velk::IndexingSchedule::Phase::indexing; });
                          indexing.setProgress(velk::IndexProgress{9, 3, 0, "Rain on Tin.wav"});
                      }});

VELKDEV_WINDOW_STATE({.name = "status-count-line", .samples = 9, .setup = [](WindowStage& stage) {
                          // Sets several status sources at once, a failure count, a save problem,
                          // a retry offer, a selection and an undo step, to show how the bar
                          // handles them together.
                          stage.model.setFailedCount(1);
                          stage.model.setPatternSaveProblem("The pattern file could not be written.");
                          stage.model.setDemoRetry(velk::DemoPlan{"/tmp", "Demo", {}});
                          // Two ids are read by index below, so the selection is skipped when
                          // fewer samples were made.
                          if (stage.sampleIDs.size() >= 2) {
                              stage.model.selectionState().setIDs({stage.sampleIDs[0], stage.sampleIDs[1]});
                          }
                          stage.model.modifyUndoList([](velk::UndoList<velk::UndoStep>& list) {
                              // Both actions are empty: only the step's title matters here, and
                              // undoing it would change nothing.
                              list.record(velk::UndoStep{"Set Category", [] {}, [] {}});
                          });
                      }});

}  // namespace
