// velkdev app's backup and restore, once the library is open: the panels
// are answered with the paths given and the confirmation with its first
// button. The "backup" report adds "frozen" and "alerts" (each alert's
// message and text) and, after a restore, "roots" as the restored library
// holds them.
#include <nlohmann/json.hpp>

#include "AppSteps.hpp"
#include "Options.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Backup/BackupCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"

namespace velkdev::appbackup {

namespace {

// Starts the backup or restore once it may run; false while it must wait.
bool start(velk::AppModel& model, bool backingUp) {
    auto& backup = velk::area<velk::BackupCoordinator>(model);
    if (backingUp) {
        // After the passes the opening started, so the library it saves and
        // the one reported afterwards do not depend on the machine's speed.
        if (velk::area<velk::AppServices>(model).store && !velk::area<velk::IndexingCoordinator>(model).isIdle())
            return false;
        backup.backUpLibrary();
        return true;
    }
    // A restore waits for the passes the opening started.
    if (!backup.canRestoreLibrary() && velk::area<velk::AppServices>(model).store && !backup.isLibraryFrozen() &&
        !velk::area<velk::IndexingCoordinator>(model).isIdle())
        return false;
    backup.restoreLibrary();
    return true;
}

// No backup or restore runs.
bool settled(velk::AppModel& model) { return !velk::area<velk::BackupCoordinator>(model).isBackingUpLibrary(); }

void backUpOrRestore(AppRun& run, bool backingUp) {
    bool started = false;
    run.runUntil([&] {
        if (!started) started = start(run.model(), backingUp);
        return started && settled(run.model());
    });
}

void report(nlohmann::ordered_json& result, velk::AppModel& model, bool restored) {
    result["frozen"] = velk::area<velk::BackupCoordinator>(model).isLibraryFrozen();
    auto alerts = nlohmann::ordered_json::array();
    if (auto* recording = dynamic_cast<velk::RecordingAppPlatform*>(&velk::area<velk::AppPlatform>(model))) {
        for (const auto& alert : recording->alerts)
            alerts.push_back({{"message", alert.message}, {"text", alert.informative}});
    }
    result["alerts"] = alerts;
    velk::LibraryStore* store = velk::area<velk::AppServices>(model).store.get();
    if (!restored || !store) return;
    auto roots = nlohmann::ordered_json::array();
    for (const auto& root : store->rootFolders().roots())
        roots.push_back({{"id", root.id}, {"path", root.path}, {"transient", root.isTransient}});
    result["roots"] = roots;
}

Json pathStep(const Options& options, const std::string& option, const std::string& name, const std::string& field) {
    return optionStep(options, option, name, field, [](const std::string& path) { return Json(path); });
}

VELKDEV_APP_STEP({.name = "backup",
                  .fields = "\"to\": DEST",
                  .summary = "back the library up to DEST, the save panel answered",
                  .example = R"({"step": "backup", "to": "{scratch}/saved.tessmerebackup"})",
                  .prepare = [](const Json& step,
                                AppSetup& setup) { setup.model.platform->saveAnswers.emplace_back(step.at("to").get<std::string>()); },
                  .run = [](AppRun& r, const Json&) { backUpOrRestore(r, true); },
                  .shorthand = {.options = "--backup DEST",
                                .values = {"--backup"},
                                .order = 40,
                                .steps = [](const Options& options,
                                            const Args&) { return pathStep(options, "--backup", "backup", "to"); }}});

VELKDEV_APP_STEP({.name = "restore",
                  .fields = "\"from\": BACKUP",
                  .summary = "restore BACKUP once no pass runs, the open panel and \"Restore and Restart\" answered",
                  .example = R"({"step": "restore", "from": "{scratch}/saved.tessmerebackup"})",
                  .prepare =
                      [](const Json& step, AppSetup& setup) {
                          setup.model.platform->openAnswers.emplace_back(step.at("from").get<std::string>());
                          setup.model.platform->alertAnswers.emplace_back(0);  // "Restore and Restart"
                      },
                  .run = [](AppRun& r, const Json&) { backUpOrRestore(r, false); },
                  .shorthand = {.options = "--restore BACKUP",
                                .values = {"--restore"},
                                .order = 41,
                                .steps = [](const Options& options, const Args&) {
                                    return pathStep(options, "--restore", "restore", "from");
                                }}});

VELKDEV_APP_REPORT({.name = "backup",
                    .summary = "frozen, alerts ({message, text}) and, after a restore, the restored library's roots",
                    .needs = {"backup", "restore"},
                    .order = 61,
                    .inShorthand = [](const Options& options) { return options.has("--backup") || options.has("--restore"); },
                    .add = [](AppRun& r, Json& out) { report(out, r.model(), r.last("restore") != nullptr); }});

}  // namespace

}  // namespace velkdev::appbackup
