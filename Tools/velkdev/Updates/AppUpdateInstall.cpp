// velkdev app's update installation: after "Update" was answered in the
// prompt, the release is downloaded and installed over the app folder given
// (a copy made for the run: never the folder velkdev itself runs from), and
// with --restart the restart is asked for. Adds to the "updates" report the
// states the installation went through, the download fractions seen, the
// ready message and the program a restart started.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "AppSteps.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Updates/ReleaseInstaller.hpp"
#include "VelkCore/Features/Updates/UpdateActivity.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallCoordinator.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallWork.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"

namespace velkdev::appupdateinstall {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> states;
std::vector<double> fractions;
std::optional<std::string> readyMessage;
std::optional<fs::path> relaunched;

std::string installStateText(const velk::UpdateActivity& activity) {
    if (activity.isChecking()) return "checking";
    if (activity.isInstalling()) return "installing";
    if (activity.isReady()) return "ready";
    return "idle";
}

// Refuses the folder this program runs from: a run may replace only a copy.
fs::path appFolderOf(const Json& step) {
    const fs::path folder = step.at("appFolder").get<std::string>();
    std::error_code ec;
    const auto own = velk::ReleaseInstaller::runningAppFolder();
    if (own && fs::equivalent(folder, *own, ec))
        throw std::runtime_error("--app-folder names the folder velkdev runs from; give it a copy.");
    return folder;
}

void prepare(const Json& step, AppSetup& setup) {
    velk::LiveUpdateInstallOptions options;
    options.appFolder = appFolderOf(step);
    if (step.contains("key")) options.keysBase64 = {step.at("key").get<std::string>()};
    setup.model.updateDownloader = velk::liveUpdateDownloader(nullptr, true);
    setup.model.updateInstaller = velk::liveUpdateInstaller(options);
}

void install(AppRun& run, const Json& step) {
    auto& checks = run.area<velk::UpdatesCoordinator>();
    auto& updates = run.area<velk::UpdateInstallCoordinator>();
    const auto note = [&] {
        const velk::UpdateActivity& activity = updates.activity();
        const std::string state = installStateText(activity);
        if (states.empty() || states.back() != state) states.push_back(state);
        if (const auto fraction = activity.installFraction(); fraction && (fractions.empty() || fractions.back() != *fraction))
            fractions.push_back(*fraction);
    };
    note();
    // Without "Update" answered nothing was started: an alert shown is an
    // earlier step's.
    const Json* check = run.last("updates");
    if (!check || check->value("answer", std::string()) != "update") return;
    const auto connection = checks.updateActivityObserved().changed().connect(note);
    if (!run.runUntil([&] { return !updates.isRunning(); }))
        throw std::runtime_error("The update was not installed in time.");
    const velk::UpdateActivity& activity = updates.activity();
    if (!activity.isReady()) {
        if (const auto& alert = run.area<velk::MessagesCoordinator>().errorMessage()) throw std::runtime_error(*alert);
        return;
    }
    readyMessage = activity.readyMessage();
    if (!step.value("restart", false)) return;
    updates.restartAfterUpdate();
    updates.finishUpdateRestart();
    // The driver's desktop only records the start it was asked for.
    if (auto* platform = dynamic_cast<velk::RecordingAppPlatform*>(&run.area<velk::AppPlatform>());
        platform && !platform->relaunches.empty())
        relaunched = platform->relaunches.back();
}

// Into the check's own "updates" object, after its states.
void addReport(Json& out) {
    Json& updates = out["updates"];
    Json& shown = updates["states"];
    if (!shown.is_array()) shown = Json::array();
    for (const auto& state : states)
        if (shown.empty() || shown.back() != state) shown.push_back(state);
    updates["fractions"] = fractions;
    updates["readyMessage"] = readyMessage ? Json(*readyMessage) : Json();
    updates["relaunch"] = relaunched ? Json(relaunched->string()) : Json();
}

VELKDEV_APP_STEP(
    {.name = "updateInstall",
     .fields = "\"appFolder\": DIR, \"key\": B64, \"restart\": B",
     .summary = "let the installation \"Update\" started finish over the app folder DIR (never velkdev's own), its "
                "archive checked with key B64, and restart into it when told",
     .example = R"({"step": "updateInstall", "appFolder": "{scratch}/tessmere", "restart": true})",
     .prepare = prepare,
     .run = install,
     .shorthand = {.options = "--answer update --app-folder DIR [--restart]",
                   .flags = {"--restart"},
                   .values = {"--app-folder"},
                   .order = 78,
                   .steps =
                       [](const Options& options, const Args&) {
                           Json steps = Json::array();
                           const auto folder = options.value("--app-folder");
                           if (!folder) return steps;
                           Json entry{{"step", "updateInstall"}, {"appFolder", *folder}, {"restart", options.has("--restart")}};
                           if (const auto key = options.value("--feed-key")) entry["key"] = *key;
                           steps.push_back(entry);
                           return steps;
                       }}});

VELKDEV_APP_REPORT({.name = "updateInstall",
                    .summary = "updates: {states, fractions, readyMessage, relaunch: the program a restart started "
                               "or null}",
                    .needs = {"updateInstall"},
                    .order = 78,
                    .inShorthand = [](const Options& options) { return options.has("--app-folder"); },
                    .add = [](AppRun&, Json& out) { addReport(out); }});

}  // namespace

}  // namespace velkdev::appupdateinstall
