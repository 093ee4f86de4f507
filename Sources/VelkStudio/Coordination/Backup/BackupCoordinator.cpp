// File > Back Up Library… and Restore Library…: the model's side of the
// library backups, and starting the application again after a restore.
//
// A restore replaces the database under the open store. Everything that
// could still write the old library's ids into it is held from the
// confirmation on: the running pass is cancelled and waited for, no pass,
// regrouping or cue write starts, watching stops, and waiting cue writes and
// sequencer documents are written first. After the copy the store refuses
// writes whichever way the run ends; a failed copy lets everything go again.

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <chrono>
#include <memory>
#include <utility>

#include "VelkCore/Features/Music/Cues/CueFileSync.hpp"
#include "VelkCore/Features/Music/Join/JoinFlow.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/ICUStrings.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkStudio/Coordination/Backup/BackupCoordinator.hpp"
#include "VelkStudio/Coordination/Backup/BackupHost.hpp"
#include "VelkStudio/Coordination/Core/CarriedFailure.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingDriver.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingWork.hpp"
#include "VelkStudio/Coordination/Joins/JoinCoordinator.hpp"

namespace velk {

namespace {

const std::string product(ProductIdentity::name);

double wallClock() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// "May 1, 2024 at 2:03 PM" in the user's locale.
std::string longDate(double seconds) {
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kShort, icu::Locale::getDefault()));
    if (!formatter) return {};
    icu::UnicodeString text;
    formatter->format(seconds * 1000.0, text);
    return icutext::toUTF8(text);
}

constexpr std::chrono::milliseconds idleCheck{20};

// The error road for a copy that failed off the main queue.
void showThrown(BackupHost& host, std::exception_ptr error, const std::string& sentence) {
    if (!error) return host.showFailure(sentence);
    showCarriedFailure(host, error, sentence);
}

// Says a safety copy was made only when one was: a failure before it
// changed nothing, one after it names the copy that takes the library back.
std::string restoreFailureSentence(const std::exception_ptr& error) {
    const std::string unknown = "The library could not be restored. If it had already been replaced, the copy saved "
                                "just before is in the Backups folder inside " +
                                product + "'s data folder; restore it to go back.";
    if (!error) return unknown;
    try {
        std::rethrow_exception(error);
    } catch (const LibraryRestoreError& failure) {
        return "The library could not be restored (" + std::string(failure.what()) + "). The copy saved just before, \u201C" +
               failure.safetyCopy().filename().string() + "\u201D, is in the Backups folder inside " + product +
               "'s data folder; restore it to go back.";
    } catch (const LibraryBackupError& failure) {
        if (failure.kind() == LibraryBackupError::Kind::safetyCopyFailed) return failure.what();
        return std::string(failure.what()) + " Your current library was not changed.";
    } catch (...) {
    }
    return unknown;
}

}  // namespace

// What a restore stopped, to give back when the copy fails.
struct BackupCoordinator::RestoreHold {
    std::shared_ptr<IndexingWork> work;
    bool watching = false;
};

BackupCoordinator::BackupCoordinator(BackupHost& host) : host_(host) {}

BackupCoordinator::~BackupCoordinator() = default;

std::string BackupCoordinator::describeBackup(std::int64_t samples, std::int64_t folders) {
    return Plural::count(samples, "%lld sample", "%lld samples") + " in " +
           Plural::count(folders, "%lld folder", "%lld folders");
}

std::optional<std::filesystem::path> BackupCoordinator::backupDataFolder() const {
    try {
        const std::filesystem::path folder = host_.dataFolder().value_or(LibraryLocation::dataFolder());
        return (folder / "library.sqlite").parent_path();
    } catch (const FolderError& error) {
        // No data folder (no home, or it cannot be made): nothing to back up or restore into.
        Log::goingPast(Log::storage(), "The data folder for a backup could not be found", error);
        return std::nullopt;
    }
}

bool BackupCoordinator::canRestoreLibrary() const {
    const bool backingUp = isBackingUpLibrary_.get();
    const bool frozen = isLibraryFrozen_.get();
    const IndexingState& indexing = host_.indexingState();
    const bool indexingAllows = !indexing.isBusy() || indexing.phase() == IndexingSchedule::Phase::listening;
    return host_.services().store && !backingUp && !frozen && indexingAllows && !host_.isJoinRunning();
}

void BackupCoordinator::removeUnfinishedBackups() {
    if (std::exchange(cleanupStarted_, true)) return;
    const auto folder = backupDataFolder();
    if (!folder) return;
    host_.holdStoreTask(TaskHandle::run([folder = *folder](const TaskHandle&) {
        if (const int removed = LibraryBackup::removeUnfinished(folder))
            Log::storage().info("Removed " + std::to_string(removed) + " unfinished backup copies");
    }));
}

// ---- Backing up -----------------------------------------------------------------

void BackupCoordinator::backUpLibrary() {
    if (!host_.services().store || isBackingUpLibrary()) return;
    const auto dataFolder = backupDataFolder();
    if (!dataFolder) return;
    SavePanel panel;
    panel.title = "Back Up Library";
    panel.message = "Saves your library database and edits as a folder. Audio files are not included.";
    panel.prompt = "Back Up";
    panel.name = LibraryBackup::suggestedName(wallClock());
    panel.canCreateFolders = true;
    const auto destination = host_.platform().runSavePanel(panel);
    if (!destination) return;

    const bool drums = host_.flushDrumPattern();
    const bool melody = host_.flushMelodyPattern();
    const bool documentsSaved = drums && melody;
    setIsBackingUpLibrary(true);
    const std::string version = host_.applicationVersion();

    LibraryStore* store = host_.services().store.get();
    std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    const std::filesystem::path folder = *dataFolder;
    const std::filesystem::path chosen = *destination;
    host_.holdStoreTask(TaskHandle::run([=, this, &queue](const TaskHandle&) {
        std::optional<LibraryBackupSummary> summary;
        std::exception_ptr error;
        try {
            summary = LibraryBackup::create(*store, folder, chosen, version, wallClock());
        } catch (...) {
            error = std::current_exception();
        }
        queue.post([this, owner, chosen, documentsSaved, summary, error] {
            if (const auto alive = owner.lock()) finishBackup(chosen, documentsSaved, summary, error);
        });
    }));
}

void BackupCoordinator::finishBackup(const std::filesystem::path& destination, bool documentsSaved,
                            std::optional<LibraryBackupSummary> summary, std::exception_ptr error) {
    setIsBackingUpLibrary(false);
    if (error || !summary) {
        return showThrown(host_, error,
                          "The library could not be backed up. Nothing was changed in your library, and no "
                          "half-written backup was left behind.");
    }
    AlertRequest alert;
    alert.message = "Library backed up";
    alert.informative = "“" + destination.filename().string() + "” holds " +
                        describeBackup(summary->samples, summary->folders) + ".";
    if (!documentsSaved)
        alert.informative += " The drum pattern or melody could not be written, so the backup holds the copy from before.";
    alert.buttons = {"Done", "Show in File Manager"};
    if (host_.platform().runAlert(alert) == std::optional<std::size_t>(1)) host_.platform().showInFileViewer({destination});
}

// ---- Restoring --------------------------------------------------------------------

void BackupCoordinator::restoreLibrary() {
    if (!canRestoreLibrary()) return;
    if (!backupDataFolder()) return;
    OpenPanel panel;
    panel.title = "Restore Library";
    panel.message = "Choose a library backup folder made with File > Back Up Library….";
    panel.prompt = "Choose Backup";
    const auto backup = host_.platform().runOpenPanel(panel);
    if (!backup) return;

    LibraryBackupSummary summary;
    try {
        summary = LibraryBackup::inspect(*backup);
    } catch (const LibraryBackupError& error) {
        return host_.show(error, std::string(error.what()) + " Your current library was not changed.");
    }
    AlertRequest confirmation;
    confirmation.message = "Replace your library with this backup?";
    confirmation.informative = "From " + longDate(summary.created) + " (" +
                               describeBackup(summary.samples, summary.folders) +
                               "). Your current library is backed up first, audio files stay unchanged, and " +
                               product + " will restart.";
    confirmation.buttons = {"Restore and Restart", "Cancel"};
    if (host_.platform().runAlert(confirmation) != std::optional<std::size_t>(0)) return;
    // The panels and the alert ran modally: the conditions may have changed.
    if (!canRestoreLibrary()) return;

    setIsBackingUpLibrary(true);
    holdWriters([this, backup = *backup] { runRestore(backup); });
}

void BackupCoordinator::holdWriters(std::function<void()> then) {
    auto hold = std::make_shared<RestoreHold>();
    IndexingDriver& driver = host_.indexingDriver();
    AppServices& services = host_.services();
    // Without its work the driver starts no pass, regrouping or listening,
    // also not the scan a finishing pass would take up.
    hold->work = driver.work();
    driver.setWork(nullptr);
    services.cancelToken->cancel();
    host_.indexingState().modifySchedule([](IndexingSchedule& schedule) { schedule.waitingScan.reset(); });
    hold->watching = services.folderWatcher != nullptr;
    host_.stopWatcher();
    host_.stopLabelSharing();
    if (services.cueSync) {
        services.cueSync->flush();
        services.cueSync->hold();
    }
    host_.flushDrumPattern();
    host_.flushMelodyPattern();
    restoreHold_ = hold;

    // The running pass stops at its next check; the copy starts once the
    // schedule is idle.
    afterIdle(std::move(then));
}

void BackupCoordinator::afterIdle(std::function<void()> then) {
    if (!host_.indexingDriver().isBusy()) {
        idleWatch_.cancel();
        then();
        return;
    }
    // Looked at again when the schedule changes, and now and then for work
    // that ends without changing it.
    auto fired = std::make_shared<bool>(false);
    std::weak_ptr<void> owner = host_.lifetime();
    auto again = [this, owner, then = std::move(then), fired] {
        if (std::exchange(*fired, true)) return;
        if (const auto alive = owner.lock()) afterIdle(then);
    };
    idleWatch_ = Observation::track([this] { (void)host_.indexingState().schedule(); }, again, host_.queue());
    host_.queue().postAfter(idleCheck, again);
}

void BackupCoordinator::releaseWriters() {
    const auto hold = std::exchange(restoreHold_, nullptr);
    if (!hold) return;
    AppServices& services = host_.services();
    if (services.cueSync) services.cueSync->release();
    host_.indexingDriver().setWork(hold->work);
    if (hold->watching) host_.restartWatcher();
}

void BackupCoordinator::runRestore(std::filesystem::path backup) {
    const auto dataFolder = backupDataFolder();
    LibraryStore* store = host_.services().store.get();
    if (!dataFolder || !store) {
        setIsBackingUpLibrary(false);
        releaseWriters();
        return;
    }
    const std::string version = host_.applicationVersion();
    std::weak_ptr<void> owner = host_.lifetime();
    MainQueue& queue = host_.queue();
    const std::filesystem::path folder = *dataFolder;
    host_.holdStoreTask(TaskHandle::run([=, this, &queue](const TaskHandle&) {
        std::exception_ptr error;
        try {
            LibraryBackup::restore(backup, *store, folder, folder / "Backups", version, wallClock());
        } catch (...) {
            error = std::current_exception();
        }
        queue.post([this, owner, error] {
            if (const auto alive = owner.lock()) finishRestore(std::nullopt, error);
        });
    }));
}

void BackupCoordinator::finishRestore(std::optional<std::string> problem, std::exception_ptr error) {
    setIsBackingUpLibrary(false);
    if (error || problem) {
        releaseWriters();
        return showThrown(host_, error, restoreFailureSentence(error));
    }
    AppServices& services = host_.services();
    services.isRestoringLibrary = true;
    // Whichever way this run ends, nothing of it reaches the restored library.
    services.store->freezeWrites();
    if (services.cueSync) services.cueSync->dropPending();
    restoreHold_.reset();

    if (const auto program = host_.platform().relaunchableProgram(); program && relaunch(*program)) return;
    setIsLibraryFrozen(true);
    AlertRequest alert;
    alert.message = "The library was restored";
    alert.informative = "Quit " + product + " and open it again to see it. Editing is off until then so the restored "
                                            "library is not changed.";
    alert.buttons = {"Quit " + product};
    host_.platform().runAlert(alert);
    host_.platform().terminate();
}

bool BackupCoordinator::relaunch(const std::filesystem::path& program) {
    return host_.platform().relaunchAndTerminate(program);
}

}  // namespace velk
