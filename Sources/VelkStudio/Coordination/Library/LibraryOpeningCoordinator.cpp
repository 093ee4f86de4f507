#include <cstdlib>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

#include "VelkCore/Features/Audio/ML/Packs/ModelAvailability.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelStore.hpp"
#include "VelkCore/Features/Library/Map/ClusterNamer.hpp"
#include "VelkCore/Features/Music/Cues/CueEditor.hpp"
#include "VelkCore/Features/Music/Cues/CueFileSync.hpp"
#include "VelkCore/Features/Search/ExampleSearcher.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/LibraryOpenProblem.hpp"
#include "VelkCore/Storage/Store/StoreConnections.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkStudio/Coordination/Drums/SequencerDocumentsCoordinator.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningHost.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"

namespace velk {

LibraryOpeningCoordinator::LibraryOpeningCoordinator(LibraryOpeningHost& host, LibraryDataCoordinator& data,
                                                     LibraryCache& cache, std::filesystem::path dataFolder,
                                                     std::vector<std::string> arguments)
    : host_(host), data_(data), cache_(cache), dataFolder_(std::move(dataFolder)), arguments_(std::move(arguments)) {}

// What the background step of the opening hands to the main queue.
struct LibraryOpeningCoordinator::OpenedLibrary {
    std::unique_ptr<LibraryStore> store;
    std::vector<std::int64_t> pendingCueIDs;
    std::vector<RootRecord> roots;
    std::int64_t failedCount = 0;
    std::optional<int> clusterK;
    std::optional<std::string> modelVersion;
    std::optional<ModelAvailability> availability;
    std::vector<CollectionRecord> collections;
    SequencerDocumentsCoordinator::Read<DrumDocument> drums;
    SequencerDocumentsCoordinator::Read<MelodyDocument> melody;
};

std::optional<int> LibraryOpeningCoordinator::storedClusterCount(const std::optional<std::string>& text) {
    const std::optional<std::int64_t> count = ClusterCount::fromStored(text);
    if (!count) return std::nullopt;
    return static_cast<int>(*count);
}

std::optional<std::string> LibraryOpeningCoordinator::addFolderArgument(const std::vector<std::string>& arguments) {
    const auto found = std::find(arguments.begin(), arguments.end(), "--add-folder");
    if (found == arguments.end() || found + 1 == arguments.end()) return std::nullopt;
    return *(found + 1);
}

void LibraryOpeningCoordinator::bootstrap() {
    host_.loadProjectSettings();
    host_.loadDrumGrooves();
    host_.loadSampleEditor();
    const auto claim = data_.changeLibraryPhase([](LibraryPhase& phase) { return phase.beginOpening(); });
    if (!claim) return;
    host_.services().openClaim = claim;
    ++libraryOpens_;
    std::weak_ptr<void> owner = host_.lifetime();
    host_.queue().post([this, owner] {
        if (const auto alive = owner.lock()) openLibrary();
    });
}

// Everything the opening reads from disk; off the main queue. Throws only
// when the data folder or the database cannot be opened.
std::shared_ptr<LibraryOpeningCoordinator::OpenedLibrary> LibraryOpeningCoordinator::readLibrary(
    const std::optional<std::filesystem::path>& dataFolder, Preferences& defaults,
    const std::optional<std::string>& addFolder) {
    auto opened = std::make_shared<OpenedLibrary>();
    try {
        ModelStore::standard().recoverInterruptedInstall();
    } catch (const std::exception& error) {
        // The models folder is read through std::filesystem. Without it there
        // is nothing to complete or roll back.
        Log::goingPast(Log::models(), "An interrupted model install could not be looked at", error);
    }
    opened->availability = ModelAvailability::standard();
    std::filesystem::path folder;
    if (dataFolder) {
        folder = *dataFolder;
        std::filesystem::create_directories(folder);
    } else {
        folder = LibraryLocation::dataFolder();
    }
    opened->store = std::make_unique<LibraryStore>(folder / "library.sqlite");
    LibraryStore& store = *opened->store;
    try {
        store.rootFolders().purgeTransientRoots();
    } catch (const DBError& error) {
        // The drive folders of the last run are purged again at quit.
        Log::goingPast(Log::storage(), "The last run's drive folders were not purged at opening", error);
    }
    opened->pendingCueIDs = store.cues().samplesNeedingCueWrite();
    try {
        (void)store.rootFolders().reconnectRoots(VolumeLocator::live());
    } catch (const std::exception& error) {
        // The volumes are looked up through std::filesystem as well as the
        // store. The library opens with the paths it holds.
        Log::goingPast(Log::storage(), "The library's folders were not reconnected to their drives", error);
    }
    // The folder named at launch is a root before the first snapshot, so its
    // indexing covers it; its write waits here for the file's check.
    if (addFolder) {
        try {
            store.rootFolders().addRoot(std::filesystem::canonical(*addFolder).string(), false, VolumeLocator::live());
        } catch (const std::exception& error) {
            // std::filesystem::canonical throws its own errors, the store DBError.
            // A folder that cannot be added shows nothing; the user adds it by hand.
            Log::goingPast(Log::storage(), "The folder named at launch was not added", error);
        }
    }
    opened->roots = store.rootFolders().roots();
    opened->failedCount = store.samples().failedCount();
    opened->clusterK = storedClusterCount(store.meta("cluster_k"));
    opened->modelVersion = store.meta("model_version");
    opened->collections = store.collections().collections();
    opened->drums = SequencerDocumentsCoordinator::readDrumDocument(defaults, folder);
    opened->melody = SequencerDocumentsCoordinator::readMelodyDocument(defaults, folder);
    return opened;
}

void LibraryOpeningCoordinator::openLibrary() {
    const auto folder = dataFolder_.empty() ? std::nullopt : std::optional(dataFolder_);
    std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    // The main queue stays free while the database opens and migrates.
    Preferences& defaults = host_.preferences();
    host_.holdStoreTask(TaskHandle::run([this, owner, folder, &queue, &defaults,
                                         addFolder = addFolderArgument(arguments_)](const TaskHandle&) {
        std::shared_ptr<OpenedLibrary> opened;
        std::optional<std::string> problem;
        std::optional<std::string> sentence;
        try {
            opened = readLibrary(folder, defaults, addFolder);
        } catch (const std::exception& error) {
            // The opening job's boundary: the data folder and the database
            // fail with standard and store errors alike; the main queue
            // shows the problem, told from the error and the file's place.
            problem = error.what();
            sentence = openingFailureSentence(folder, error);
        }
        queue.post([this, owner, opened, problem, sentence] {
            if (const auto alive = owner.lock()) finishOpening(opened, problem, sentence);
        });
    }));
}

void LibraryOpeningCoordinator::finishOpening(std::shared_ptr<OpenedLibrary> opened,
                                              std::optional<std::string> problem, std::optional<std::string> sentence) {
    if (!opened) {
        host_.refreshCapabilities(std::nullopt);
        data_.changeLibraryPhase([](LibraryPhase& phase) { phase.failed(); });
        std::string line = "Could not open the library database: ";
        line += problem.value_or("");
        Log::storage().error(line);
        if (!sentence) {
            std::string generic = "Could not open the library database. Your library file is unchanged; quit and open ";
            generic += ProductIdentity::name;
            generic += " again, and copy the diagnostics from Help if it keeps happening.";
            sentence = generic;
        }
        host_.showFailure(*sentence);
        host_.speciesStoreChanged(host_.services().store.get());
        openFailed.emit(problem.value_or(""));
        return;
    }
    host_.refreshCapabilities(opened->availability);
    // Custom profiles come with the library; an unchanged registry notifies nobody.
    host_.devices().reloadProfiles();
    host_.applySequencerDocuments(std::move(opened->drums), std::move(opened->melody));

    AppServices& services = host_.services();
    services.store = std::move(opened->store);
    LibraryStore& store = *services.store;
    host_.speciesStoreChanged(&store);
    services.analyzer = std::make_unique<LibraryAnalyzer>(store, analyzerSeed);
    services.cueEditor = std::make_unique<CueEditor>(store);
    services.exampleSearcher = std::make_shared<ExampleSearcher>(store, services.segmentCache);
    std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    LibraryOpeningHost& host = host_;
    services.cueSync = std::make_unique<CueFileSync>(store, cueSyncDelaySeconds,
                                                     [owner, &queue, &host](const CueFileSync::Outcome& outcome) {
                                                         queue.post([owner, &host, outcome] {
                                                             if (const auto alive = owner.lock())
                                                                 host.handleCueSync(outcome);
                                                         });
                                                     });
    for (const std::int64_t id : opened->pendingCueIDs) services.cueSync->markChanged(id);
    registerTerminateObservers();
    watchForDamage(store);
    followFileCheck(store);
    if (const auto newer = store.connections().newerVersion())
        host_.showFailure(newerVersionSentence(*newer, Schema::latestVersion));

    data_.setRoots(std::move(opened->roots));
    host_.collectionsOpened(std::move(opened->collections));
    reloadSamples(false);
    data_.setFailedCount(opened->failedCount);
    if (opened->clusterK) host_.setClusterCount(*opened->clusterK);
    services.pendingAnalysisModelVersion = opened->modelVersion;
    host_.search().prepareTextSearch();
    host_.presentWelcomeIfNeeded();
    host_.refreshContributionEligibility();
    host_.maybePresentContributionPrompt();
}

std::filesystem::path LibraryOpeningCoordinator::backupsFolder(const std::filesystem::path& library) {
    return library.parent_path() / "Backups";
}

std::optional<std::string> LibraryOpeningCoordinator::openingFailureSentence(
    const std::optional<std::filesystem::path>& dataFolder, const std::exception& error) {
    // No data folder to open a library in: its own sentence says which path
    // and why.
    if (const auto* folder = dynamic_cast<const FolderError*>(&error)) {
        const std::string product(ProductIdentity::name);
        return std::string(folder->what()) + " No library was opened. " +
               (std::getenv("TESSMERE_DATA_DIR") ? "Set TESSMERE_DATA_DIR to a folder you can write to"
                                                 : "Move what is in the way, or make the folder writable") +
               ", and open " + product + " again.";
    }
    std::filesystem::path library;
    try {
        library = (dataFolder ? *dataFolder : LibraryLocation::dataFolder()) / "library.sqlite";
    } catch (const std::exception& lookup) {
        // No data folder at all: the generic sentence stands.
        Log::goingPast(Log::storage(), "The data folder of a failed opening could not be found", lookup);
        return std::nullopt;
    }
    const LibraryOpenProblem problem = LibraryOpenProblem::of(library, error);
    if (problem.cause == LibraryOpenProblem::Cause::other) return std::nullopt;
    std::optional<KnownBackup> newest;
    if (problem.cause == LibraryOpenProblem::Cause::damaged) {
        const auto backups = knownBackups({backupsFolder(library)});
        if (!backups.empty()) newest = backups.front();
    }
    return problem.openingSentence(newest, backupsFolder(library));
}

void LibraryOpeningCoordinator::watchForDamage(LibraryStore& store) {
    std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    const std::filesystem::path library = store.path();
    // Told on the thread of the statement that found it, writes already
    // frozen: the backups are looked through off the main queue.
    auto tell = [this, owner, &queue, library](const std::string& detail) {
        queue.post([this, owner, &queue, library, detail] {
            if (!owner.lock()) return;
            host_.holdStoreTask(TaskHandle::run([this, owner, &queue, library, detail](const TaskHandle&) {
                const auto backups = knownBackups({backupsFolder(library)});
                const std::optional<KnownBackup> newest =
                    backups.empty() ? std::nullopt : std::optional<KnownBackup>(backups.front());
                std::string sentence = damagedWhileOpenSentence(library, detail, newest, backupsFolder(library));
                queue.post([this, owner, sentence] {
                    if (owner.lock()) host_.showFailure(sentence);
                });
            }));
        });
    };
    SQLiteDB& db = store.writeConnection();
    // Damage found before this (by the check that follows the opening) is told at once.
    db.setDamageHandler([tell](const DBError& damage) { tell(damage.message()); });
    // The file's check may still run: a write on the main queue fails rather than wait for it.
    db.setWaitRefusal([&queue] { return queue.isCurrent(); });
}

void LibraryOpeningCoordinator::followFileCheck(LibraryStore& store) {
    writesAdmitted_ = false;
    std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    const LibraryStore* checked = &store;
    // Told on the check's thread (or here, when there is no check to wait for).
    store.writeConnection().whenWritesAdmitted([this, owner, &queue, checked] {
        queue.post([this, owner, checked] {
            if (owner.lock()) fileCheckReported(checked);
        });
    });
}

void LibraryOpeningCoordinator::fileCheckReported(const LibraryStore* checked) {
    LibraryStore* store = host_.services().store.get();
    if (!store || store != checked || writesAdmitted_) return;
    writesAdmitted_ = true;
    if (const auto problem = store->connections().checkProblem()) {
        std::weak_ptr<void> owner = host_.lifetime();
        MainQueue& queue = host_.queue();
        const std::filesystem::path library = store->path();
        // The sentence looks at the file's place: off the main queue.
        host_.holdStoreTask(TaskHandle::run([this, owner, &queue, library, error = *problem](const TaskHandle&) {
            const std::string sentence = LibraryOpenProblem::of(library, error).uncheckedSentence();
            queue.post([this, owner, sentence] {
                if (owner.lock()) host_.showFailure(sentence);
            });
        }));
    }
    for (auto& then : std::exchange(afterAdmission_, {})) then();
}

void LibraryOpeningCoordinator::afterWritesAdmitted(std::function<void()> then) {
    if (writesAdmitted_) return then();
    afterAdmission_.push_back(std::move(then));
}

void LibraryOpeningCoordinator::registerTerminateObservers() {
    // They run on the thread that quits, in this order: waiting cue writes
    // first, then the drive folders, then the loading markers, then the
    // sequencers' documents.
    LibraryStore* store = host_.services().store.get();
    CueFileSync* cueSync = host_.services().cueSync.get();
    auto& observers = host_.services().terminateObservers;
    AppPlatform& platform = host_.platform();
    observers.push_back(platform.willTerminate.connect([cueSync] { cueSync->flush(); }));
    observers.push_back(platform.willTerminate.connect([store] {
        try {
            store->rootFolders().purgeTransientRoots();
        } catch (const DBError& error) {
            // Quitting goes on; they are purged at the next opening.
            Log::goingPast(Log::storage(), "The drive folders were not purged at quit", error);
        }
    }));
    observers.push_back(platform.willTerminate.connect([] {
        try {
            ModelLaunchGuard::standard().endLoading();
        } catch (const std::exception& error) {
            // The guard's markers are files removed through std::filesystem.
            // Quitting goes on whatever the folder still holds.
            Log::goingPast(Log::models(), "The model loading markers were not cleared at quit", error);
        }
    }));
    std::weak_ptr<void> owner = host_.lifetime();
    LibraryOpeningHost& host = host_;
    observers.push_back(platform.willTerminate.connect([owner, &host] {
        if (const auto alive = owner.lock()) host.flushSequencerDocuments();
    }));
}

bool LibraryOpeningCoordinator::endOpenWithFirstSnapshot() {
    const auto claim = host_.services().openClaim;
    if (!claim || !data_.libraryPhaseObserved().untracked().isOpening()) return false;
    if (!data_.changeLibraryPhase([&](LibraryPhase& phase) { return phase.opened(*claim); })) return false;
    host_.services().openClaim.reset();
    return true;
}

void LibraryOpeningCoordinator::loadAnalysisSnapshotAsync(std::string modelVersion) {
    std::string call = "loadAnalysisSnapshotAsync ";
    call += modelVersion;
    host_.notePlaceholder(std::move(call));
    AppServices& services = host_.services();
    if (!services.store || !services.analyzer) return;
    const std::int64_t token = ++services.analysisSnapshotToken;
    if (services.analysisSnapshotTask) services.analysisSnapshotTask->cancel();
    LibraryStore* store = services.store.get();
    LibraryAnalyzer* analyzer = services.analyzer.get();
    std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    services.analysisSnapshotTask = TaskHandle::run([=, this, &queue](const TaskHandle& handle) {
        std::optional<AnalysisSnapshot> loaded;
        try {
            loaded = analyzer->loadSnapshot(modelVersion, store->readDB().get());
        } catch (const std::exception&) {
            // The snapshot job's boundary: without it the map waits for the next analysis.
            BackgroundTask::logFailure(std::current_exception());
        }
        if (handle.isCancelled()) return;
        queue.post([this, owner, token, store, loaded = std::move(loaded)]() mutable {
            const auto alive = owner.lock();
            if (!alive) return;
            const AppServices& current = host_.services();
            if (current.analysisSnapshotToken != token || current.store.get() != store) return;
            host_.analysisLoaded(loaded ? std::make_shared<const AnalysisSnapshot>(std::move(*loaded)) : nullptr);
        });
    });
    host_.holdStoreTask(*services.analysisSnapshotTask);
}

}  // namespace velk
