/*
 * Forwards requests for library passes to one lazily made driver, and brings the rest of the
 * application up to date after each new analysis snapshot. Requests go through driver(), which
 * first rebinds the driver's work when another library has been opened or the library has closed.
 * After a snapshot change, late loads are cut off first, then the map, the search caches and the
 * group legend follow. Background results are matched against counters in AppServices, so an older
 * task cannot overwrite a newer one's result.
 */
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"

#include <utility>
#include <vector>

#include "VelkCore/Features/Library/Map/ClusterNamer.hpp"
#include "VelkCore/Features/Search/ExampleSearcher.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Features/Search/SegmentIndex.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Map/ClusterLegend.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingDriver.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/Indexing/StoreIndexingWork.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingModelHost.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"

namespace velk {

IndexingCoordinator::IndexingCoordinator(IndexingModelHost& host, IndexingHost& passes, MakeWork makeWork)
    : host_(host), passes_(passes), makeWork_(std::move(makeWork)) {}

IndexingCoordinator::~IndexingCoordinator() { stopAndWait(); }

// Call this for each request instead of keeping the result's binding: the work is compared with
// the open library on each call and replaced when they differ. A store without an analyzer counts
// as no library, and the driver then gets null work, on which its requests do nothing.
IndexingDriver& IndexingCoordinator::driver() {
    AppServices& services = host_.services();
    if (!driver_) driver_ = IndexingDriver::make(host_.queue(), host_.indexingState(), services, passes_);
    // Bound to the library that is open now; none while none is.
    LibraryStore* store = services.analyzer ? services.store.get() : nullptr;
    if (store != indexedStore_) {
        indexedStore_ = store;
        std::shared_ptr<IndexingWork> work;
        if (store) {
            work = makeWork_ ? makeWork_(*store, *services.analyzer)
                             : std::make_shared<StoreIndexingWork>(*store, *services.analyzer);
        }
        driver_->setWork(std::move(work));
    }
    return *driver_;
}

void IndexingCoordinator::stopAndWait() {
    // Uses driver_ directly, as driver() would create one and bind it to the library just to stop
    // it.
    if (driver_) driver_->stopAndWait();
}

void IndexingCoordinator::startIndexing(const IndexingSchedule::Scan& scan) { driver().startIndexing(scan); }
void IndexingCoordinator::rescanLibrary() { driver().rescanLibrary(); }
void IndexingCoordinator::cancelIndexing() { driver().cancelIndexing(); }
void IndexingCoordinator::relayout() { driver().relayout(); }
void IndexingCoordinator::requestClusterCount(std::int64_t k) { driver().setClusterCount(k); }
bool IndexingCoordinator::isIdle() { return !driver().isBusy(); }

void IndexingCoordinator::afterSnapshotChange(bool layoutChanged) {
    AppServices& services = host_.services();
    // A stored snapshot still loading must not replace this one.
    ++services.analysisSnapshotToken;
    services.pendingAnalysisModelVersion.reset();
    if (services.analysisSnapshotTask) services.analysisSnapshotTask->cancel();
    services.analysisSnapshotTask.reset();

    host_.refreshMapForSnapshot(layoutChanged);

    // These caches were filled from the previous snapshot, so they are emptied before
    // prepareTextSearch() and scheduleSoundSearch() below start new work.
    if (services.segmentCache) services.segmentCache->invalidate();
    if (services.textSearcher) services.textSearcher->invalidate();
    if (services.exampleSearcher) services.exampleSearcher->invalidate();
    SearchCoordinator& search = host_.search();
    search.setSoundSearchState(SoundSearchState());
    search.setSoundSegments({});
    search.forgetWrittenCaptions();
    search.prepareTextSearch();
    search.scheduleSoundSearch();
    host_.clearHoverRow();
    buildClusterInfo();
    // The similar samples of the selection came from the old snapshot as well, so they are asked
    // for again, last, when the caches are already cleared.
    if (const auto selected = host_.selectedID()) search.updateSimilar(*selected);
}

void IndexingCoordinator::buildClusterInfo() {
    AppServices& services = host_.services();
    // Raised on each call, also when there is no analysis, so a legend still being computed can no
    // longer publish. If one call gets 5 and the next 6, the first task finds 6 at the end and its
    // result is dropped.
    const std::int64_t token = ++services.clusterInfoToken;
    const std::shared_ptr<const AnalysisSnapshot> analysis = host_.analysisSnapshot();
    if (services.clusterTask) services.clusterTask->cancel();
    if (!analysis) {
        host_.setClusterRows(nullptr);
        services.clusterTask.reset();
        // The empty legend is set only if there was something to clear, which spares a needless
        // change.
        if (!host_.clusterInfo().empty()) host_.setClusterInfo({});
        host_.cache().clusterWholeInfo.clear();
        return;
    }
    const SampleTable& table = host_.samples();
    auto rows = std::make_shared<const ClusterRows>(analysis->index.ids(),
                                                    [&](std::int64_t id) { return table[id]; });
    host_.setClusterRows(rows);
    // Published while the model lives, which owns this coordinator.
    const std::shared_ptr<IndexingCoordinator> self(host_.lifetime().lock(), this);
    services.clusterTask = BackgroundTask::runPublishing<IndexingCoordinator, std::vector<ClusterInfo>>(
        host_.queue(), self,
        [analysis, rows](const TaskHandle&) { return ClusterLegend::wholeLibrary(analysis->clusters, *rows); },
        [token](IndexingCoordinator& indexing) { return indexing.host_.services().clusterInfoToken == token; },
        [](IndexingCoordinator& indexing, std::vector<ClusterInfo> legend) {
            // The whole-library legend is cached first, and the legend for the current filter is
            // made after it.
            indexing.host_.cache().clusterWholeInfo = std::move(legend);
            indexing.host_.clusterInfoForCurrentFilter();
        });
    host_.holdStoreTask(*services.clusterTask);
}

}  // namespace velk
