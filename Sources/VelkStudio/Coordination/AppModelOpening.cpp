/*
 * Opens the sample library without blocking the main queue, then wires up the services that depend
 * on it. bootstrap claims the opening phase and posts openLibrary, which runs readLibrary on a
 * background task. What was read travels back in one OpenedLibrary, and finishOpening, on the main
 * queue, either reports the failure or moves the store into services_ and builds the analyzer, cue
 * editor, searcher and cue sync over it. The phase itself ends later, when
 * endOpenWithFirstSnapshot redeems the stored claim. Snapshots load on a separate background task,
 * and a token tells a late result from the current one.
 */
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>

#include "VelkCore/Features/Audio/ML/ModelAvailability.hpp"
#include "VelkCore/Features/Audio/ML/ModelLaunchGuard.hpp"
#include "VelkCore/Features/Audio/ML/ModelStore.hpp"
#include "VelkCore/Features/Library/Map/ClusterNamer.hpp"
#include "VelkCore/Features/Music/Cues/CueEditor.hpp"
#include "VelkCore/Features/Music/Cues/CueFileSync.hpp"
#include "VelkCore/Features/Search/ExampleSearcher.hpp"
#include "VelkCore/Features/Search/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryCues.hpp"
#include "VelkCore/Storage/Store/Areas/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Composition/ProductIdentity.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"

namespace velk {

// What the background step of the opening hands to the main queue.
struct AppModel::OpenedLibrary {
    std::unique_ptr<LibraryStore> store;
    // The cue sync does not exist yet when these are read, so they wait here until finishOpening
    // marks each one as changed on it.
    std::vector<std::int64_t> pendingCueIDs;
    std::vector<RootRecord> roots;
    std::int64_t failedCount = 0;
    // Empty when the store holds no usable count; finishOpening then leaves the sound map's count
    // as it is.
    std::optional<int> clusterK;
    std::optional<std::string> modelVersion;
    std::optional<ModelAvailability> availability;
};

// What counts as usable is decided by ClusterCount::fromStored alone; text it turns down comes out
// as nullopt, the same as no stored setting.
std::optional<int> AppModel::storedClusterCount(const std::optional<std::string>& text) {
    const std::optional<std::int64_t> count = ClusterCount::fromStored(text);
    if (!count) return std::nullopt;
    return static_cast<int>(*count);
}

// Takes the argument after the first "--add-folder" as it stands: {"--add-folder", "/kits"} gives
// "/kits", while a trailing "--add-folder" with nothing behind it gives nullopt.
std::optional<std::string> AppModel::addFolderArgument(const std::vector<std::string>& arguments) {
    const auto found = std::find(arguments.begin(), arguments.end(), "--add-folder");
    if (found == arguments.end() || found + 1 == arguments.end()) return std::nullopt;
    return *(found + 1);
}

void AppModel::bootstrap() {
    loadProjectSettings();
    notePlaceholder("loadDrumGrooves");
    editor_->loadSampleEditor();
    // The phase decides whether an opening may start. Without a claim nothing is posted and
    // libraryOpens_ stays unchanged.
    const auto claim = changeLibraryPhase([](LibraryPhase& phase) { return phase.beginOpening(); });
    if (!claim) return;
    // Kept until endOpenWithFirstSnapshot, which has to present this same claim to end the
    // opening.
    services_->openClaim = claim;
    ++libraryOpens_;
    // The posted work holds the model weakly, so a model destroyed before the queue gets to it is
    // not kept alive and the opening is simply dropped.
    std::weak_ptr<AppModel> owner = weak_from_this();
    queue_.post([owner] {
        if (const auto model = owner.lock()) model->openLibrary();
    });
}

// Everything the opening reads from disk; off the main queue. Throws only
// when the data folder or the database cannot be opened.
std::shared_ptr<AppModel::OpenedLibrary> AppModel::readLibrary(const std::optional<std::filesystem::path>& dataFolder) {
    auto opened = std::make_shared<OpenedLibrary>();
    try {
        ModelStore::standard().recoverInterruptedInstall();
    } catch (const std::exception&) {
        // Without a models folder there is nothing to complete or roll back.
    }
    // Asked after the recovery above, so the answer reflects the models folder once an interrupted
    // install has been dealt with.
    opened->availability = ModelAvailability::standard();
    std::filesystem::path folder;
    if (dataFolder) {
        folder = *dataFolder;
        // An existing folder is fine here; one that cannot be created throws, and openLibrary
        // turns that into the failure text.
        std::filesystem::create_directories(folder);
    } else {
        folder = LibraryLocation::dataFolder();
    }
    opened->store = std::make_unique<LibraryStore>(folder / "library.sqlite");
    LibraryStore& store = *opened->store;
    try {
        // Purged ahead of the roots() call below, so that transient folders left by the last run
        // are not handed over as library folders.
        store.rootFolders().purgeTransientRoots();
    } catch (const std::exception&) {
        // The drive folders of the last run are purged again at quit.
    }
    opened->pendingCueIDs = store.cues().samplesNeedingCueWrite();
    try {
        (void)store.rootFolders().reconnectRoots(VolumeLocator::live());
    } catch (const std::exception&) {
        // The library opens with the paths it holds.
    }
    // Read after reconnectRoots, so the list carries the paths as they stand once the mounted
    // volumes have been matched.
    opened->roots = store.rootFolders().roots();
    opened->failedCount = store.samples().failedCount();
    opened->clusterK = AppModel::storedClusterCount(store.meta("cluster_k"));
    opened->modelVersion = store.meta("model_version");
    return opened;
}

void AppModel::openLibrary() {
    // An empty dataFolder_ means none was given; readLibrary then falls back to
    // LibraryLocation::dataFolder().
    const auto folder = dataFolder_.empty() ? std::nullopt : std::optional(dataFolder_);
    std::weak_ptr<AppModel> owner = weak_from_this();
    // The task captures the queue itself because the model may be gone by the time the result is
    // posted. The queue must therefore outlive the task.
    MainQueue& queue = queue_;
    // The main queue stays free while the database opens and migrates.
    holdStoreTask(TaskHandle::run([owner, folder, &queue](const TaskHandle&) {
        // After the try block either opened is set or problem holds the error text; finishOpening
        // tells the two apart by the null pointer.
        std::shared_ptr<OpenedLibrary> opened;
        std::optional<std::string> problem;
        try {
            opened = readLibrary(folder);
        } catch (const std::exception& error) {
            problem = error.what();
        }
        queue.post([owner, opened, problem] {
            if (const auto model = owner.lock()) model->finishOpening(opened, problem);
        });
    }));
}

void AppModel::finishOpening(std::shared_ptr<OpenedLibrary> opened, std::optional<std::string> problem) {
    // Nothing of the services has been touched at this point, so a failure leaves no half-built
    // set behind. Past this branch the code may use the opened store without further checks.
    if (!opened) {
        notePlaceholder("refreshCapabilities");
        changeLibraryPhase([](LibraryPhase& phase) { phase.failed(); });
        std::string line = "Could not open the library database: ";
        line += problem.value_or("");
        Log::storage().error(line);
        std::string sentence = "Could not open the library database. Your library file is unchanged; quit and open ";
        sentence += ProductIdentity::name;
        sentence += " again, and copy the diagnostics from Help if it keeps happening.";
        setErrorMessage(sentence);
        setErrorDetail(std::nullopt);
        openFailed.emit(problem.value_or(""));
        return;
    }
    notePlaceholder("refreshCapabilities");
    notePlaceholder("applyDeviceRegistry");
    notePlaceholder("applyDrumPattern");
    notePlaceholder("applyMelodyPattern");

    // Moved in before anything else is built, since the services below are given a reference to
    // the store. Moving the unique_ptr does not change the store's address.
    services_->store = std::move(opened->store);
    LibraryStore& store = *services_->store;
    services_->analyzer = std::make_unique<LibraryAnalyzer>(store, analyzerSeed);
    services_->cueEditor = std::make_unique<CueEditor>(store);
    services_->exampleSearcher = std::make_shared<ExampleSearcher>(store, services_->segmentCache);
    std::weak_ptr<AppModel> owner = weak_from_this();
    MainQueue& queue = queue_;
    // The outcome goes through the main queue whichever thread reports it, and it is dropped if
    // the model no longer exists by then.
    services_->cueSync = std::make_unique<CueFileSync>(store, cueSyncDelaySeconds,
                                                       [owner, &queue](const CueFileSync::Outcome& outcome) {
                                                           queue.post([owner, outcome] {
                                                               if (const auto model = owner.lock())
                                                                   model->cues().handleCueSync(outcome);
                                                           });
                                                       });
    for (const std::int64_t id : opened->pendingCueIDs) services_->cueSync->markChanged(id);
    // Needs both the store and the cue sync in place, because the observers capture raw pointers
    // to them.
    registerTerminateObservers();

    setRoots(std::move(opened->roots));
    notePlaceholder("collections");
    reloadSamples(false);
    setFailedCount(opened->failedCount);
    if (opened->clusterK) soundMap().setClusterCount(*opened->clusterK);
    services_->pendingAnalysisModelVersion = opened->modelVersion;
    search_->prepareTextSearch();
    // Comes after setRoots above: it replaces the roots with a fresh read that includes the added
    // folder, which the earlier list would otherwise overwrite.
    addFolderFromArguments();
    presentWelcomeIfNeeded();
    refreshContributionEligibility();
    notePlaceholder("maybePresentContributionPrompt");
}

void AppModel::addFolderFromArguments() {
    const auto folder = addFolderArgument(arguments_);
    if (!folder) return;
    try {
        // canonical resolves relative parts and symbolic links and throws for a path that does not
        // exist, so a mistyped folder ends in the catch block before the store is touched.
        const auto path = std::filesystem::canonical(*folder);
        LibraryStore& store = *services_->store;
        store.rootFolders().addRoot(path.string(), false, VolumeLocator::live());
        setRoots(store.rootFolders().roots());
    } catch (const std::exception&) {
        // A folder that cannot be added shows nothing; the user adds it by hand.
    }
}

void AppModel::registerTerminateObservers() {
    // They run on the thread that quits, in this order: waiting cue writes
    // first, then the drive folders, then the loading markers, then the
    // sequencers' documents.
    LibraryStore* store = services_->store.get();
    // These raw pointers hold only while services_ keeps the same objects. Code that replaces the
    // store or the cue sync must also replace the observers.
    CueFileSync* cueSync = services_->cueSync.get();
    auto& observers = services_->terminateObservers;
    observers.push_back(platform_->willTerminate.connect([cueSync] { cueSync->flush(); }));
    observers.push_back(platform_->willTerminate.connect([store] {
        // Caught here so that a failed purge does not escape from the quit signal and get in the
        // way of the remaining steps.
        try {
            store->rootFolders().purgeTransientRoots();
        } catch (const std::exception&) {
        }
    }));
    observers.push_back(platform_->willTerminate.connect([] {
        try {
            ModelLaunchGuard::standard().endLoading();
        } catch (const std::exception&) {
        }
    }));
    std::weak_ptr<AppModel> owner = weak_from_this();
    observers.push_back(platform_->willTerminate.connect([owner] {
        if (const auto model = owner.lock()) {
            model->flushDrumPattern();
            // Melody saves wait for a pause in editing; at quit there is none.
            model->flushMelodyPattern();
        }
    }));
}

// Gives true just for the call that ends the opening. The claim is cleared on success, so later
// snapshots get false; if the phase refuses the claim, it stays stored.
bool AppModel::endOpenWithFirstSnapshot() {
    const auto claim = services_->openClaim;
    if (!claim || !libraryPhase_.untracked().isOpening()) return false;
    if (!changeLibraryPhase([&](LibraryPhase& phase) { return phase.opened(*claim); })) return false;
    services_->openClaim.reset();
    return true;
}

void AppModel::loadAnalysisSnapshotAsync(std::string modelVersion) {
    std::string call = "loadAnalysisSnapshotAsync ";
    call += modelVersion;
    notePlaceholder(std::move(call));
    if (!services_->store || !services_->analyzer) return;
    // Each request takes a new number. If one load holds 5 and another then takes 6, the first
    // finds 6 on arrival and its result is discarded.
    const std::int64_t token = ++services_->analysisSnapshotToken;
    // Cancelling only saves work: the older task may already be past its isCancelled check with
    // its result queued, and then the token comparison is what stops it.
    if (services_->analysisSnapshotTask) services_->analysisSnapshotTask->cancel();
    LibraryStore* store = services_->store.get();
    LibraryAnalyzer* analyzer = services_->analyzer.get();
    std::weak_ptr<AppModel> owner = weak_from_this();
    MainQueue& queue = queue_;
    services_->analysisSnapshotTask = TaskHandle::run([=, &queue](const TaskHandle& handle) {
        std::optional<AnalysisSnapshot> loaded;
        try {
            loaded = analyzer->loadSnapshot(modelVersion, store->readDB().get());
        } catch (const std::exception&) {
            BackgroundTask::logFailure(std::current_exception());
        }
        if (handle.isCancelled()) return;
        queue.post([owner, token, store, loaded = std::move(loaded)]() mutable {
            const auto model = owner.lock();
            if (!model) return;
            auto& services = *model->services_;
            // The store pointer is only compared here, never followed, so a result read from a
            // store that has since been replaced is dropped too.
            if (services.analysisSnapshotToken != token || services.store.get() != store) return;
            // A failed load clears the snapshot instead of keeping the previous one, and the
            // follow-up runs in both cases.
            model->setSnapshot(loaded ? std::make_shared<const AnalysisSnapshot>(std::move(*loaded)) : nullptr);
            model->afterSnapshotChange(true);
        });
    });
    holdStoreTask(*services_->analysisSnapshotTask);
}

}  // namespace velk
