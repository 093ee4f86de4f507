// The model's side of the background library passes: it binds the passes
// to the open library and gives them the model's state to read and write.
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VelkCore/Features/Library/Library/Filtering/PlaceFilter.hpp"
#include "VelkCore/Features/Library/Map/ClusterNamer.hpp"
#include "VelkCore/Features/Library/Map/MapColoring.hpp"
#include "VelkCore/Features/Search/ExampleSearcher.hpp"
#include "VelkCore/Features/Search/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Core/ClusterLegend.hpp"
#include "VelkStudio/Coordination/Core/DevicesState.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryPlaces.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySnapshotReads.hpp"
#include "VelkStudio/Coordination/Core/IndexingDriver.hpp"
#include "VelkStudio/Coordination/Core/IndexingWork.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/Core/StoreIndexingWork.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"

namespace velk {

// What the passes read and write on the model.
class AppModel::PassHost final : public IndexingHost {
public:
    explicit PassHost(AppModel& model) : model_(model) {}

    void setStatusMessage(const std::string& text) override { model_.setStatusMessage(text); }
    void postError(const std::string& sentence) override { model_.showFailure(sentence); }
    void show(const std::exception& error, const std::string& sentence) override { model_.show(error, sentence); }
    // Each model problem is shown once while the application runs.
    void showModelProblem(const std::string& problem) override {
        if (model_.services().shownModelProblems.insert(problem).second) model_.showFailure(problem);
    }
    void setSkippedModels(std::vector<std::string> models) override {
        if (model_.modelState().skipped() != models) model_.modelState().setSkipped(std::move(models));
    }
    void useEmbeddingMode(const EmbeddingMode& mode) override {
        ModelState& state = model_.modelState();
        state.setEmbeddingMode(mode);
        ModelCapabilities capabilities = state.capabilities();
        capabilities.embedding = mode.capability();
        state.setCapabilities(std::move(capabilities));
    }
    void reportModelStoppedWorking(const std::string& failure, std::int64_t) override {
        showModelProblem(failure);
    }
    void setFailedCount(std::int64_t count) override { model_.libraryData().setFailedCount(count); }
    void reloadSamples() override { model_.opening().reloadSamples(false); }
    void reloadLocations() override { model_.places().reloadLocations(); }
    void bumpFileInfoRevision() override { model_.editorState().bumpFileInfoRevision(); }
    void speciesChanged() override { model_.fieldState().speciesChanged(); }
    void stopWaitingForFirstIndex() override {
        // A demo waiting for this indexing goes back to idle too.
        Onboarding onboarding = model_.onboarding();
        onboarding.indexingStopped();
        model_.setOnboarding(onboarding);
    }
    std::vector<RootRecord> roots() override { return model_.libraryData().roots(); }
    bool hasDevices() override { return model_.devices().hasDevices(); }
    std::shared_ptr<const AnalysisSnapshot> analysisSnapshot() override { return model_.snapshot(); }
    void setAnalysisSnapshot(std::shared_ptr<const AnalysisSnapshot> snapshot) override {
        model_.setSnapshot(std::move(snapshot));
    }
    std::int64_t clusterCount() override { return model_.soundMap().clusterCount(); }
    void setClusterCount(std::int64_t count) override { model_.soundMap().setClusterCount(count); }
    void afterSnapshotChange(bool layoutChanged) override { model_.afterSnapshotChange(layoutChanged); }

private:
    AppModel& model_;
};

IndexingDriver& AppModel::indexingDriver() {
    if (!indexingDriver_) {
        passHost_ = std::make_shared<PassHost>(*this);
        indexingDriver_ = IndexingDriver::make(queue_, indexingState(), *services_, *passHost_);
    }
    // Bound to the library that is open now; none while none is.
    LibraryStore* store = services_->analyzer ? services_->store.get() : nullptr;
    if (store != indexedStore_) {
        indexedStore_ = store;
        std::shared_ptr<IndexingWork> work;
        if (store) {
            work = indexingWork_ ? indexingWork_(*store, *services_->analyzer)
                                 : std::make_shared<StoreIndexingWork>(*store, *services_->analyzer);
        }
        indexingDriver_->setWork(std::move(work));
    }
    return *indexingDriver_;
}

void AppModel::startIndexing(const IndexingSchedule::Scan& scan) { indexingDriver().startIndexing(scan); }
void AppModel::cancelIndexing() { indexingDriver().cancelIndexing(); }
void AppModel::relayout() { indexingDriver().relayout(); }
void AppModel::requestClusterCount(std::int64_t k) { indexingDriver().setClusterCount(k); }
bool AppModel::isIndexingIdle() { return !indexingDriver().isBusy(); }

void AppModel::afterSnapshotChange(bool layoutChanged) {
    // A stored snapshot still loading must not replace this one.
    ++services_->analysisSnapshotToken;
    services_->pendingAnalysisModelVersion.reset();
    if (services_->analysisSnapshotTask) services_->analysisSnapshotTask->cancel();
    services_->analysisSnapshotTask.reset();

    if (layoutChanged) soundMap().modifyMapRevision([](MapRevision& revision) { ++revision.layout; });
    soundMap().modifyMapRevision([](MapRevision& revision) { ++revision.clusters; });
    soundMap().refreshMapColoring();
    soundMap().refreshMapUnavailable();
    if (map().axes()) soundMap().refreshMapLayout();

    if (services_->segmentCache) services_->segmentCache->invalidate();
    if (services_->textSearcher) services_->textSearcher->invalidate();
    if (services_->exampleSearcher) services_->exampleSearcher->invalidate();
    search_->setSoundSearchState(SoundSearchState());
    search_->setSoundSegments({});
    search_->forgetWrittenCaptions();
    search_->prepareTextSearch();
    search_->scheduleSoundSearch();
    if (playing().hoverRow()) playing().setHoverRow(std::nullopt);
    buildClusterInfo();
    if (const auto selected = selectionState().selectedID()) search_->updateSimilar(*selected);
}

void AppModel::buildClusterInfo() {
    const std::int64_t token = ++services_->clusterInfoToken;
    const std::shared_ptr<const AnalysisSnapshot> analysis = snapshot();
    if (services_->clusterTask) services_->clusterTask->cancel();
    if (!analysis) {
        setClusterRows(nullptr);
        services_->clusterTask.reset();
        if (!soundMap().clusterInfo().empty()) soundMap().setClusterInfo({});
        cache_->clusterWholeInfo.clear();
        return;
    }
    const SampleTable& table = libraryData_->sampleByID();
    auto rows = std::make_shared<const ClusterRows>(analysis->index.ids(),
                                                    [&](std::int64_t id) { return table[id]; });
    setClusterRows(rows);
    services_->clusterTask = BackgroundTask::runPublishing<AppModel, std::vector<ClusterInfo>>(
        queue_, weak_from_this(),
        [analysis, rows](const TaskHandle&) { return ClusterLegend::wholeLibrary(analysis->clusters, *rows); },
        [token](AppModel& model) { return model.services_->clusterInfoToken == token; },
        [](AppModel& model, std::vector<ClusterInfo> legend) {
            model.cache_->clusterWholeInfo = std::move(legend);
            model.clusterInfoForCurrentFilter();
        });
    holdStoreTask(*services_->clusterTask);
}

void AppModel::clusterInfoForCurrentFilter() {
    const std::shared_ptr<const AnalysisSnapshot> analysis = snapshot();
    if (!analysis) return;
    const std::optional<BitSet> mask = libraryData_->mapMask(*analysis);
    const auto dots = static_cast<std::int64_t>(analysis->clusters.size());
    soundMap().setMapVisibleCount(mask ? mask->population() : dots);
    soundMap().setMapFiltered(MapLegend::hidesAny(mask, dots));
    const std::vector<ClusterInfo>& whole = cache_->clusterWholeInfo;
    if (!soundMap().mapFiltered()) {
        if (soundMap().clusterInfo() != whole) soundMap().setClusterInfo(whole);
        return;
    }
    std::shared_ptr<const ClusterRows> rows = clusterRows();
    if (!rows) {
        const SampleTable& table = libraryData_->sampleByID();
        rows = std::make_shared<const ClusterRows>(analysis->index.ids(), [&](std::int64_t id) { return table[id]; });
    }
    std::vector<ClusterInfo> legend = ClusterLegend::forFilter(analysis->clusters, *rows, mask, whole);
    if (soundMap().clusterInfo() != legend) soundMap().setClusterInfo(std::move(legend));
}

}  // namespace velk
