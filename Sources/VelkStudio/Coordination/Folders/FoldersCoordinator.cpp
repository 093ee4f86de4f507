/*
 * Carries out what the user does to the library's folders: each request becomes store calls, after
 * which the shared state is brought back in line through the host. Adding, removing and forgetting
 * run straight through in the calling method: change the store, reread the lists, then scan,
 * reclaim or report. Finding a moved folder takes an identify step and an apply step, which share
 * one cancellable background task and answer on the main queue. A token from the relocation state
 * ties each answer to its request. Methods that need the store do nothing while there is none.
 */
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"

#include <algorithm>
#include <exception>
#include <set>

#include "VelkStudio/Composition/Window/Onboarding.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Library/Relocation/FolderRelocation.hpp"
#include "VelkCore/Features/Library/Relocation/LibraryRelocationStore.hpp"
#include "VelkCore/Features/Library/Relocation/RelocationRecords.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/FolderRelocationState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRelocation.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRemoval.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Folders/LibraryFlowHost.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

FoldersCoordinator::FoldersCoordinator(LibraryFlowHost& host, FolderWatching::MakeWatcher makeWatcher)
    : host_(host), watching_(host, std::move(makeWatcher)) {}

void FoldersCoordinator::restartWatcher() {
    // Counted before the restart, so the number tells how often this was called, even when no
    // watcher could be started.
    ++watcherRestarts_;
    watching_.restart();
}

FoldersCoordinator::~FoldersCoordinator() {
    // Both tasks work on a plain store pointer, so they must end before the store does. The
    // reclaim is waited out. The relocation is cancelled first, so an answer it has already posted
    // to the main queue finds its handle cancelled and is dropped.
    if (reclaimTask_) reclaimTask_->wait();
    if (auto& task = host_.services().relocationTask) {
        task->cancel();
        task->wait();
    }
}

// ---- Adding and removing -----------------------------------------------------

bool FoldersCoordinator::isFirstRunLibrary() const {
    // A preference that was never written counts as not shown. With no folders, a stored welcome
    // and no entry for the tour, the three arguments are true, true and false.
    const auto& preferences = host_.preferences();
    return GuidedTour::isFirstRun(host_.roots().empty(), preferences.boolValue(Welcome::shownKey).value_or(false),
                                  preferences.boolValue(GuidedTour::shownKey).value_or(false));
}

void FoldersCoordinator::chooseFolder() {
    FolderPanel panel;
    panel.prompt = "Index Folder";
    panel.message = "Choose a folder of audio samples. Files are only read, never moved or changed.";
    if (auto chosen = host_.platform().runFolderPanel(panel)) {
        addFolder(*chosen);
        return;
    }
    // A tour replay that waited for a first folder stops waiting.
    host_.modifyOnboarding([](Onboarding& onboarding) { onboarding.cancelTourReplay(); });
}

void FoldersCoordinator::addFolder(const std::string& chosen) {
    auto* store = host_.services().store.get();
    if (!store) return;
    // Read before the folder is added: the answer depends on the list of roots being empty, which
    // setRoots below may end.
    const bool firstRun = isFirstRunLibrary();
    const std::string path = FolderRelocation::pickedPath(chosen);
    RootRecord root;
    try {
        root = store->rootFolders().addRoot(path, false, VolumeLocator::live());
        // A connected drive's folder added by hand becomes an added folder:
        // otherwise quitting would forget it with its samples.
        if (root.isTransient) {
            store->rootFolders().keepRoot(root.id);
            // The local copy has to agree with the store, since it may be appended to the list of
            // roots below.
            root.isTransient = false;
        }
    } catch (const Error& error) {
        host_.modifyOnboarding([](Onboarding& onboarding) { onboarding.cancelTourReplay(); });
        host_.show(error, "Could not add folder.");
        return;
    }
    host_.setRoots(store->rootFolders().roots());
    host_.modifyOnboarding([firstRun](Onboarding& onboarding) { onboarding.firstFolderAdded(firstRun); });
    // The user chose sounds of their own: a failed demo is offered no longer.
    if (host_.demoRetry()) host_.setDemoRetry(std::nullopt);
    // If the reread list lacks the new folder, the record from addRoot is appended, so the scan
    // below has its root in the list. Rereading 3 and 5 after adding 8 gives 3, 5, 8; if 8 is
    // already there, nothing is appended.
    const auto& roots = host_.roots();
    if (std::none_of(roots.begin(), roots.end(), [&](const RootRecord& r) { return r.id == root.id; })) {
        auto more = roots;
        more.push_back(root);
        host_.setRoots(std::move(more));
    }
    // A folder that was already added is scanned again.
    host_.startIndexing(IndexingSchedule::Scan::roots({root.id}));
}

void FoldersCoordinator::removeRoot(const RootRecord& root) {
    auto* store = host_.services().store.get();
    if (!store) return;
    // Its scan must not bring rows back after they are deleted.
    host_.indexing().modifySchedule([&](IndexingSchedule& schedule) { schedule.dropScan(root.id); });
    // A scan that already runs is out of the schedule's reach, so it is found by its root's token
    // and cancelled. An entry may hold an empty token, hence the second check.
    auto& tokens = host_.services().scanRootTokens;
    if (const auto running = tokens.find(root.id); running != tokens.end() && running->second)
        running->second->cancel();
    try {
        store->rootFolders().removeRoot(root.id);
    } catch (const Error& error) {
        host_.show(error, removeFailedMessage(root));
        return;
    }
    // Reached only once the store has let the folder go; after an error the lists stay as they
    // were. The folder selection is cleared before the samples reload, because it may point into
    // the removed folder.
    host_.setRoots(store->rootFolders().roots());
    host_.library().setFolderSelection(std::nullopt);
    host_.reloadSamples(true);
    host_.reloadCollections();
    reclaimFreedPages();
    // The snapshot is loaded by model version, so a library without that entry skips the load.
    if (auto version = store->meta("model_version")) host_.loadAnalysisSnapshotAsync(*version);
}

std::vector<std::int64_t> FoldersCoordinator::removable(const std::vector<std::int64_t>& ids) const {
    // Taken once, so every id of this call is judged against the same set of unavailable roots.
    const auto unavailable = host_.unavailableRootIDs();
    std::vector<std::int64_t> kept;
    for (const auto id : ids) {
        const auto* record = host_.sampleByID(id);
        // The record is tested first because the next test dereferences it. Of the ids 4, 7 and 9,
        // where 7 is back and 9 lies on a connected drive, only 4 can be kept.
        if (!record || !SampleAvailability::isNotFound(*record, unavailable) || host_.isDriveSample(id)) continue;
        kept.push_back(id);
    }
    return kept;
}

void FoldersCoordinator::requestRemoval(const std::vector<std::int64_t>& ids) {
    auto* store = host_.services().store.get();
    if (!store) return;
    auto kept = removable(ids);
    if (kept.empty()) {
        host_.setStatusMessage(backMessage);
        return;
    }
    // The summary is made while kept still holds the ids, as the next line moves them into the
    // request. Nothing is deleted yet: the request only asks for confirmation.
    auto summary = store->removal().removalSummary(kept);
    host_.setSampleRemoval(SampleRemovalRequest{std::move(kept), std::move(summary)});
}

void FoldersCoordinator::forgetSamples(const std::vector<std::int64_t>& ids) {
    auto* store = host_.services().store.get();
    if (!store) return;
    // The alert may have waited: files back meanwhile keep their rows, and
    // with them their tags, cues and collections.
    const auto kept = removable(ids);
    if (kept.empty()) {
        host_.setStatusMessage(backMessage);
        return;
    }
    std::int64_t forgotten = 0;
    try {
        forgotten = store->removal().forgetSamples(kept);
    } catch (const Error& error) {
        host_.show(error, "Could not remove the selection from the library. The library and your files are unchanged.");
        return;
    }
    auto& selection = host_.selectionState();
    // The focus is cleared only when it rests on a forgotten sample, and before the reload, so
    // that it does not name a row that is gone.
    if (const auto focused = selection.selectedID();
        focused && std::find(kept.begin(), kept.end(), *focused) != kept.end())
        host_.clearFocus();
    host_.reloadSamples(true);
    host_.reloadCollections();
    const std::set<std::int64_t> gone(kept.begin(), kept.end());
    selection.remove(gone);
    // The map keeps a selection of its own, so it is copied, filtered and set back as a whole.
    // With 4 and 9 forgotten, a map selection of 4, 7 and 9 becomes 7 alone.
    auto mapSelection = selection.mapSelectionIDs();
    std::erase_if(mapSelection, [&](std::int64_t id) { return gone.count(id) != 0; });
    selection.setMapSelection(std::move(mapSelection));
    // The number shown is the one the store returned, not the size of kept.
    host_.setStatusMessage(forgottenMessage(forgotten));
    reclaimFreedPages();
}

// Runs in the background after rows were deleted. A call made while an earlier run is still going
// starts nothing and queues nothing.
void FoldersCoordinator::reclaimFreedPages() {
    auto* store = host_.services().store.get();
    if (!store) return;
    // One at a time; the destructor waits, so the store outlives it.
    if (reclaimTask_ && !reclaimTask_->isFinished()) return;
    reclaimTask_ = TaskHandle::run([store](const TaskHandle&) { store->removal().reclaimFreedPages(); });
}

// ---- Locating a moved folder -------------------------------------------------

bool FoldersCoordinator::canLocateFolder() const {
    const auto& indexing = host_.indexing();
    // Listening counts as busy but does not stand in the way of locating a folder; being busy in
    // another phase does.
    const bool quiet = !indexing.isBusy() || indexing.phase() == IndexingSchedule::Phase::listening;
    // Every input is read (the host's reads are tracked), so a menu item
    // that asks follows each of them.
    const bool frozen = host_.isLibraryFrozen();
    const bool hasRoots = !host_.roots().empty();
    return quiet && !frozen && !host_.services().isRestoringLibrary && hasRoots;
}

bool FoldersCoordinator::showLocateFolder() const { return host_.relocation().isOpen(); }

void FoldersCoordinator::openLocateFolder(std::optional<std::int64_t> expectedRootID) {
    auto* store = host_.services().store.get();
    if (!canLocateFolder() || !store) return;
    std::vector<MissingFolder> missing;
    try {
        // Looked up before the sheet opens, so a failure shows its error and leaves the sheet
        // closed.
        missing = store->relocation().missingAddedFolders(VolumeLocator::live());
    } catch (const Error& error) {
        host_.show(error,
                   "Could not look for the library's folders. Nothing in the library or your files was changed.");
        return;
    }
    host_.modifyRelocation(
        [&](FolderRelocationState& relocation) { relocation.open(expectedRootID, std::move(missing)); });
}

void FoldersCoordinator::closeLocateFolder() {
    bool closed = false;
    host_.modifyRelocation([&](FolderRelocationState& relocation) { closed = relocation.close(); });
    // The state decides whether the sheet may close. If it declines, a running step keeps its task
    // and can still answer; if it agrees, cancelling makes a late answer drop out.
    if (!closed) return;
    if (auto& task = host_.services().relocationTask) {
        task->cancel();
        task.reset();
    }
}

void FoldersCoordinator::chooseFolderForRelocation(std::optional<std::int64_t> expectedRootID) {
    const auto& relocation = host_.relocation();
    // No new choice while a plan is being applied: identifying starts a new step, and that would
    // cancel the task doing the applying.
    if (!relocation.isOpen() || relocation.isApplying()) return;
    FolderPanel panel;
    panel.prompt = "Choose";
    panel.message = "Choose the place you moved a folder to. Tessmere does not move or change your files.";
    const auto chosen = host_.platform().runFolderPanel(panel);
    if (!chosen) return;
    // An id from the caller wins over the one held by the relocation state. With 12 in the state,
    // passing none expects root 12 and passing 7 expects root 7.
    identifyMovedFolder(*chosen, expectedRootID ? expectedRootID : host_.relocation().expectedRootID());
}

// The error must not be null, since rethrowing a null pointer is undefined; callers come here only
// with a failure in hand. Rethrowing lets the handlers sort it by type, and a relocation problem
// passes through unchanged.
RelocationProblem FoldersCoordinator::problemFrom(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const RelocationProblem& problem) {
        return problem;
    } catch (const std::exception& other) {
        // The main-queue end of a relocation step's job: anything but a
        // relocation problem is a failure of the store under it.
        Log::storage().error("A folder relocation step failed: " + technicalDescription(other));
        return RelocationProblem::storeFailure(other.what());
    } catch (...) {
        Log::storage().error("A folder relocation step failed with an error that gave no description");
        return RelocationProblem::storeFailure("Unknown error");
    }
}

// The work runs off the main queue, so it should use only what it captured by value. The answer
// runs on the main queue and gets either a result or a failure, never both.
template <class Result>
void FoldersCoordinator::runRelocationStep(std::function<Result()> work,
                                    std::function<void(FoldersCoordinator&, std::optional<Result>, std::exception_ptr)> answer) {
    auto& task = host_.services().relocationTask;
    // Cancelled before the slot is overwritten, as this is the last hold on the older task here.
    // Its answer may already be posted and is then dropped by the check below.
    if (task) task->cancel();
    std::weak_ptr<void> lifetime = host_.lifetime();
    // Weak pointers notice the end of the host or of this object without prolonging either. The
    // plain self pointer is used only after both checks have passed.
    std::weak_ptr<bool> alive = alive_;
    MainQueue& queue = host_.queue();
    FoldersCoordinator* self = this;
    task = TaskHandle::run([=, &queue](const TaskHandle& handle) {
        std::optional<Result> result;
        std::exception_ptr failure;
        try {
            result = work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Looked at only back on the main queue: an answer of a closed,
        // superseded or vanished flow is dropped.
        queue.post([=] {
            if (lifetime.expired() || alive.expired() || handle.isCancelled()) return;
            answer(*self, result, failure);
        });
    });
}

void FoldersCoordinator::identifyMovedFolder(const std::string& picked, std::optional<std::int64_t> expectedRootID) {
    auto* store = host_.services().store.get();
    if (!store) return;
    const RelocationTarget target{expectedRootID, FolderRelocation::canonicalPath(picked)};
    std::optional<std::int64_t> token;
    // Without a token the state has not accepted the target, and no step starts. Otherwise the
    // token travels with the step and is handed back with its answer.
    host_.modifyRelocation([&](FolderRelocationState& relocation) { token = relocation.choose(target); });
    if (!token) return;
    runRelocationStep<std::vector<RelocationCandidate>>(
        [store, picked, expectedRootID] {
            LibraryRelocationStore relocationStore(*store);
            return FolderRelocation::identify(picked, relocationStore, expectedRootID);
        },
        [token = *token](FoldersCoordinator& flows, auto candidates, std::exception_ptr failure) {
            flows.host_.modifyRelocation([&](FolderRelocationState& relocation) {
                if (failure) {
                    relocation.identificationFailed(problemFrom(failure), token);
                } else {
                    // With no failure the work has returned, so the optional holds a value.
                    relocation.identified(*candidates, token);
                }
            });
        });
}

void FoldersCoordinator::chooseRelocationCandidate(const RelocationCandidate& candidate) {
    host_.modifyRelocation([&](FolderRelocationState& relocation) { relocation.offer(candidate); });
}

void FoldersCoordinator::confirmRelocation() {
    auto* store = host_.services().store.get();
    if (!store) return;
    const auto plan = host_.relocation().plan();
    if (!plan || host_.relocation().isApplying()) return;
    std::optional<std::int64_t> token;
    host_.modifyRelocation([&](FolderRelocationState& relocation) { token = relocation.beginApplying(); });
    if (!token) return;
    runRelocationStep<RelocationResult>(
        [store, plan = *plan] {
            const auto& locator = VolumeLocator::live();
            // A plan that does not move a whole added folder also needs the prefix within its
            // root. Both calls pass on the matched count from the plan the user confirmed.
            if (!plan.movesRoot())
                return store->relocation().relocateFolder(plan.rootID(), plan.prefix(), plan.newPath(), plan.matchedCount(),
                                             locator);
            return store->relocation().relocateRoot(plan.rootID(), plan.newPath(), plan.matchedCount(), locator);
        },
        [token = *token](FoldersCoordinator& flows, auto result, std::exception_ptr failure) {
            bool accepted = false;
            flows.host_.modifyRelocation([&](FolderRelocationState& relocation) {
                if (failure) {
                    relocation.applyFailed(problemFrom(failure), token);
                } else {
                    accepted = relocation.applied(*result, token);
                }
            });
            // Called after the modification has ended, and only if the state accepted the result
            // for this token.
            if (accepted) flows.finishRelocation(*result);
        });
}

void FoldersCoordinator::finishRelocation(const RelocationResult& result) {
    auto* store = host_.services().store.get();
    if (!store) return;
    auto& library = host_.library();
    // The root id may have changed from oldRootID to rootID, so a selected folder is translated
    // before the lists reload.
    if (const auto& selection = library.folderSelectionValue()) {
        library.setFolderSelection(
            FolderRelocation::selection(*selection, result.oldRootID, result.prefix, result.rootID));
    }
    host_.setRoots(store->rootFolders().roots());
    host_.reloadSamples(true);
    host_.reloadCollections();
    if (auto version = store->meta("model_version")) host_.reloadAnalysisSnapshot(*version);
    const auto& roots = host_.roots();
    // A scan is started only for a root that the reread list really contains.
    if (std::any_of(roots.begin(), roots.end(), [&](const RootRecord& r) { return r.id == result.rootID; }))
        host_.startIndexing(IndexingSchedule::Scan::roots({result.rootID}));
    host_.setStatusMessage(locatedMessage(result));
}

// ---- Sentences ---------------------------------------------------------------

std::string FoldersCoordinator::forgottenMessage(std::int64_t count) {
    // For a count of 3 the text reads "Removed 3 not found samples from the library. The audio
    // files are unchanged."
    std::string text = "Removed ";
    text += Plural::count(count, "%lld not found sample", "%lld not found samples");
    text += " from the library. The audio files are unchanged.";
    return text;
}

std::string FoldersCoordinator::removeFailedMessage(const RootRecord& root) {
    std::string text = "Could not remove ";
    text += RelocationPaths::lastComponent(root.path);
    text += " from the library. The library and your files are unchanged.";
    return text;
}

std::string FoldersCoordinator::locatedMessage(const RelocationResult& result) {
    std::string text = "Located “";
    text += result.name;
    text += "” at ";
    text += result.newPath;
    text += ". ";
    const std::int64_t kept = result.keptCount();
    // With the name Drums, the path /data/Drums and nothing kept, the text reads "Located “Drums”
    // at /data/Drums. The folder has no sounds yet."
    if (kept > 0) {
        text += Plural::count(kept, "%lld sound kept its information.", "%lld sounds kept their information.");
    } else {
        text += "The folder has no sounds yet.";
    }
    return text;
}

}  // namespace velk
