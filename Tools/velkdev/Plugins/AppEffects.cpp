// velkdev app's effects drawer: the real workbench over a plug-in folder and
// the plug-in host (the installed one, or --effects-host), bundles added from
// it, and samples bounced into a folder.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppSteps.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3Process.hpp"
#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/Effects/EffectsWorkbench.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"

namespace {

using velkdev::Json;
namespace fs = std::filesystem;

// The model holds the effects behind the EffectsControls interface. Casting the pointer gives
// null, not an exception, when another implementation is in place, and that becomes a message
// naming the option to add.
velk::EffectsWorkbench& workbenchOf(velkdev::AppRun& run) {
    auto* workbench = dynamic_cast<velk::EffectsWorkbench*>(&run.area<velk::EffectsControls>());
    if (!workbench) throw std::runtime_error("The effects steps need --effects-folder.");
    return *workbench;
}

bool effectsIdle(velk::EffectsWorkbench& workbench) { return !workbench.effectsActivity().isBusy(); }

// Runs as the step's prepare part, where the model can still be given its effects; readPlugins
// then works on the finished run. The host is set first, so it is in place before the workbench
// exists.
void makeWorkbench(const Json& step, velkdev::AppSetup& setup) {
    if (step.contains("host")) velk::VST3Process::useHostExecutable(fs::path(step.at("host").get<std::string>()));
    // Static because the workbench is kept in the model and is still in use after this function
    // returns. Being held in memory, these settings start afresh with each process.
    static velk::InMemoryPreferences preferences;
    velk::EffectsWorkbench::Parts parts;
    // The search covers just the folder given in the step, and the catalogue file lies in the
    // run's own data folder.
    parts.pluginFolders = std::vector<fs::path>{fs::path(step.at("folder").get<std::string>())};
    parts.catalogFile = setup.model.dataFolder / "plugins.json";
    setup.model.effects = velk::EffectsWorkbench::make(setup.queue, preferences, *setup.model.platform, std::move(parts));
}

void readPlugins(velkdev::AppRun& run, const Json&) {
    auto& workbench = workbenchOf(run);
    workbench.readCatalog(false);
    // Reading goes on after the call returns, so the step waits for the scan to end; steps after
    // it then find the bundles listed.
    run.runUntil([&] { return !workbench.scanning(); });
}

void addBundle(velkdev::AppRun& run, const Json& step) {
    auto& workbench = workbenchOf(run);
    // The length before adding shows whether a slot arrived: from a chain of two, the wait below
    // ends at three. Being idle is not enough alone, since the workbench may be idle before the
    // work has begun.
    const std::size_t before = workbench.chain().size();
    workbench.addBundle(fs::path(step.at("bundle").get<std::string>()));
    // Done once idle with no slot coming: a menu, a message or a bundle without effects.
    run.runUntil([&] { return effectsIdle(workbench) && (workbench.chain().size() > before || workbench.message() ||
                                                         workbench.bundleWithoutEffects()); });
    run.runUntil([&] { return effectsIdle(workbench); });
}

void bounceSamples(velkdev::AppRun& run, const Json& step) {
    auto& workbench = workbenchOf(run);
    const auto& table = run.area<velk::LibraryDataCoordinator>().sampleByID();
    std::vector<velk::SampleRecord> samples;
    for (const auto& id : step.at("ids")) {
        // An unknown id throws before the folder is made or the workbench touched, so a wrong list
        // leaves nothing behind.
        const velk::SampleRecord* record = table[id.get<std::int64_t>()];
        if (!record) throw std::runtime_error("No sample with id " + std::to_string(id.get<std::int64_t>()) + ".");
        samples.push_back(*record);
    }
    const fs::path into = step.at("into").get<std::string>();
    // Succeeds when the folder is already there and makes missing parents too.
    fs::create_directories(into);
    // Bounce is given no samples of its own; refresh has to hand them to the workbench first.
    workbench.refresh(samples, {}, std::nullopt);
    workbench.bounce();
    // Stands in for the person at the file dialog. Casting a reference throws std::bad_cast if the
    // run has some other platform.
    auto& platform = dynamic_cast<velk::RecordingAppPlatform&>(run.area<velk::AppPlatform>());
    // A single sample is answered with a file, several with a folder. One sample named Kick goes
    // to "Kick - effects.wav" inside into. An empty id list also takes the folder branch.
    if (samples.size() == 1) {
        platform.answerSave(into / (samples.front().name + " - effects.wav"));
    } else {
        platform.answerFolder(into);
    }
    // The answer only sets the bounce going, so the step lasts until the workbench is idle again.
    run.runUntil([&] { return effectsIdle(workbench); });
}

std::string activityName(velk::EffectsControls::Activity activity) {
    using Activity = velk::EffectsControls::Activity;
    // There is no default case, so a compiler that warns about switches can point out an activity
    // added later. The return after it covers values outside the enumeration.
    switch (activity) {
        case Activity::idle: return "idle";
        case Activity::loadingEffect: return "loadingEffect";
        case Activity::changingChain: return "changingChain";
        case Activity::choosingBounceTarget: return "choosingBounceTarget";
        case Activity::bouncing: return "bouncing";
    }
    return "idle";
}

// Collects the workbench's state at the end of a run. Slots keep the chain's order, and an absent
// message is written as null so that the key is still there.
void reportEffects(velkdev::AppRun& run, Json& out) {
    auto& workbench = workbenchOf(run);
    Json bundles = Json::array();
    for (const auto& bundle : workbench.bundles()) bundles.push_back(bundle.string());
    Json chain = Json::array();
    for (const auto& slot : workbench.chain())
        chain.push_back({{"id", slot.id}, {"name", slot.plugin.name}, {"bypass", slot.bypass}});
    out["effects"] = {{"bundles", bundles},
                      {"chain", chain},
                      {"activity", activityName(workbench.activity())},
                      {"progress", workbench.progress()},
                      {"message", workbench.message() ? Json(*workbench.message()) : Json(nullptr)}};
}

// Turns the comma-separated ids of the command line into the array that bounceSamples reads from
// "ids".
Json idList(const velkdev::Options& options, const std::string& text) {
    Json ids = Json::array();
    for (const auto id : options.integers(text)) ids.push_back(id);
    return ids;
}

// The orders 60, 61 and 62 of the three steps follow what each needs: a workbench, then effects in
// its chain, then samples to send through it.
VELKDEV_APP_STEP({.name = "effects",
                  .fields = "\"folder\": DIR, \"host\": PATH",
                  .summary = "the effects drawer over the plug-in bundles in DIR (host: the plug-in host to run), "
                             "its catalogue read",
                  .example = R"({"step": "effects", "folder": "{scratch}/plugins"})",
                  .prepare = makeWorkbench,
                  .run = readPlugins,
                  .shorthand = {.options = "--effects-folder DIR [--effects-host PATH]",
                                .values = {"--effects-folder", "--effects-host"},
                                .order = 60,
                                .steps = [](const velkdev::Options& options, const velkdev::Args&) {
                                    Json steps = Json::array();
                                    // Returning an empty array adds no step, so a run without the
                                    // option gets no workbench.
                                    if (!options.has("--effects-folder")) return steps;
                                    Json step{{"step", "effects"}, {"folder", options.required("--effects-folder")}};
                                    // The key is set only when the option was given, because
                                    // makeWorkbench takes its mere presence as a request to change
                                    // the host.
                                    if (const auto host = options.value("--effects-host")) step["host"] = *host;
                                    steps.push_back(step);
                                    return steps;
                                }}});

VELKDEV_APP_STEP({.name = "effects-add",
                  .fields = "\"bundle\": BUNDLE",
                  .summary = "add an effect from the bundle, as the add-effect menu does",
                  .example = R"({"step": "effects-add", "bundle": "{scratch}/plugins/None.vst3"})",
                  .run = addBundle,
                  .shorthand = {.options = "--effects-add BUNDLE...",
                                .values = {"--effects-add"},
                                .order = 61,
                                .steps = [](const velkdev::Options& options, const velkdev::Args&) {
                                    Json steps = Json::array();
                                    // One step for each bundle in the order given, so the chain is
                                    // built in that order.
                                    for (const auto& bundle : options.values("--effects-add"))
                                        steps.push_back({{"step", "effects-add"}, {"bundle", bundle}});
                                    return steps;
                                }}});

VELKDEV_APP_STEP({.name = "effects-bounce",
                  .fields = "\"ids\": [ID, ...], \"into\": DIR",
                  .summary = "bounce those samples through the chain into DIR, as the drawer's Bounce button does",
                  .example = R"({"step": "effects-bounce", "ids": [1], "into": "{scratch}/bounced"})",
                  .run = bounceSamples,
                  .shorthand = {.options = "--effects-bounce ID,... --into DIR",
                                .values = {"--effects-bounce", "--into"},
                                .order = 62,
                                .steps = [](const velkdev::Options& options, const velkdev::Args&) {
                                    Json steps = Json::array();
                                    // Checked before --into is asked for, so that option matters
                                    // only when there is something to bounce.
                                    if (!options.has("--effects-bounce")) return steps;
                                    steps.push_back({{"step", "effects-bounce"},
                                                     {"ids", idList(options, options.required("--effects-bounce"))},
                                                     {"into", options.required("--into")}});
                                    return steps;
                                }}});

// Depends on the effects step and, in shorthand, on --effects-folder, because reportEffects throws
// when the run has no workbench.
VELKDEV_APP_REPORT({.name = "effects",
                    .summary = "effects: {bundles, chain: [{id, name, bypass}], activity, progress, message}",
                    .needs = {"effects"},
                    .order = 63,
                    .inShorthand = [](const velkdev::Options& options) { return options.has("--effects-folder"); },
                    .add = reportEffects});

}  // namespace
