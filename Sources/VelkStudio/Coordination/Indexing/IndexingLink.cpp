// The application model as the host of the indexing area and of its passes.

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Species/SpeciesCapability.hpp"
#include "VelkStudio/Coordination/Models/ModelPacksCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingModelHost.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"

namespace velk {

// Serves the indexing area by passing its calls on to the model and to the other areas. Each area
// is looked up at the moment of the call and not kept, so this object can be made without having
// them at hand.
class IndexingLink : public ModelLink<IndexingModelHost> {
public:
    using ModelLink::ModelLink;

    AppServices& services() override { return model_.services(); }
    IndexingState& indexingState() override { return model_.indexingState(); }
    LibraryCache& cache() override { return model_.cache(); }

    // The snapshot is shared and const: a caller that keeps this pointer still has the old,
    // unchanged snapshot after a newer one has taken its place.
    std::shared_ptr<const AnalysisSnapshot> analysisSnapshot() const override {
        return area<LibraryOpeningCoordinator>(model_).snapshot();
    }
    // Hands over the rows alone. They go to the library opening area, while the cluster info goes
    // to the map's area through setClusterInfo.
    void setClusterRows(std::shared_ptr<const ClusterRows> rows) override {
        area<LibraryOpeningCoordinator>(model_).setClusterRows(std::move(rows));
    }
    // Returns a reference and not a copy, so it should not be held across a call to
    // setClusterInfo.
    const std::vector<ClusterInfo>& clusterInfo() const override { return area<MapCoordinator>(model_).clusterInfo(); }
    void setClusterInfo(std::vector<ClusterInfo> info) override {
        area<MapCoordinator>(model_).setClusterInfo(std::move(info));
    }
    void clusterInfoForCurrentFilter() override { model_.clusterInfoForCurrentFilter(); }

    // The cluster revision rises on every call, the layout revision only when the layout changed.
    // From layout 3 and clusters 5, a call with true gives 4 and 6, and a call with false gives 3
    // and 6. Both are raised before the refreshes, which therefore run with the new numbers in
    // place.
    void refreshMapForSnapshot(bool layoutChanged) override {
        if (layoutChanged)
            area<MapCoordinator>(model_).modifyMapRevision([](MapRevision& revision) { ++revision.layout; });
        area<MapCoordinator>(model_).modifyMapRevision([](MapRevision& revision) { ++revision.clusters; });
        area<MapCoordinator>(model_).refreshMapColoring();
        area<MapCoordinator>(model_).refreshMapUnavailable();
        // Depends on the map having axes and not on `layoutChanged`, so with axes set the layout
        // is refreshed even after a change of clusters alone.
        if (model_.map().axes()) area<MapCoordinator>(model_).refreshMapLayout();
    }
    SearchCoordinator& search() override { return area<SearchCoordinator>(model_); }
    void clearHoverRow() override {
        // With no hover row there is nothing to clear, and the setter is not called.
        if (area<PlaybackCoordinator>(model_).hoverRow()) area<PlaybackCoordinator>(model_).setHoverRow(std::nullopt);
    }
};

// What the passes read and write on the model.
class IndexingPassLink final : public IndexingHost {
public:
    // Keeps a reference to the model, which must outlive this object.
    explicit IndexingPassLink(AppModel& model) : model_(model) {}

    // With the library's writes frozen (a damaged file, or one made by a
    // newer version) every pass fails for that alone, and the library's own
    // sentence says why and offers the way out: a pass's failure must not
    // take its place.
    bool writesFrozen(const std::string& sentence) {
        // No store counts as not frozen, so a failure with no library open is still shown to the
        // user.
        const LibraryStore* store = model_.services().store.get();
        if (!store || !store->isReadOnly()) return false;
        // The sentence goes to the log, since the callers return without showing it once this
        // gives true.
        Log::indexing().notice("Not shown, the library being read-only: " + sentence);
        return true;
    }

    void setStatusMessage(const std::string& text) override {
        area<MessagesCoordinator>(model_).setStatusMessage(text);
    }
    void postError(const std::string& sentence) override {
        // Asked before anything is shown: a true answer means the sentence has already been logged
        // and the message must be dropped.
        if (writesFrozen(sentence)) return;
        area<MessagesCoordinator>(model_).showFailure(sentence);
    }
    void show(const std::exception& error, const std::string& sentence) override {
        if (writesFrozen(sentence)) return;
        area<MessagesCoordinator>(model_).show(error, sentence);
    }
    // Each model problem is shown once while the application runs.
    void showModelProblem(const std::string& problem) override { area<ModelPacksCoordinator>(model_).showModelProblem(problem); }
    void setSkippedModels(std::vector<std::string> models) override {
        // The same list set again is left alone, so the model state is touched only when the
        // skipped models differ, in content or in order.
        if (model_.modelState().skipped() != models) model_.modelState().setSkipped(std::move(models));
    }
    void useEmbeddingMode(const EmbeddingMode& mode) override {
        // Stored first, so that the refresh of the capabilities below runs with the new mode
        // already in the model state.
        model_.modelState().setEmbeddingMode(mode);
        area<ModelPacksCoordinator>(model_).refreshCapabilities(std::nullopt);
    }
    void reportModelStoppedWorking(const std::string& failure, std::int64_t waiting) override {
        area<ModelPacksCoordinator>(model_).reportModelStoppedWorking(failure, waiting);
    }
    void setFailedCount(std::int64_t count) override { area<LibraryDataCoordinator>(model_).setFailedCount(count); }
    void reloadSamples() override { area<LibraryOpeningCoordinator>(model_).reloadSamples(false); }
    void afterListReloads(std::function<void()> then) override {
        area<LibraryOpeningCoordinator>(model_).afterReloads(std::move(then));
    }
    void reloadLocations() override { area<PlacesCoordinator>(model_).reloadLocations(); }
    void bumpFileInfoRevision() override { model_.editorState().bumpFileInfoRevision(); }
    void speciesChanged() override {
        // The field state hears of the change before the species capability is worked out again
        // from the model state.
        model_.fieldState().speciesChanged();
        SpeciesCapability::refresh(model_.modelState(), std::nullopt);
    }
    void stopWaitingForFirstIndex() override {
        // A demo waiting for this indexing goes back to idle too.
        Onboarding onboarding = area<FirstRunCoordinator>(model_).onboarding();
        onboarding.indexingStopped();
        // `onboarding` is a local copy, so the stop recorded on it reaches the area only through
        // this call.
        area<FirstRunCoordinator>(model_).setOnboarding(onboarding);
    }
    // Returned by value: a pass can walk its own list of roots while the area's list changes.
    std::vector<RootRecord> roots() override { return area<LibraryDataCoordinator>(model_).roots(); }
    bool hasDevices() override { return model_.devices().hasDevices(); }
    std::shared_ptr<const AnalysisSnapshot> analysisSnapshot() override {
        return area<LibraryOpeningCoordinator>(model_).snapshot();
    }
    // Goes to the same area that analysisSnapshot reads from, here and in IndexingLink, so the
    // passes and the indexing area share one snapshot. Setting it does not refresh the map, which
    // is left to afterSnapshotChange.
    void setAnalysisSnapshot(std::shared_ptr<const AnalysisSnapshot> snapshot) override {
        area<LibraryOpeningCoordinator>(model_).setSnapshot(std::move(snapshot));
    }
    std::int64_t clusterCount() override { return area<MapCoordinator>(model_).clusterCount(); }
    // The count is passed on as given, with no range applied here.
    void setClusterCount(std::int64_t count) override { area<MapCoordinator>(model_).setClusterCount(count); }
    // The one call here that leads back to the indexing area itself. That area is made after this
    // adaptor, so it can be looked up only once it exists, never in the constructor.
    void afterSnapshotChange(bool layoutChanged) override {
        area<IndexingCoordinator>(model_).afterSnapshotChange(layoutChanged);
    }

private:
    AppModel& model_;
};

// The area's two adaptors, made together and gone after it.
class IndexingLinks final : public IndexingLink {
public:
    // Both adaptors work on the same model. The base is built before `passes`, and neither needs
    // the other.
    explicit IndexingLinks(AppModel& model) : IndexingLink(model), passes(model) {}
    IndexingPassLink passes;
};

// Right after search, where the root made it. Its passes stop when the root
// begins to go (~AppModel), before any area goes, so it may go first.
VELK_MADE_AREA(IndexingCoordinator, 186, [](AppModel& model, AppModelOptions& options) {
    // Made on the heap so that its address stays the same when ownership moves: the `passes`
    // reference below must remain valid for the coordinator.
    auto links = std::make_unique<IndexingLinks>(model);
    // Taken before the move below, because `links` is null after it and could no longer be
    // followed to `passes`.
    IndexingHost& passes = links->passes;
    // The links are handed over together with the coordinator that uses them. The indexing work is
    // moved out of the options, so nothing later should count on finding it there.
    return MadeAreas::hold<IndexingCoordinator>(std::move(links), passes, std::move(options.indexingWork));
})
}  // namespace velk
