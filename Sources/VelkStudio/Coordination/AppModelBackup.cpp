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

#include "VelkCore/Features/App/Diagnostics/SystemDescription.hpp"
#include "VelkCore/Features/Music/Cues/CueFileSync.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCore/Support/Text/ICUStrings.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/ProductIdentity.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/IndexingDriver.hpp"
#include "VelkStudio/Coordination/Core/IndexingWork.hpp"

namespace velk {

namespace {

// Backup and restore share one shape: checks and modal panels first, then the long copy in a task
// given to holdStoreTask, then a finishing method posted to the main queue through a weak pointer,
// so a model that is gone is skipped. Both raise isBackingUpLibrary, and both refuse to begin
// while it is up. A restore has a middle stretch: holdWriters fills restoreHold_, afterIdle waits
// for the indexing driver and runRestore copies. finishRestore then either gives the writers back
// or freezes the store and restarts.
const std::string product(ProductIdentity::name);

// Seconds since 1970 with their fraction, the unit longDate expects.
double wallClock() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// "May 1, 2024 at 2:03 PM" in the user's locale.
std::string longDate(double seconds) {
    // ICU hands over ownership of the formatter, hence the unique_ptr. It can be null, and then
    // the date is left empty.
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateTimeInstance(icu::DateFormat::kLong, icu::DateFormat::kShort, icu::Locale::getDefault()));
    if (!formatter) return {};
    icu::UnicodeString text;
    // ICU dates count milliseconds, so 1714572180 seconds become 1714572180000.
    formatter->format(seconds * 1000.0, text);
    return icutext::toUTF8(text);
}

// The pause before afterIdle looks again by itself, beside the observation of the schedule.
constexpr std::chrono::milliseconds idleCheck{20};

// The error road for a copy that failed off the main queue.
void showThrown(AppModel& model, std::exception_ptr error, const std::string& sentence) {
    // Rethrowing is the only way to get back at the type inside an exception_ptr. A null pointer,
    // or something not derived from std::exception, falls through to the bare sentence.
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        model.show(thrown, sentence);
        return;
    } catch (...) {
    }
    model.showFailure(sentence);
}

}  // namespace

// What a restore stopped, to give back when the copy fails.
struct AppModel::RestoreHold {
    // Taken out of the driver by holdWriters and put back by releaseWriters.
    std::shared_ptr<IndexingWork> work;
    // True only if a folder watcher existed when the hold began, so a release does not start one
    // that was not running.
    bool watching = false;
};

// Each count picks its own singular or plural: 1 and 3 give "1 sample in 3 folders".
std::string AppModel::describeBackup(std::int64_t samples, std::int64_t folders) {
    return Plural::count(samples, "%lld sample", "%lld samples") + " in " +
           Plural::count(folders, "%lld folder", "%lld folders");
}

// During a restore it answers true without noting the call, so the caller carries on as if the
// document had been written. Otherwise the answer is the caller's own writes flag.
bool AppModel::flushSequencerDocument(const char* call, bool writes) {
    // A restored library keeps the documents it came with.
    if (services_->isRestoringLibrary) return true;
    notePlaceholder(call);
    return writes;
}

// A folder set on the model wins over the standard location. An empty result makes backup and
// restore stop without a message.
std::optional<std::filesystem::path> AppModel::backupDataFolder() const {
    try {
        const std::filesystem::path folder = dataFolder_.empty() ? LibraryLocation::dataFolder() : dataFolder_;
        // Adding a file name and taking the parent again drops a trailing separator: "/a/b/" comes
        // out as "/a/b".
        return (folder / "library.sqlite").parent_path();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string AppModel::applicationVersion() const {
    return SystemDescription::current().appVersion.value_or("development");
}

bool AppModel::canRestoreLibrary() const {
    const bool backingUp = isBackingUpLibrary_.get();
    const bool frozen = isLibraryFrozen_.get();
    const IndexingState& indexing = *indexingState_;
    // Listening is the one busy phase that does not stand in the way: holdWriters cancels it and
    // afterIdle waits until it has ended.
    const bool indexingAllows = !indexing.isBusy() || indexing.phase() == IndexingSchedule::Phase::listening;
    return services_->store && !backingUp && !frozen && indexingAllows && !services_->join->flow().isRunning();
}

// ---- Backing up -----------------------------------------------------------------

void AppModel::backUpLibrary() {
    if (!services_->store || isBackingUpLibrary()) return;
    const auto dataFolder = backupDataFolder();
    if (!dataFolder) return;
    SavePanel panel;
    panel.title = "Back Up Library";
    panel.message = "Saves your library database and edits as a folder. Audio files are not included.";
    panel.prompt = "Back Up";
    panel.name = LibraryBackup::suggestedName(wallClock());
    panel.canCreateFolders = true;
    const auto destination = platform_->runSavePanel(panel);
    // A cancelled panel leaves before any document is flushed or the flag is raised.
    if (!destination) return;

    // Both flushes run before their results are joined; written as one && expression, a failed
    // drum pattern would keep the melody from being tried.
    const bool drums = flushDrumPattern();
    const bool melody = flushMelodyPattern();
    const bool documentsSaved = drums && melody;
    setIsBackingUpLibrary(true);
    const std::string version = applicationVersion();

    LibraryStore* store = services_->store.get();
    std::weak_ptr<AppModel> owner = weak_from_this();
    MainQueue& queue = queue_;
    const std::filesystem::path folder = *dataFolder;
    const std::filesystem::path chosen = *destination;
    // The task works on copies of the paths, the version and the store pointer, and reaches the
    // model only through the posted callback.
    holdStoreTask(TaskHandle::run([=, &queue](const TaskHandle&) {
        std::optional<LibraryBackupSummary> summary;
        std::exception_ptr error;
        try {
            summary = LibraryBackup::create(*store, folder, chosen, version, wallClock());
        } catch (...) {
            // An exception cannot cross to the main queue by itself, so it travels as a pointer
            // and is reported in finishBackup.
            error = std::current_exception();
        }
        queue.post([owner, chosen, documentsSaved, summary, error] {
            if (const auto model = owner.lock()) model->finishBackup(chosen, documentsSaved, summary, error);
        });
    }));
}

void AppModel::finishBackup(const std::filesystem::path& destination, bool documentsSaved,
                            std::optional<LibraryBackupSummary> summary, std::exception_ptr error) {
    // Lowered first, so it is down on both roads and before the modal alert opens.
    setIsBackingUpLibrary(false);
    if (error || !summary) {
        return showThrown(*this, error,
                          "The library could not be backed up. Nothing was changed in your library, and no "
                          "half-written backup was left behind.");
    }
    AlertRequest alert;
    alert.message = "Library backed up";
    alert.informative = "“" + destination.filename().string() + "” holds " +
                        describeBackup(summary->samples, summary->folders) + ".";
    // A failed flush does not fail the backup; the user is told that it holds the older documents.
    if (!documentsSaved)
        alert.informative += " The drum pattern or melody could not be written, so the backup holds the copy from before.";
    alert.buttons = {"Done", "Show in File Manager"};
    // Answers are button positions, so 1 is "Show in File Manager". No answer compares unequal and
    // does nothing.
    if (platform_->runAlert(alert) == std::optional<std::size_t>(1)) platform_->showInFileViewer({destination});
}

// ---- Restoring --------------------------------------------------------------------

void AppModel::restoreLibrary() {
    if (!canRestoreLibrary()) return;
    if (!backupDataFolder()) return;
    OpenPanel panel;
    panel.title = "Restore Library";
    panel.message = "Choose a library backup folder made with File > Back Up Library….";
    panel.prompt = "Choose Backup";
    const auto backup = platform_->runOpenPanel(panel);
    if (!backup) return;

    LibraryBackupSummary summary;
    try {
        // Inspected before anything is asked or stopped, so an unusable folder is turned down
        // while the library is still running normally. The summary also supplies the date and
        // counts for the question.
        summary = LibraryBackup::inspect(*backup);
    } catch (const std::exception& error) {
        return show(error, std::string(error.what()) + " Your current library was not changed.");
    }
    AlertRequest confirmation;
    confirmation.message = "Replace your library with this backup?";
    confirmation.informative = "From " + longDate(summary.created) + " (" +
                               describeBackup(summary.samples, summary.folders) +
                               "). Your current library is backed up first, audio files stay unchanged, and " +
                               product + " will restart.";
    confirmation.buttons = {"Restore and Restart", "Cancel"};
    // Only button 0 goes on; Cancel and a missing answer both end here.
    if (platform_->runAlert(confirmation) != std::optional<std::size_t>(0)) return;
    // The panels and the alert ran modally: the conditions may have changed.
    if (!canRestoreLibrary()) return;

    // Raised before the wait for idle, so no second backup or restore can begin in the meantime.
    setIsBackingUpLibrary(true);
    // The closure holds a bare this. afterIdle runs it either directly from this call or after
    // locking its weak pointer, so the model is alive while it runs.
    holdWriters([this, backup = *backup] { runRestore(backup); });
}

void AppModel::holdWriters(std::function<void()> then) {
    auto hold = std::make_shared<RestoreHold>();
    IndexingDriver& driver = indexingDriver();
    // Without its work the driver starts no pass, regrouping or listening,
    // also not the scan a finishing pass would take up.
    hold->work = driver.work();
    driver.setWork(nullptr);
    // Comes after the work has been taken away, so the cancelled pass cannot be followed by a new
    // one.
    services_->cancelToken->cancel();
    indexingState_->modifySchedule([](IndexingSchedule& schedule) { schedule.waitingScan.reset(); });
    // Noted before the watcher is stopped, as the state to return to.
    hold->watching = services_->folderWatcher != nullptr;
    stopWatcher();
    if (services_->cueSync) {
        // Flush before hold: waiting cue writes go out first, then new ones are kept back.
        services_->cueSync->flush();
        services_->cueSync->hold();
    }
    // Written before the copy begins, so the backup made of the current library holds the latest
    // documents.
    flushDrumPattern();
    flushMelodyPattern();
    restoreHold_ = hold;

    // The running pass stops at its next check; the copy starts once the
    // schedule is idle.
    afterIdle(std::move(then));
}

// Runs then at once when the driver is idle, otherwise arranges another look and returns. No
// thread is blocked, so the queue can deliver the events that end the pass.
void AppModel::afterIdle(std::function<void()> then) {
    if (!indexingDriver().isBusy()) {
        idleWatch_.cancel();
        then();
        return;
    }
    // Looked at again when the schedule changes, and now and then for work
    // that ends without changing it.
    auto fired = std::make_shared<bool>(false);
    std::weak_ptr<AppModel> owner = weak_from_this();
    auto again = [owner, then = std::move(then), fired] {
        // Observation and timer share this flag and the first one wins. If the schedule changes
        // after 5 ms, the timer finds the flag set at 20 ms and returns. Each round makes a flag
        // of its own.
        if (std::exchange(*fired, true)) return;
        if (const auto model = owner.lock()) model->afterIdle(then);
    };
    // Reading the schedule inside the tracked function is what subscribes to it; the value itself
    // is not needed.
    idleWatch_ = Observation::track([this] { (void)indexingState_->schedule(); }, again, queue_);
    queue_.postAfter(idleCheck, again);
}

void AppModel::releaseWriters() {
    // Emptying the member makes a second call do nothing.
    const auto hold = std::exchange(restoreHold_, nullptr);
    if (!hold) return;
    if (services_->cueSync) services_->cueSync->release();
    // The work goes back before the watcher restarts, so a change it reports meets a driver that
    // can start a pass.
    indexingDriver().setWork(hold->work);
    if (hold->watching) restartWatcher();
}

void AppModel::runRestore(std::filesystem::path backup) {
    const auto dataFolder = backupDataFolder();
    LibraryStore* store = services_->store.get();
    // The writers are already held here, so giving up must lower the flag and release them, or
    // indexing would stay off for the rest of the run.
    if (!dataFolder || !store) {
        setIsBackingUpLibrary(false);
        releaseWriters();
        return;
    }
    const std::string version = applicationVersion();
    std::weak_ptr<AppModel> owner = weak_from_this();
    MainQueue& queue = queue_;
    const std::filesystem::path folder = *dataFolder;
    holdStoreTask(TaskHandle::run([=, &queue](const TaskHandle&) {
        std::exception_ptr error;
        try {
            // The current library's own copy goes into "Backups" within the data folder, the place
            // the failure message in finishRestore names.
            LibraryBackup::restore(backup, *store, folder, folder / "Backups", version, wallClock());
        } catch (...) {
            error = std::current_exception();
        }
        queue.post([owner, error] {
            if (const auto model = owner.lock()) model->finishRestore(std::nullopt, error);
        });
    }));
}

void AppModel::finishRestore(std::optional<std::string> problem, std::exception_ptr error) {
    setIsBackingUpLibrary(false);
    if (error || problem) {
        const std::string sentence = "The library could not be restored. If it had already been replaced, the copy "
                                     "saved just before is in the Backups folder inside " +
                                     product + "'s data folder; restore it to go back.";
        releaseWriters();
        return showThrown(*this, error, sentence);
    }
    // From here flushSequencerDocument reports success without writing, so flushes during shutdown
    // pass quietly.
    services_->isRestoringLibrary = true;
    // Whichever way this run ends, nothing of it reaches the restored library.
    services_->store->freezeWrites();
    if (services_->cueSync) services_->cueSync->dropPending();
    // Dropped without releasing: the driver stays without work and the watcher stays off until the
    // program ends.
    restoreHold_.reset();

    if (const auto program = platform_->relaunchableProgram(); program && relaunch(*program)) return;
    // Reached only when no program could be started again. The flag also makes canRestoreLibrary
    // refuse.
    setIsLibraryFrozen(true);
    AlertRequest alert;
    alert.message = "The library was restored";
    alert.informative = "Quit " + product + " and open it again to see it. Editing is off until then so the restored "
                                            "library is not changed.";
    alert.buttons = {"Quit " + product};
    platform_->runAlert(alert);
    platform_->terminate();
}

// The new start is arranged before terminating. If that fails this run stays open, and
// finishRestore asks the user to quit.
bool AppModel::relaunch(const std::filesystem::path& program) {
    if (!platform_->startRelaunch(program)) return false;
    platform_->terminate();
    return true;
}

}  // namespace velk
