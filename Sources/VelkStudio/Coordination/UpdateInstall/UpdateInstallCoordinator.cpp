/*
 * Carries one update from the offer to the restart: a background task downloads, keeps the model
 * packs and installs, while the state the sheet shows is changed only on the main queue. The task
 * never touches the host itself; it posts small changes that run while the model lives, and ends
 * by posting either finish or fail. Each state change copies the host's activity, alters the copy
 * and sets it back, so a refused change leaves the shown state alone. After finish,
 * restartAfterUpdate marks the restart and finishUpdateRestart carries it out once the sheet has
 * gone.
 */
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallCoordinator.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <exception>
#include <functional>
#include <system_error>
#include <utility>

#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Features/Updates/Relaunch.hpp"
#include "VelkCore/Features/Updates/ReleaseUpdate.hpp"
#include "VelkCore/Features/Updates/UpdateActivity.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Files/TempDirectory.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallHost.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallWork.hpp"

namespace velk {

namespace {

const std::string product(ProductIdentity::name);

// The download's own folder inside the process's private temporary folder
// (mode 0700), under a name nobody can guess; no intermediate folders.
std::filesystem::path makeUpdateFolder() {
    const std::filesystem::path folder =
            TempDirectory::root() / (UpdateInstallCoordinator::folderPrefix + randomUUIDString());
    // mkdir fails when the name is already taken, so a folder returned from here was made by this
    // very call.
    if (::mkdir(folder.c_str(), 0700) != 0) throw PosixError("mkdir", errno);
    return folder;
}

// An empty path means the folder was never made. File system errors are dropped, so a failed
// clean-up does not hide the result or the error being reported.
void removeUpdateFolder(const std::filesystem::path& folder) {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
}

std::vector<std::string> packTitles(const std::vector<std::string>& ids) {
    std::vector<std::string> titles;
    for (const auto& id : ids) {
        const auto pack = ModelCatalog::pack(id);
        // A pack the catalog does not know is named by its id, so it still appears in the message.
        titles.push_back(pack ? pack->title : id);
    }
    return titles;
}

}  // namespace

// The task's posted changes refer to this object, so it must not go away while the work runs. The
// cancel shortens the wait, but once the installer has started, the wait lasts until it is done.
UpdateInstallCoordinator::~UpdateInstallCoordinator() {
    if (!task_) return;
    task_->cancel();
    task_->wait();
}

const UpdateActivity& UpdateInstallCoordinator::activity() const { return host_.updateActivity(); }

std::string UpdateInstallCoordinator::downloadingMessage(const std::string& version) {
    return "Downloading " + product + " " + version + "\u2026";
}

std::string UpdateInstallCoordinator::readyMessage(const std::string& version, bool oldAppRemains,
                                                   const std::vector<std::string>& failedPacks) {
    // The message has one to three paragraphs parted by blank lines: the first is always there,
    // and the other two appear only for an old copy left behind or for packs that failed.
    std::string message = product + " " + version + " is installed. Restart to use it.";
    if (oldAppRemains)
        message += "\n\nThe new app is installed. The old copy in ~/Applications could not be removed; delete it by "
                   "hand.";
    if (!failedPacks.empty())
        message += "\n\nSome models could not be kept for the new version: " + localizedList(failedPacks) +
                   ". Download them again in Settings > Models.";
    return message;
}

void UpdateInstallCoordinator::installUpdate(const ReleaseUpdate& update) {
    // Two guards: running_ covers work that has not reported back, and beginInstall covers what
    // the shown state forbids, such as an update already waiting for its restart.
    if (running_) return;
    UpdateActivity activity = host_.updateActivity();
    if (!activity.beginInstall(downloadingMessage(update.version.version()))) return;
    host_.setUpdateActivity(std::move(activity));
    running_ = true;
    startWork(update);
}

void UpdateInstallCoordinator::startWork(const ReleaseUpdate& update) {
    // The last run has reported back already; its thread is only returning.
    if (task_) task_->wait();
    MainQueue& queue = host_.queue();
    // Held weakly, so a change still in the queue does not keep the model alive; it is dropped if
    // the model has gone by then.
    const std::weak_ptr<void> lifetime = host_.lifetime();
    // Runs `change` on the main queue while the model lives.
    const auto onMain = [&queue, lifetime, this](std::function<void(UpdateInstallCoordinator&)> change) {
        queue.post([lifetime, this, change = std::move(change)] {
            if (lifetime.lock()) change(*this);
        });
    };
    // The update is copied and both workers are fetched from the host here, on the main thread, so
    // the task needs nothing from the host while it runs.
    task_ = TaskHandle::run([onMain, update, downloader = host_.downloader(),
                             installer = host_.installer()](const TaskHandle& handle) {
        // Declared outside the try block so that the handler can remove it; it is still empty if
        // making the folder is what failed.
        std::filesystem::path folder;
        try {
            folder = makeUpdateFolder();
            const UpdateDownloader::Progress progress = [onMain](double fraction) {
                onMain([fraction](UpdateInstallCoordinator& self) {
                    // The copy is taken when the change runs, not when the progress was reported,
                    // so a state change made in between is not overwritten.
                    UpdateActivity activity = self.host_.updateActivity();
                    activity.setDownloadProgress(fraction);
                    self.host_.setUpdateActivity(std::move(activity));
                });
            };
            const std::filesystem::path archive = downloader->download(update, folder, progress, handle.cancelToken());
            // Catches a cancel that came too late for the download to notice, before the sheet
            // says that the update is being verified.
            handle.cancelToken()->throwIfCancelled();
            onMain([](UpdateInstallCoordinator& self) {
                UpdateActivity activity = self.host_.updateActivity();
                activity.setInstallMessage(verifyingMessage);
                self.host_.setUpdateActivity(std::move(activity));
            });
            const auto packs = installer->keepBundledPacks(handle.cancelToken());
            handle.cancelToken()->throwIfCancelled();
            // From here on a cancel changes nothing: the installer finishes.
            const ReleaseInstallOutcome outcome = installer->install(archive, update.version);
            // When the store could not be opened there is no pack result, and the message then
            // names no failed packs.
            std::string message = readyMessage(update.version.version(), outcome.oldAppRemains,
                                               packs ? packTitles(packs->failed) : std::vector<std::string>{});
            // The archive is needed only until install returns, so the folder goes before the
            // success is posted.
            removeUpdateFolder(folder);
            onMain([app = outcome.app, message = std::move(message)](UpdateInstallCoordinator& self) {
                self.finish(app, message);
            });
        } catch (...) {
            // The job's boundary: every failure ends the same way.
            removeUpdateFolder(folder);
            // The exception travels as a pointer that keeps its type, which fail needs to tell a
            // cancel from a real failure.
            onMain([error = std::current_exception()](UpdateInstallCoordinator& self) { self.fail(error); });
        }
    });
}

void UpdateInstallCoordinator::finish(const std::filesystem::path& app, const std::string& message) {
    // Cleared even if the state then refuses to become ready; otherwise no later installation
    // could start.
    running_ = false;
    UpdateActivity activity = host_.updateActivity();
    if (activity.finishInstall(app, message)) host_.setUpdateActivity(std::move(activity));
}

void UpdateInstallCoordinator::fail(const std::exception_ptr& error) {
    running_ = false;
    UpdateActivity activity = host_.updateActivity();
    if (activity.showsInstallDialog()) {
        activity.endInstall();
        host_.setUpdateActivity(std::move(activity));
    }
    try {
        // Thrown again only to sort it by type: a cancel ends quietly, while a failure is logged
        // and shown with its own text.
        std::rethrow_exception(error);
    } catch (const CancellationError&) {
        // Cancelled by the user: nothing to say.
    } catch (const std::exception& failure) {
        Log::goingPast(Log::updates(), "The update was not installed", failure);
        host_.showFailure("Could not update " + product + ". " + failure.what());
    }
}

void UpdateInstallCoordinator::cancelUpdateInstall() {
    UpdateActivity activity = host_.updateActivity();
    // While work runs, only the cancel is sent and the dialog stays. The state ends later in fail,
    // or becomes ready after all if the installer had already begun.
    if (activity.isInstalling() && running_) {
        // The work ends the state at its next check.
        task_->cancel();
        return;
    }
    // Ready, or an installing state no work holds, which nothing else would end.
    if (!activity.showsInstallDialog()) return;
    // Leaving the ready state only drops the restart; the installed app stays where it is.
    activity.endInstall();
    host_.setUpdateActivity(std::move(activity));
}

void UpdateInstallCoordinator::restartAfterUpdate() {
    UpdateActivity activity = host_.updateActivity();
    // This only notes the wish to restart. Nothing is started until finishUpdateRestart runs.
    if (!activity.requestRelaunch()) return;
    host_.setUpdateActivity(std::move(activity));
}

void UpdateInstallCoordinator::finishUpdateRestart() {
    UpdateActivity activity = host_.updateActivity();
    const auto app = activity.takePendingRelaunch();
    if (!app) return;
    // Taking the pending app clears it in the copy, so the copy is stored before the start is
    // tried. A second call then finds nothing pending and cannot start the app twice.
    host_.setUpdateActivity(std::move(activity));
    if (relaunch(*app)) return;
    host_.showFailure("Installed at " + app->string() + ", but " + product +
                      " could not restart. Quit and open it from ~/Applications.");
}

bool UpdateInstallCoordinator::relaunch(const std::filesystem::path& app) {
    // The program sits in the app folder's bin folder: for /opt/demo, the path is /opt/demo/bin
    // followed by the program's name.
    return host_.platform().relaunchAndTerminate(app / "bin" / Relaunch::programName);
}

}  // namespace velk
