/*
 * Rebuilds the library's in-memory picture on a background task and swaps it in on the main queue.
 * A reload asks the request counter for a generation, the build runs from values copied
 * beforehand, and the result is posted back, where it is applied, reported as failed or dropped as
 * outdated. Each run must end by telling the counter it is finished, since that is what starts a
 * reload asked for in the meantime. Store tasks are also held here, so that they can be cancelled
 * and waited for together.
 */
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Places/PlacesCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"

#include <algorithm>
#include <exception>

#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/DevicesState.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Features/Library/Map/MapColorMode.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

namespace {
constexpr const char* reloadFailedSentence =
    "Could not reload the library. The list still shows the files it had, and your files are unchanged.";
}  // namespace

// Finished handles are dropped on each add, which keeps the list from growing with every reload.
void AppModel::holdStoreTask(TaskHandle task) {
    std::erase_if(storeTasks_, [](const TaskHandle& held) { return held.isFinished(); });
    storeTasks_.push_back(std::move(task));
}

// Each handle is asked, because finished ones stay in the list until the next task is added; a
// list that is not empty does not mean work is running.
bool AppModel::hasRunningJobs() const {
    return std::any_of(storeTasks_.begin(), storeTasks_.end(), [](const TaskHandle& task) { return !task.isFinished(); });
}

void AppModel::waitForStoreTasks() {
    // Pictures, orders and searches stop early; writes of the user's files
    // never read the flag and run to their end.
    for (const TaskHandle& task : storeTasks_) task.cancel();
    // Waiting starts only after every task has been told to stop, so they wind down side by side
    // instead of one after another.
    for (const TaskHandle& task : storeTasks_) task.wait();
    storeTasks_.clear();
}

// The refreshing flag only decides whether the library phase shows the reload; the build is the
// same either way.
void AppModel::reloadSamples(bool refreshing) {
    if (!services_->store) return;
    if (refreshing) {
        changeLibraryPhase([](LibraryPhase& phase) { (void)phase.beginRefreshing(); });
    }
    // No generation means that no build starts from here. finishSnapshot picks up the waiting
    // request when the current run ends.
    if (const auto generation = cache_->snapshotRequests.request()) startSnapshot(*generation);
}

// Copies everything the build needs while still on the main queue, since the task must not read
// the model's state from its own thread. The store is the exception: it is passed as a raw pointer
// and has to outlive the task, which is why the task is also handed to holdStoreTask.
void AppModel::startSnapshot(std::int64_t generation) {
    if (!services_->store) return;
    LibraryStore* store = services_->store.get();
    const std::vector<RootRecord> roots = roots_.untracked();
    const bool includeDevices = devices().hasDevices();
    const LibrarySortChoice sort = library_->inputs().sort;
    const std::int64_t metadataRevision = editorState().fileInfoRevision();
    // Every record edit moves the edit version; a build made under an older
    // one would bring the edited values back.
    const std::int64_t builtFor = cache_->editVersion;
    // A weak pointer lets the model go away during a build; the posted result then finds no owner
    // and is discarded.
    std::weak_ptr<AppModel> owner = weak_from_this();
    MainQueue& queue = queue_;
    cache_->snapshotTask = TaskHandle::run([=, &queue](const TaskHandle&) {
        SnapshotOutcome outcome;
        try {
            outcome.snapshot = std::make_shared<LibrarySnapshot>(
                LibrarySnapshot::build(*store, roots, includeDevices, sort, metadataRevision));
        } catch (const std::exception& error) {
            // An outcome without a snapshot is how finishSnapshot recognises a failure; the
            // message is only for the log.
            outcome.message = error.what();
        }
        queue.post([owner, generation, builtFor, outcome = std::move(outcome)]() mutable {
            if (const auto model = owner.lock()) model->finishSnapshot(generation, builtFor, std::move(outcome));
        });
    });
    holdStoreTask(*cache_->snapshotTask);
}

void AppModel::finishSnapshot(std::int64_t generation, std::int64_t version, SnapshotOutcome outcome) {
    auto& requests = cache_->snapshotRequests;
    // A result from an outdated generation is ignored, errors included, but the run is still
    // closed below.
    if (requests.isCurrent(generation)) {
        if (!outcome.snapshot) {
            std::string log = "Could not reload the library: ";
            log += outcome.message.value_or("");
            Log::storage().error(log);
            setErrorMessage(std::string(reloadFailedSentence));
            setErrorDetail(std::nullopt);
            changeLibraryPhase([](LibraryPhase& phase) {
                // A failure during the first opening leaves nothing to show, so the phase becomes
                // failed. A later one only ends the refresh, and the old list stays.
                if (phase.isOpening()) {
                    phase.failed();
                } else {
                    phase.finishedRefreshing();
                }
            });
        } else if (requests.accept(generation, version, cache_->editVersion) ==
                   LibrarySnapshotRequests::Acceptance::apply) {
            applySnapshot(std::move(*outcome.snapshot));
        } else {
            // An edit landed while this was built: build again, after this run.
            reloadSamples(false);
        }
    }
    // Runs on every path, including failure and outdated results. Skipping it would leave the
    // counter believing a build is still under way, and waiting reloads would not start.
    if (const auto next = requests.finish()) startSnapshot(*next);
}

// Swaps in all parts of a snapshot in one go on the main queue. The order matters: ids are saved
// before the table is replaced, dependent caches and revisions follow it, and refilter runs once
// they are all in place.
void AppModel::applySnapshot(LibrarySnapshot snapshot) {
    // A pending text search keeps showing the same samples, at their new rows.
    const bool pending = search_->searchPending();
    // Rows are only positions in the present table, so the ids have to be collected before
    // setSampleByID. If id 12 moves from row 3 to row 5, it is found again by its id.
    std::vector<std::int64_t> shownIDs;
    if (pending) shownIDs = idsOfRows(visibleRows_.untracked());

    // The set is built with the largest USB id, or 0 when there are none; ids 3, 9 and 4 give 9.
    // This and the loop below must come before usbSamples is moved away.
    IDSet usbIDs(snapshot.usbSamples.empty()
                     ? 0
                     : std::max_element(snapshot.usbSamples.begin(), snapshot.usbSamples.end(),
                                        [](const SampleRecord& a, const SampleRecord& b) { return a.id < b.id; })
                           ->id);
    for (const auto& record : snapshot.usbSamples) usbIDs.insert(record.id);
    devices().setSamples(std::move(snapshot.usbSamples));
    cache_->usbSampleIDs = std::move(usbIDs);

    editorState().replaceTrims({snapshot.trims.begin(), snapshot.trims.end()});
    devices().setValues(std::move(snapshot.deviceValues));
    places_->setLocations(std::move(snapshot.locations));

    setSampleByID(std::move(snapshot.table));
    hasLibrarySnapshot_ = true;
    cache_->filterColumns = std::move(snapshot.columns);
    cache_->libraryRows = std::move(snapshot.libraryRows);
    cache_->locatedRows = std::move(snapshot.locatedRows);

    if (pending) {
        const auto& table = sampleByID_.untracked();
        std::vector<std::int32_t> rows;
        rows.reserve(shownIDs.size());
        for (const std::int64_t id : shownIDs) {
            // Samples that are no longer in the new table drop out, and the others keep their
            // order.
            if (const auto row = table.rowForID(id)) rows.push_back(static_cast<std::int32_t>(*row));
        }
        setVisibleRows(std::move(rows));
    }

    ++cache_->dataVersion;
    ++cache_->countsRevision;
    // The revision is raised first, so the counts that came with the snapshot are stored under the
    // new number.
    cache_->libraryCountsMemo.accept(std::move(snapshot.counts), cache_->countsRevision);
    bumpJoinedLinksRevision();

    cache_->libraryOrder = std::move(snapshot.order);
    ++cache_->orderRevision;

    unavailableRootIDs_.set({snapshot.unavailableRootIDs.begin(), snapshot.unavailableRootIDs.end()});
    setFolderTree(std::move(snapshot.folderTree));
    setVisibleFolderTree(folderTree_.untracked());

    soundMap().refreshMapUnavailable();
    if (snapshot_.untracked()) {
        buildClusterInfo();
        if (map().colorMode() != MapColorMode::cluster) soundMap().refreshMapColoring();
        if (map().axes()) soundMap().refreshMapLayout();
    } else if (services_->pendingAnalysisModelVersion) {
        const std::string version = *services_->pendingAnalysisModelVersion;
        // The version is copied before the reset destroys it, and clearing it means that later
        // snapshots do not start the same load again.
        services_->pendingAnalysisModelVersion.reset();
        loadAnalysisSnapshotAsync(version);
    }

    refilter();

    // A focused sample that the new table lacks loses its focus, so the selection does not keep an
    // id without a record.
    if (const auto focused = selectionState().selectedID(); focused && !sampleByID_.untracked()[*focused]) {
        selectionState().setSelectedID(std::nullopt);
    }
    restoreDrumSounds();
    restoreMelodySounds();
    const bool opened = endOpenWithFirstSnapshot();
    changeLibraryPhase([](LibraryPhase& phase) { phase.finishedRefreshing(); });
    // Indexing and the USB watch wait until the first snapshot has completed the opening. Later
    // reloads get false here and do not start them again.
    if (opened) {
        if (!roots_.untracked().empty()) startIndexingAll();
        watchUsbDrives();
    }
}

}  // namespace velk
