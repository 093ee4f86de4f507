/*
 * Carries changes of the player, the view mode and the similarity weights on to the coordinators
 * they concern. Each method is a reaction to a change: it reads the current state, then asks the
 * coordinators for the refreshes that follow from it. In a view switch the order counts, as the
 * inputs and rows are settled before the selection and the map.
 */
#include <algorithm>
#include <cmath>
#include <utility>

#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/DataStructures/IDSet.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk {

// Splits receive every state. Playback misses only an auditioning state that arrives while an
// effects chain is active.
void AppModel::playerStateChanged(const PlaybackState& state) {
    area<SplitCoordinator>(*this).splitPlayerStateChanged(state);
    // While effects play the sound, the player's own playing states are not
    // what is heard; a stopped state still is.
    if (!effects_->hasActiveChain() || !state.isAuditioning()) area<PlaybackCoordinator>(*this).setPlayback(state);
}

void AppModel::viewModeSwitch(ViewMode from, ViewMode to) {
    // Leaving the places map forgets the chosen pin, without a refilter.
    if (from == ViewMode::places)
        library_->modifyInputs([](LibraryInputs& inputs) { inputs.selectedPlaceIDs.reset(); });
    // Refiltering comes before selectVisibleRows below, so the selection works on the rows of the
    // new view.
    if (to == ViewMode::library) area<LibraryDataCoordinator>(*this).refilterLibrary();
    if (to == ViewMode::places) area<LibraryDataCoordinator>(*this).refilterPlaces();
    // Leaving the places view counts as well as entering it: going from places to the map bumps
    // the revision without any refilter.
    if (to == ViewMode::places || from == ViewMode::places) area<LibraryDataCoordinator>(*this).bumpListViewRevision();
    area<LibraryDataCoordinator>(*this).selectVisibleRows();
    if (to != ViewMode::map) return;
    // A snapshot that arrived while the map was not shown loads now, once.
    if (auto version = std::exchange(services_->pendingAnalysisModelVersion, std::nullopt))
        area<LibraryOpeningCoordinator>(*this).loadAnalysisSnapshotAsync(std::move(*version));
    // The load above is asynchronous, so this looks at the snapshot held now; without one there
    // are no clusters or legend to refresh.
    if (area<LibraryOpeningCoordinator>(*this).snapshotObserved().untracked()) {
        clusterInfoForCurrentFilter();
        area<MapCoordinator>(*this).refreshMapLegend();
    }
}

// The selected sample and an example search are refreshed independently, so both, one or neither
// may run. An example without a reference sample is left as it is.
void AppModel::similarSoundsWeightsChanged() {
    if (const auto focused = selectionState_->selectedID()) {
        map_->setSweep({});
        area<SearchCoordinator>(*this).updateSimilar(*focused);
    }
    // Example results follow the new weights.
    if (const auto* example = library_->search().example(); example && example->referenceID)
        area<SearchCoordinator>(*this).showSimilar(*example->referenceID);
}

}  // namespace velk
