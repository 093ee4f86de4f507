/*
 * Keeps the inspector layout in step with the window, restarts the demo, and collects what the
 * main area and the status bar are drawn from. Layout changes take an untracked copy, alter it and
 * hand it to one setter. The two input builders are snapshots: they read the model's areas afresh
 * on each call, store nothing back and leave the choice of what to show to whoever receives the
 * result.
 */
#include "VelkStudio/Coordination/AppModel.hpp"

#include "VelkCore/Features/Music/Playback/PlaybackRules.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/JoinState.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SplitState.hpp"

namespace velk {

void AppModel::windowWidthChanged(double width) {
    // Written back even when nothing changed; the setter tells only on change.
    InspectorLayout layout = inspectorLayout_.untracked();
    layout.windowWidthChanged(width);
    setInspectorLayout(layout);
}

void AppModel::toggleInspector() { setInspectorLayout(InspectorPlacement::toggled(inspectorLayout_.untracked())); }

void AppModel::retryDemo() {
    // Read now, not when the button was drawn: the plan may have changed.
    if (const auto plan = demoRetry_.untracked()) startDemo(*plan);
}

bool AppModel::isDemoBusy() const { return onboarding().demoSetup().isBusy(); }

MainAreaInputs AppModel::mainAreaInputs() const {
    // The areas are reached through accessors that are not const; nothing is modified through this
    // reference.
    auto& self = const_cast<AppModel&>(*this);
    MainAreaInputs in;
    in.hasRoots = !roots().empty();
    in.phase = libraryPhase().state;
    in.driveAreaSelected = self.library().usbSelectionValue().has_value();
    in.hasDevices = self.devices().hasDevices();
    in.viewMode = self.library().viewMode();
    // Chosen and found are kept apart so that a selected collection that no longer exists differs
    // from no selection at all.
    if (const auto collection = self.library().collectionSelectionValue()) {
        in.collectionChosen = true;
        // The lookup is a callback that may be unset; without it a chosen collection counts as not
        // found.
        in.collectionFound = collectionExists && collectionExists(*collection);
    }
    in.frozen = isLibraryFrozen();
    in.inspectorFloats = inspectorLayout().isFloating();
    return in;
}

StatusBarInputs AppModel::statusBarInputs() const {
    auto& self = const_cast<AppModel&>(*this);
    StatusBarInputs in;
    in.joinRunning = self.services().join->flow().isRunning();
    const SplitState& split = *self.services().split;
    in.splitRunning = split.isFlowRunning();
    // The order here is done, then total; the indexing progress below is filled with total first.
    // Swapping either would turn the shown progress around.
    if (const auto& progress = split.progress()) in.splitProgress = std::pair{progress->done, progress->total};
    if (const auto& demo = demoProgress()) {
        // Every phase other than verifying arrives as false.
        in.demoProgress = StatusBarInputs::Demo{demo->phase == DemoDownloadPhase::verifying, demo->bytes, demo->total};
    }
    IndexingState& indexing = self.indexingState();
    if (const auto& progress = indexing.currentProgress()) {
        in.indexingProgress = StatusBarInputs::Indexing{progress->total, progress->done, progress->currentName};
    }
    in.isIndexing = indexing.isIndexing();
    in.statusMessage = statusMessage();
    in.phase = libraryPhase().state;
    in.shown = static_cast<std::int64_t>(visibleRows().size());
    in.listTotal = listTotal();
    in.failedCount = failedCount();
    in.patternSaveProblem = patternSaveProblem();
    in.demoRetry = demoRetry().has_value();
    in.viewMode = self.library().viewMode();
    in.selectedCount = self.selectionState().selectedIDs().size();
    in.mapSelectedCount = self.selectionState().mapSelectionIDs().size();
    // The name stays unset when there is nothing to undo.
    if (const auto step = undoList().nextUndo()) in.undoName = step->name;
    in.loop = self.playbackStore().mode() == PlaybackMode::loop;
    return in;
}

}  // namespace velk
