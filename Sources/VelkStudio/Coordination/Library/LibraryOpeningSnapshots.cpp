// Library snapshots: built off the main queue, installed in one step.

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/DataStructures/IDSet.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningHost.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"

namespace velk {

namespace {
// Turns reload requests into numbered builds that run in the background and come back to the main
// queue to be installed, reported as failed or built again. The request state in `cache_` decides
// whether a build may start now and which one follows, while its edit version tells whether a
// result is stale. Each result handled ends in `finish()`, which either starts the next build or
// releases the callbacks waiting in `afterReloads_`.
constexpr const char* reloadFailedSentence =
    "Could not reload the library. The list still shows the files it had, and your files are unchanged.";
}  // namespace

void LibraryOpeningCoordinator::reloadSamples(bool refreshing) {
    if (!host_.services().store) return;
    if (refreshing) {
        data_.changeLibraryPhase([](LibraryPhase& phase) { (void)phase.beginRefreshing(); });
    }
    // No generation comes back while a build is running; the request is then picked up by
    // `finish()` at the end of that build.
    if (const auto generation = cache_.snapshotRequests.request()) startSnapshot(*generation);
}

void LibraryOpeningCoordinator::afterReloads(std::function<void()> then) {
    // Here the callback runs before this method returns, so callers must not rely on it being
    // deferred.
    if (!cache_.snapshotRequests.isRunning()) return then();
    afterReloads_.push_back(std::move(then));
}

void LibraryOpeningCoordinator::startSnapshot(std::int64_t generation) {
    if (!host_.services().store) return;
    // The task uses the store through this raw pointer, which does not keep it alive: the store
    // has to outlast the build.
    LibraryStore* store = host_.services().store.get();
    const std::vector<RootRecord> roots = data_.rootsObserved().untracked();
    const bool includeDevices = host_.devices().hasDevices();
    const LibrarySortChoice sort = host_.library().inputs().sort;
    const std::int64_t metadataRevision = host_.editorState().fileInfoRevision();
    // Every record edit moves the edit version; a build made under an older
    // one would bring the edited values back.
    const std::int64_t builtFor = cache_.editVersion;
    // The outcome is handed over only while the model that owns this
    // coordinator lives.
    std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    // Roots, sort and revisions are captured as copies taken before the task starts, so the build
    // does not read the coordinator's changing state. `this` is merely carried along for the
    // posted step.
    cache_.snapshotTask = TaskHandle::run([=, this, &queue](const TaskHandle&) {
        SnapshotOutcome outcome;
        try {
            outcome.snapshot = std::make_shared<LibrarySnapshot>(
                LibrarySnapshot::build(*store, roots, includeDevices, sort, metadataRevision));
        } catch (const std::exception& error) {
            // The snapshot job's boundary; the main queue shows the message.
            outcome.message = error.what();
        }
        queue.post([this, owner, generation, builtFor, outcome = std::move(outcome)]() mutable {
            if (const auto alive = owner.lock()) finishSnapshot(generation, builtFor, std::move(outcome));
        });
    });
    host_.holdStoreTask(*cache_.snapshotTask);
}

void LibraryOpeningCoordinator::finishSnapshot(std::int64_t generation, std::int64_t version, SnapshotOutcome outcome) {
    auto& requests = cache_.snapshotRequests;
    // A result of an outdated generation is dropped, its error included, but the run must still be
    // closed by `finish()` below.
    if (requests.isCurrent(generation)) {
        if (!outcome.snapshot) {
            std::string log = "Could not reload the library: ";
            log += outcome.message.value_or("");
            Log::storage().error(log);
            host_.showFailure(reloadFailedSentence);
            data_.changeLibraryPhase([](LibraryPhase& phase) {
                if (phase.isOpening()) {
                    phase.failed();
                } else {
                    phase.finishedRefreshing();
                }
            });
        } else if (requests.accept(generation, version, cache_.editVersion) ==
                   LibrarySnapshotRequests::Acceptance::apply) {
            // Reached when no edit intervened: built for version 7 with 7 still current. Had an
            // edit moved it to 8, the other branch would ask for a rebuild.
            applySnapshot(std::move(*outcome.snapshot));
        } else {
            // An edit landed while this was built: build again, after this run.
            reloadSamples(false);
        }
    }
    if (const auto next = requests.finish()) return startSnapshot(*next);
    // The list is emptied before the calls, so a callback that queues another one does not change
    // the vector being looped over.
    for (auto& then : std::exchange(afterReloads_, {})) then();
}

void LibraryOpeningCoordinator::applySnapshot(LibrarySnapshot snapshot) {
    // A pending text search keeps showing the same samples, at their new rows.
    const bool pending = host_.search().searchPending();
    // Rows are positions in the current table, so the ids must be taken before `setSampleByID`
    // replaces it. Sample 17 may move from row 3 to row 5.
    std::vector<std::int64_t> shownIDs;
    if (pending) shownIDs = data_.idsOfRows(data_.visibleRowsObserved().untracked());

    // The set is sized by the largest id: 19 for ids 4, 19 and 7. An empty list needs the 0, as
    // `max_element` would return an end iterator. The ids are collected before the records are
    // moved away.
    IDSet usbIDs(snapshot.usbSamples.empty()
                     ? 0
                     : std::max_element(snapshot.usbSamples.begin(), snapshot.usbSamples.end(),
                                        [](const SampleRecord& a, const SampleRecord& b) { return a.id < b.id; })
                           ->id);
    for (const auto& record : snapshot.usbSamples) usbIDs.insert(record.id);
    host_.devices().setSamples(std::move(snapshot.usbSamples));
    cache_.usbSampleIDs = std::move(usbIDs);

    host_.editorState().replaceTrims({snapshot.trims.begin(), snapshot.trims.end()});
    host_.devices().setValues(std::move(snapshot.deviceValues));
    host_.setLocations(std::move(snapshot.locations));

    data_.setSampleByID(std::move(snapshot.table));
    hasLibrarySnapshot_ = true;
    cache_.filterColumns = std::move(snapshot.columns);
    cache_.libraryRows = std::move(snapshot.libraryRows);
    cache_.locatedRows = std::move(snapshot.locatedRows);

    if (pending) {
        const auto& table = data_.sampleByIDObserved().untracked();
        std::vector<std::int32_t> rows;
        rows.reserve(shownIDs.size());
        for (const std::int64_t id : shownIDs) {
            // Samples missing from the new table drop out, and the others keep their order.
            if (const auto row = table.rowForID(id)) rows.push_back(static_cast<std::int32_t>(*row));
        }
        data_.setVisibleRows(std::move(rows));
    }

    ++cache_.dataVersion;
    ++cache_.countsRevision;
    // The revision is raised first, so the new counts are filed under the new number and not the
    // old one.
    cache_.libraryCountsMemo.accept(std::move(snapshot.counts), cache_.countsRevision);
    data_.bumpJoinedLinksRevision();

    cache_.libraryOrder = std::move(snapshot.order);
    ++cache_.orderRevision;

    data_.setUnavailableRootIDs({snapshot.unavailableRootIDs.begin(), snapshot.unavailableRootIDs.end()});
    data_.setFolderTree(std::move(snapshot.folderTree));
    data_.setVisibleFolderTree(data_.folderTreeObserved().untracked());

    host_.refreshMapForNewLibrary();
    if (!host_.hasAnalysis() && host_.services().pendingAnalysisModelVersion) {
        // Copied before the reset destroys it; the reset keeps the next snapshot from asking for
        // the same load again.
        const std::string version = *host_.services().pendingAnalysisModelVersion;
        host_.services().pendingAnalysisModelVersion.reset();
        loadAnalysisSnapshotAsync(version);
    }

    data_.refilter();

    const auto focused = host_.selectionState().selectedID();
    // A selected sample that the new table no longer has is deselected, so the selection does not
    // point at a missing record.
    if (focused && !data_.sampleByIDObserved().untracked()[*focused])
        host_.selectionState().setSelectedID(std::nullopt);
    host_.restoreSequencerSounds();
    const bool opened = endOpenWithFirstSnapshot();
    data_.changeLibraryPhase([](LibraryPhase& phase) { phase.finishedRefreshing(); });
    // The pass and the drives' folders write from the main queue as well:
    // they begin once the file's check has reported.
    if (opened) {
        // Guarded by `opened`, so later reloads do not start this again. The roots are read when
        // the callback runs, and the drives are watched even when there are none.
        afterWritesAdmitted([this] {
            if (!data_.rootsObserved().untracked().empty()) host_.startIndexing(IndexingSchedule::Scan::all());
            host_.watchUsbDrives();
        });
    }
}

}  // namespace velk
