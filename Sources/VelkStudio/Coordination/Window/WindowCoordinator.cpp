// The main window's side of the model: its main area, the inspector's
// place and the status bar.
#include "VelkStudio/Coordination/Window/WindowCoordinator.hpp"

#include "VelkCore/Features/Music/Playback/PlaybackRules.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryJoins.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Window/MainWindowValues.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Splits/SplitState.hpp"
#include "VelkStudio/Coordination/Window/WindowHost.hpp"

namespace velk {

void WindowCoordinator::windowWidthChanged(double width) {
    // Written back even when nothing changed; the setter tells only on change.
    InspectorLayout layout = inspectorLayout_.untracked();
    // Works on a copy read untracked, so a caller inside a tracking does not come to depend on the
    // very value it is about to set.
    layout.windowWidthChanged(width);
    setInspectorLayout(layout);
}

void WindowCoordinator::toggleInspector() { setInspectorLayout(InspectorPlacement::toggled(inspectorLayout_.untracked())); }

void WindowCoordinator::retryDemo() {
    // Read now, not when the button was drawn: the plan may have changed.
    if (const auto plan = host_.demoRetry()) host_.startDemo(*plan);
}

bool WindowCoordinator::isDemoBusy() const { return host_.onboarding().demoSetup().isBusy(); }

MainAreaInputs WindowCoordinator::mainAreaInputs() const {
    // The host is a reference member, so this const method can still call its non-const accessors,
    // such as library() and devices().
    WindowHost& self = host_;
    MainAreaInputs in;
    in.hasRoots = !self.roots().empty();
    in.phase = self.libraryPhase().state;
    in.driveAreaSelected = self.library().usbSelectionValue().has_value();
    in.hasDevices = self.devices().hasDevices();
    in.viewMode = self.library().viewMode();
    if (const auto collection = self.library().collectionSelectionValue()) {
        in.collectionChosen = true;
        // A chosen collection whose record is gone gives collectionChosen true and collectionFound
        // false. An unset collectionExists also gives false, and the test before the call matters
        // because calling an empty std::function throws.
        in.collectionFound = collectionExists && collectionExists(*collection);
    }
    in.frozen = self.isLibraryFrozen();
    // Read through the tracked getter, unlike in the two setters above, so a tracked reader
    // follows the inspector's place.
    in.inspectorFloats = inspectorLayout().isFloating();
    return in;
}

StatusBarInputs WindowCoordinator::statusBarInputs() const {
    WindowHost& self = host_;
    StatusBarInputs in;
    in.joinRunning = self.isJoinRunning();
    const SplitState& split = self.splitState();
    in.splitRunning = split.isFlowRunning();
    // Stays empty while there are no counts, even if splitRunning is true. With 3 of 8 done the
    // pair is {3, 8}.
    if (const auto& progress = split.progress()) in.splitProgress = std::pair{progress->done, progress->total};
    if (const auto& demo = self.demoProgress()) {
        in.demoProgress = StatusBarInputs::Demo{demo->phase == DemoDownloadPhase::verifying, demo->bytes, demo->total};
    }
    IndexingState& indexing = self.indexingState();
    if (const auto& progress = indexing.currentProgress()) {
        // Total comes before done here, the reverse of the split pair above; swapping two numbers
        // might well compile unnoticed.
        in.indexingProgress = StatusBarInputs::Indexing{progress->total, progress->done, progress->currentName};
    }
    in.isIndexing = indexing.isIndexing();
    in.statusMessage = self.statusMessage();
    in.phase = self.libraryPhase().state;
    // Cast to the signed type that listTotal() has, so the two counts can be compared without
    // mixing signs.
    in.shown = static_cast<std::int64_t>(self.visibleRows().size());
    in.listTotal = self.listTotal();
    in.rankedBySound = self.listRankedBySound();
    in.failedCount = self.failedCount();
    in.patternSaveProblem = self.patternSaveProblem();
    // Only whether a plan exists; retryDemo reads the plan itself when the button is pressed.
    in.demoRetry = self.demoRetry().has_value();
    in.viewMode = self.library().viewMode();
    in.selectedCount = self.selectionState().selectedIDs().size();
    in.mapSelectedCount = self.selectionState().mapSelectionIDs().size();
    if (const auto step = self.undoList().nextUndo()) in.undoName = step->name;
    in.loop = self.playbackStore().mode() == PlaybackMode::loop;
    return in;
}

}  // namespace velk
