/*
 * Drives a library backup or restore from command-line options, with the dialogs answered in
 * advance. The platform is made first with its answers queued, start then triggers the operation
 * on the model, settled tells whether a backup is still running, and report writes the outcome as
 * JSON.
 */
#include "AppBackup.hpp"

#include <nlohmann/json.hpp>

#include "VelkCore/Storage/Store/Areas/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/AppPlatform.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Coordination/Backup/BackupCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"

namespace velkdev::appbackup {

bool wanted(const Options& options) { return options.has("--backup") || options.has("--restore"); }

std::shared_ptr<velk::AppPlatform> platform(const Options& options) {
    auto platform = std::make_shared<velk::RecordingAppPlatform>();
    // The option's value is queued as the answer to the save dialog, so no one has to pick a file.
    if (const auto destination = options.value("--backup")) platform->saveAnswers.emplace_back(*destination);
    if (const auto backup = options.value("--restore")) {
        platform->openAnswers.emplace_back(*backup);
        platform->alertAnswers.emplace_back(0);  // "Restore and Restart"
    }
    return platform;
}

// False means nothing was started and the call has to be repeated. With both options given, the
// backup is the one that runs.
bool start(velk::AppModel& model, const Options& options) {
    if (options.has("--backup")) {
        model.backup().backUpLibrary();
        return true;
    }
    // A restore waits for the passes the opening started.
    if (!model.backup().canRestoreLibrary() && model.services().store && !model.backup().isLibraryFrozen() && !model.indexing().isIdle())
        return false;
    model.backup().restoreLibrary();
    return true;
}

bool settled(velk::AppModel& model) { return !model.backup().isBackingUpLibrary(); }

void report(nlohmann::ordered_json& result, velk::AppModel& model, const Options& options) {
    result["frozen"] = model.backup().isLibraryFrozen();
    auto alerts = nlohmann::ordered_json::array();
    // Only the recording platform keeps its alerts; with another one the array stays empty but is
    // still written.
    if (auto* recording = dynamic_cast<velk::RecordingAppPlatform*>(&model.platform())) {
        for (const auto& alert : recording->alerts)
            alerts.push_back({{"message", alert.message}, {"text", alert.informative}});
    }
    result["alerts"] = alerts;
    velk::LibraryStore* store = model.services().store.get();
    // The roots are listed only for a restore with an open store; otherwise the key is absent.
    if (!options.has("--restore") || !store) return;
    auto roots = nlohmann::ordered_json::array();
    for (const auto& root : store->rootFolders().roots())
        roots.push_back({{"id", root.id}, {"path", root.path}, {"transient", root.isTransient}});
    result["roots"] = roots;
}

}  // namespace velkdev::appbackup
