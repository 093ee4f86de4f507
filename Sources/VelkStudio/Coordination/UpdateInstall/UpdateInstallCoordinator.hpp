#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class UpdateActivity;
class UpdateInstallHost;
struct ReleaseUpdate;

// Installing an offered update: the download into a private temporary
// folder with its progress, keeping the shipped model packs, the installer,
// the ready state and the restart into the new program. Main thread only;
// the transfer, the packs and the installer run on the pool.
class UpdateInstallCoordinator {
public:
    explicit UpdateInstallCoordinator(UpdateInstallHost& host) : host_(host) {}
    UpdateInstallCoordinator(const UpdateInstallCoordinator&) = delete;
    UpdateInstallCoordinator& operator=(const UpdateInstallCoordinator&) = delete;
    // Cancels a running installation and waits for it.
    ~UpdateInstallCoordinator();

    // The updater's state as the sheet reads it (a tracked read).
    const UpdateActivity& activity() const;

    // Starts installing `update` unless an installation runs or waits for
    // its restart.
    void installUpdate(const ReleaseUpdate& update);
    // Cancels a running installation (it stops at its next check), or leaves
    // the ready state without restarting.
    void cancelUpdateInstall();
    // From the ready state: the new app waits to be started once the sheet
    // has gone.
    void restartAfterUpdate();
    // The sheet has gone: starts the new app when a restart is pending.
    void finishUpdateRestart();
    // Starts the program of the app folder `app` once this process has
    // ended, and asks this one to quit; false when it could not start.
    bool relaunch(const std::filesystem::path& app);

    // True while an installation's work has not reported back.
    bool isRunning() const { return running_; }

    // "Downloading Tessmere 1.5.0…".
    static std::string downloadingMessage(const std::string& version);
    static constexpr const char* verifyingMessage = "Verifying and installing the update\u2026";
    // The ready state's text: installed, the old copy left behind, the
    // shipped packs not kept (named by their titles).
    static std::string readyMessage(const std::string& version, bool oldAppRemains,
                                    const std::vector<std::string>& failedPacks);
    // The prefix of the download folder's name inside the temporary folder.
    static constexpr const char* folderPrefix = "velk-update-";

private:
    void startWork(const ReleaseUpdate& update);
    void finish(const std::filesystem::path& app, const std::string& message);
    void fail(const std::exception_ptr& error);

    UpdateInstallHost& host_;
    Task task_;
    bool running_ = false;
};

VELK_AREA(UpdateInstallCoordinator);

}  // namespace velk
