#include <algorithm>
#include <cmath>
#include <utility>

#include "VelkCore/Features/Library/Library/Filtering/LibraryColumns.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/DataStructures/IDSet.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"

namespace velk {

void AppModel::setExportManualLabelsOnly(bool manualOnly) {
    exportManualLabelsOnly_.set(manualOnly);
    preferences_->set(exportManualOnlyKey, manualOnly);
}

void AppModel::setContributionEnabled(bool enabled) {
    contributionEnabled_.set(enabled);
    preferences_->set(contributionKey, enabled);
    if (enabled) refreshContributionEligibility();
}

void AppModel::setRoots(std::vector<RootRecord> roots) {
    const auto& old = roots_.untracked();
    // A change of volume identity alone keeps the watched paths.
    const bool samePaths = std::equal(old.begin(), old.end(), roots.begin(), roots.end(),
                                      [](const RootRecord& a, const RootRecord& b) { return a.path == b.path; });
    roots_.set(std::move(roots));
    if (!samePaths) restartWatcher();
}

void AppModel::setVisibleRows(std::vector<std::int32_t> rows) {
    if (visibleRows_.set(std::move(rows))) cache_->visibleRowSet.reset();
}

void AppModel::setErrorMessage(std::optional<std::string> message) {
    if (errorMessage_.set(std::move(message))) errorDetail_.set(std::nullopt);
}

void AppModel::bumpListViewRevision() {
    listViewRevision_.modify([](std::int64_t& revision) { ++revision; });
}

void AppModel::bumpJoinedLinksRevision() {
    joinedLinksRevision_.modify([](std::int64_t& revision) { ++revision; });
}

const LibraryColumns& AppModel::filterColumns() const {
    return cache_->filterColumns;
}

const LibraryView& AppModel::listView() const {
    return library_->viewMode() == ViewMode::places ? placesView_.get() : libraryView_.get();
}

std::int64_t AppModel::listTotal() const {
    return listView().total;
}

LibraryRecords AppModel::libraryRecords() const {
    const auto& table = sampleByID_.get();
    return LibraryRecords(table, std::min(table.count(), filterColumns().libraryCount()));
}

std::optional<SampleRecord> AppModel::visibleSample(std::int64_t position) const {
    const auto& rows = visibleRows_.get();
    if (position < 0 || position >= static_cast<std::int64_t>(rows.size())) return std::nullopt;
    const auto* record = sampleByID_.get().recordAt(rows[static_cast<std::size_t>(position)]);
    return record ? std::optional<SampleRecord>(*record) : std::nullopt;
}

IDRowMap AppModel::visiblePositions() const {
    const auto& columns = filterColumns();
    std::vector<std::int64_t> ids;
    ids.reserve(visibleRows_.get().size());
    // Rows beyond the columns (a list built before the columns shrank) have
    // no id to give.
    for (const auto row : visibleRows_.get())
        if (row >= 0 && row < columns.count()) ids.push_back(columns.ids()[static_cast<std::size_t>(row)]);
    return IDRowMap(ids);
}

const BitSet& AppModel::visibleRowSet() {
    const auto& rows = visibleRows_.get();
    if (!cache_->visibleRowSet) cache_->visibleRowSet = BitSet::withRows(filterColumns().count(), rows);
    return *cache_->visibleRowSet;
}

std::shared_ptr<const EmbeddingProvider> AppModel::embedder() const {
    const auto& mode = modelState_->embeddingMode();
    return mode ? mode->provider() : nullptr;
}

bool AppModel::showWelcome() const {
    return onboarding_.get().isWelcomeOpen();
}

void AppModel::setShowWelcome(bool show) {
    onboarding_.modify([show](Onboarding& onboarding) { onboarding.setWelcomeOpen(show); });
}

void AppModel::listedRecordChanged(std::int64_t sampleID) {
    cache_->recordChanges.insert(sampleID);
    recordChangeRevision_.modify([](std::int64_t& revision) { ++revision; });
}

void AppModel::setSelectedPlaceIDs(std::optional<std::vector<std::int64_t>> ids) {
    if (library_->inputs().selectedPlaceIDs == ids) return;
    library_->modifyInputs([&ids](LibraryInputs& inputs) { inputs.selectedPlaceIDs = std::move(ids); });
    refilterPlaces();
}

void AppModel::setSortOrder(const std::vector<SortDescriptor>& descriptors) {
    const auto choice = sortChoice(descriptors);
    if (!choice || *choice == library_->sortChoice()) return;
    library_->setSort(*choice);
    requestOrder();
}

void AppModel::playerStateChanged(const PlaybackState& state) {
    splits_->splitPlayerStateChanged(state);
    // While effects play the sound, the player's own playing states are not
    // what is heard; a stopped state still is.
    if (!usesEffects() || !state.isAuditioning()) playing_->setPlayback(state);
}

void AppModel::viewModeSwitch(ViewMode from, ViewMode to) {
    // Leaving the places map forgets the chosen pin, without a refilter.
    if (from == ViewMode::places)
        library_->modifyInputs([](LibraryInputs& inputs) { inputs.selectedPlaceIDs.reset(); });
    if (to == ViewMode::library) refilterLibrary();
    if (to == ViewMode::places) refilterPlaces();
    if (to == ViewMode::places || from == ViewMode::places) bumpListViewRevision();
    selectVisibleRows();
    if (to != ViewMode::map) return;
    // A snapshot that arrived while the map was not shown loads now, once.
    if (auto version = std::exchange(services_->pendingAnalysisModelVersion, std::nullopt))
        loadAnalysisSnapshotAsync(std::move(*version));
    if (snapshot_.untracked()) {
        clusterInfoForCurrentFilter();
        soundMap().refreshMapLegend();
    }
}

void AppModel::aspectWeightsChanged() {
    if (const auto focused = selectionState_->selectedID()) {
        map_->setSweep({});
        search_->updateSimilar(*focused);
    }
    // Example results follow the new weights.
    if (const auto* example = library_->search().example(); example && example->referenceID)
        search_->showSimilar(*example->referenceID);
}

std::vector<std::pair<std::string_view, const ObservedBase*>> AppModel::observables() const {
    return {
            {"roots", &roots_},
            {"sampleByID", &sampleByID_},
            {"visibleRows", &visibleRows_},
            {"libraryView", &libraryView_},
            {"placesView", &placesView_},
            {"listViewRevision", &listViewRevision_},
            {"libraryPhase", &libraryPhase_},
            {"recordChangeRevision", &recordChangeRevision_},
            {"joinedLinksRevision", &joinedLinksRevision_},
            {"folderTree", &folderTree_},
            {"visibleFolderTree", &visibleFolderTree_},
            {"unavailableRootIDs", &unavailableRootIDs_},
            {"failedCount", &failedCount_},
            {"snapshot", &snapshot_},
            {"clusterRows", &clusterRows_},
            {"relocation", &relocation_},
            {"rootRemoval", &rootRemoval_},
            {"sampleRemoval", &sampleRemoval_},
            {"onboarding", &onboarding_},
            {"demoProgress", &demoProgress_},
            {"demoRetry", &demoRetry_},
            {"undoList", &undoList_},
            {"coverThumbnails", &coverThumbnails_},
            {"showKit", &showKit_},
            {"showExport", &showExport_},
            {"exportIDs", &exportIDs_},
            {"updateActivity", &updateActivity_},
            {"patternSaveProblem", &patternSaveProblem_},
            {"exportManualLabelsOnly", &exportManualLabelsOnly_},
            {"contributionEnabled", &contributionEnabled_},
            {"contributionRunning", &contributionRunning_},
            {"contributionResult", &contributionResult_},
            {"contributionEligibleCount", &contributionEligibleCount_},
            {"showContributionPrompt", &showContributionPrompt_},
            {"contributionPromptCount", &contributionPromptCount_},
            {"statusMessage", &statusMessage_},
            {"errorMessage", &errorMessage_},
            {"errorDetail", &errorDetail_},
    };
}

}  // namespace velk
