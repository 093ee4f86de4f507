// velkdev app --library DATA_DIR [--add-folder PATH]... --script STEPS.json:
// runs the model headless (as the coordination tests make it) on a
// wall-clock main queue with the application's arguments and, once the
// library has opened (or failed), runs the script's steps and prints what
// its reports gathered. The steps and reports register from their areas'
// own files (AppSteps.hpp); the opening's waits and reports are here. The
// options written before scripts existed are shorthands for their steps.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppSteps.hpp"
#include "Command.hpp"
#include "JsonValues.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/HeadlessModel.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace {

using velkdev::Json;

// A state added to the enum without a case here would be reported as "opening", the value returned
// after the switch.
std::string phaseText(const velk::LibraryPhase& phase) {
    switch (phase.state) {
        case velk::LibraryPhase::State::opening: return "opening";
        case velk::LibraryPhase::State::ready: return "ready";
        case velk::LibraryPhase::State::refreshing: return "refreshing";
        case velk::LibraryPhase::State::failed: return "failed";
    }
    return "opening";
}

// Waits for nothing: the numbers are those of the moment the script reaches the report entry. It
// needs no successful opening, because runAppScript still runs report entries when the library has
// failed, and "phase" and "errorMessage" then tell the reader why the counts look as they do.
Json report(velk::AppModel& model) {
    const auto& library = velk::area<velk::LibraryDataCoordinator>(model);
    Json roots = Json::array();
    for (const auto& root : library.roots()) {
        roots.push_back(Json{{"id", root.id}, {"path", root.path}, {"transient", root.isTransient}});
    }
    return Json{{"phase", phaseText(library.libraryPhase())},
                {"roots", roots},
                {"samples", library.sampleByID().count()},
                {"visibleRows", library.visibleRows().size()},
                {"clusterCount", velk::area<velk::MapCoordinator>(model).clusterCount()},
                {"errorMessage", velkdev::json::orNull(velk::area<velk::MessagesCoordinator>(model).errorMessage())}};
}

// What the background passes left.
void addPassReport(Json& result, velk::AppModel& model, const std::vector<std::string>& statusLog) {
    // The pointer is borrowed from the model's services and may be null. In that case "pending" is
    // 0 and "modelVersion" is null, so the report still adds all its fields.
    velk::LibraryStore* store = velk::area<velk::AppServices>(model).store.get();
    result["pending"] = store ? store->samples().pendingCount() : 0;
    result["failed"] = velk::area<velk::LibraryDataCoordinator>(model).failedCount();
    result["modelVersion"] = velkdev::json::orNull(store ? store->meta("model_version") : std::nullopt);
    // The snapshot can be absent, and "analysis" is then null rather than an object of zeros, so a
    // reader can tell "no analysis" from "an analysis with no dots".
    const auto& analysis = velk::area<velk::LibraryOpeningCoordinator>(model).snapshot();
    result["analysis"] = analysis ? Json{{"dots", analysis->clusters.size()}, {"clusters", analysis->clusterCount()}}
                                  : Json(nullptr);
    result["statusLog"] = statusLog;
}

// Any option of a step that lets the library settle (a folder removed,
// samples forgotten, watching): the run waits for idle before it.
bool settlingAsked(const velkdev::Options& options) {
    // Asks the registered steps instead of a fixed list: a new step joins in by setting
    // shorthand.settles and naming its options. One given option is enough. The answer decides two
    // entries of the shorthand script, the first wait (idle instead of open) and the closing
    // "quiet" wait.
    for (const auto& step : velkdev::appSteps()) {
        if (!step.shorthand.settles) continue;
        for (const auto& name : step.shorthand.values)
            if (options.has(name)) return true;
        for (const auto& name : step.shorthand.flags)
            if (options.has(name)) return true;
    }
    return false;
}

// Also serves as the indexing report's inShorthand test, so that report is left out of a shorthand
// run that waited only for the library to open.
bool untilIdle(const velkdev::Options& options) { return options.has("--wait") || settlingAsked(options); }

// "--wait idle [--timeout S]": the first entry of every shorthand script.
Json openingSteps(const velkdev::Options& options) {
    // A given --wait has "idle" as its one accepted value. "open" is not written as an option: it
    // is what the script begins with when nothing asks for idle.
    const std::optional<std::string> wait = options.value("--wait");
    if (wait && *wait != "idle") throw std::runtime_error("--wait takes \"idle\".");
    // Steps that need the passes over say so when --wait idle is missing.
    if (!wait) {
        for (const auto& step : velkdev::appSteps()) {
            // needsIdle is both the mark and the message: a step with an empty text has no such
            // need, and otherwise the text is thrown as it stands. The test looks at --wait alone,
            // so an option that settles the library does not stand in for it here.
            if (step.shorthand.needsIdle.empty()) continue;
            const auto given = [&](const std::string& name) { return options.has(name); };
            if (std::any_of(step.shorthand.values.begin(), step.shorthand.values.end(), given) ||
                std::any_of(step.shorthand.flags.begin(), step.shorthand.flags.end(), given))
                throw std::runtime_error(step.shorthand.needsIdle);
        }
    }
    // With no --wait and no settling option this gives {"wait": "open"}. With "--timeout 30" alone
    // it gives {"wait": "open", "timeout": 30.0}, and since this is the script's first wait, those
    // 30 seconds bound the whole run.
    Json entry = {{"wait", untilIdle(options) ? "idle" : "open"}};
    if (const auto timeout = options.value("--timeout")) entry["timeout"] = std::stod(*timeout);
    return Json::array({entry});
}

// The body is empty because runAppScript has already waited for the opening before it reaches the
// first entry. The entry still matters as a place for the timeout. It has no shorthand.steps, so
// shorthandScript never adds it from here (openingSteps writes the entry itself), and order -1
// sorts it ahead of "idle" in the sweep.
VELKDEV_APP_STEP({.name = "open",
                  .isWait = true,
                  .fields = "\"timeout\": SECONDS",
                  .summary = "the library has opened or failed (every script begins so); the first wait's timeout "
                             "bounds the whole run (600 s otherwise)",
                  .example = R"({"wait": "open"})",
                  .run = [](velkdev::AppRun&, const Json&) {},
                  .shorthand = {.order = -1}});

// The step ignores its own entry: a timeout on it counts only when this is the script's first
// wait, where runAppScript reads it. Otherwise the run's shared deadline applies.
VELKDEV_APP_STEP({.name = "idle",
                  .isWait = true,
                  .fields = "\"timeout\": SECONDS",
                  .summary = "no background pass runs or waits (or the library failed)",
                  .example = R"({"wait": "idle", "timeout": 300})",
                  .run =
                      [](velkdev::AppRun& run, const Json&) {
                          auto& library = run.area<velk::LibraryDataCoordinator>();
                          auto& indexing = run.area<velk::IndexingCoordinator>();
                          // The failed phase is part of the condition so that a library failing
                          // during the wait ends it at once. The script then goes on to its
                          // reports, since runAppScript skips the remaining steps of a failed
                          // library.
                          const bool reached =
                              run.runUntil([&] { return library.libraryPhase().isFailed() || indexing.isIdle(); });
                          if (!reached) throw std::runtime_error("The library did not become idle in time.");
                      },
                  .shorthand = {.options = "--wait idle [--timeout SECONDS]",
                                .values = {"--wait", "--timeout"},
                                .order = 0,
                                .steps = [](const velkdev::Options& options,
                                            const velkdev::Args&) { return openingSteps(options); }}});

// Order 19 puts this wait behind the steps with lower orders in a shorthand run, so the reports
// that follow see what the passes started by those steps have left.
VELKDEV_APP_STEP({.name = "quiet",
                  .isWait = true,
                  .summary = "the library is ready and no pass runs or waits (after steps that start passes)",
                  .example = R"({"wait": "quiet"})",
                  .run =
                      [](velkdev::AppRun& run, const Json&) {
                          auto& library = run.area<velk::LibraryDataCoordinator>();
                          auto& indexing = run.area<velk::IndexingCoordinator>();
                          // Stricter than "idle": the passes may be idle while the phase is not
                          // ready, and the wait then goes on. Reaching the deadline throws, which
                          // ends the script before its later reports.
                          const bool reached =
                              run.runUntil([&] { return indexing.isIdle() && library.libraryPhase().isReady(); });
                          if (!reached) throw std::runtime_error("The library did not become idle in time.");
                      },
                  .shorthand = {.order = 19,
                                .steps = [](const velkdev::Options& options, const velkdev::Args&) {
                                    // The empty array means no entry at all; shorthandScript loops
                                    // over what it is given and places nothing.
                                    return settlingAsked(options) ? Json::array({Json{{"wait", "quiet"}}})
                                                                  : Json::array();
                                }}});

// update() merges the fields into the shared result object, so they stand beside those of other
// reports and replace any of the same name. Orders 60, 68 and 69 put this report and the next two
// close together, and shorthandScript joins neighbours with no step between them into one entry.
VELKDEV_APP_REPORT({.name = "library",
                    .summary = "phase, roots, samples, visibleRows, clusterCount, errorMessage",
                    .order = 60,
                    .inShorthand = [](const velkdev::Options&) { return true; },
                    .add = [](velkdev::AppRun& run, Json& out) { out.update(report(run.model())); }});

VELKDEV_APP_REPORT({.name = "indexing",
                    .summary = "what the passes left: pending, failed, modelVersion, analysis ({dots, clusters} or "
                               "null) and statusLog (each status text in order)",
                    .order = 68,
                    .inShorthand = untilIdle,
                    .add = [](velkdev::AppRun& run, Json& out) { addPassReport(out, run.model(), run.statusLog()); }});

VELKDEV_APP_REPORT({.name = "passes",
                    .summary = "passes: the indexing passes run",
                    .order = 69,
                    .inShorthand = [](const velkdev::Options&) { return true; },
                    .add = [](velkdev::AppRun& run,
                              Json& out) { out["passes"] = run.area<velk::IndexingState>().passToken(); }});

// Both failures name the file: an unreadable one is caught by the stream test, and a parse error
// is rethrown with the parser's own text after the path. Whether the JSON is a valid script is
// checked later, by runAppScript.
Json readScript(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("Could not read " + file + ".");
    try {
        return Json::parse(in);
    } catch (const Json::parse_error& error) {
        throw std::runtime_error("The script " + file + " is not JSON: " + error.what());
    }
}

Json runApp(const velkdev::Args& args) {
    const auto flags = velkdev::shorthandFlags();
    auto values = velkdev::shorthandValues();
    // The registered options are joined by the command's own four, which take values too. Without
    // them here the parser would not know that the next argument belongs to them.
    values.insert(values.end(), {"--library", "--add-folder", "--script", "--sweep"});
    const velkdev::Options options(args, {flags.begin(), flags.end()}, {values.begin(), values.end()});
    Json script;
    const auto sweep = options.value("--sweep");
    // --sweep goes before --script when both are given. For a sweep, the value is the scratch
    // directory and not a script file, so it serves here only to choose the branch.
    if (const auto file = sweep ? sweep : options.value("--script")) {
        const std::set<std::string> own{"--library", "--add-folder", "--script", "--sweep"};
        // Looks at the raw arguments because the parser above accepts the shorthand options as
        // well. Silently ignoring one of them beside a script would hide that its step never ran,
        // so the first such argument is named in the error.
        for (const auto& arg : args)
            if (arg.rfind("--", 0) == 0 && !own.contains(arg))
                throw std::runtime_error("Give the steps either in the script or as options, not both: " + arg + ".");
        // The scratch path is made absolute before it is written into the examples, so the steps
        // do not depend on how each resolves a relative path.
        script = sweep ? velkdev::sweepScript(std::filesystem::absolute(*sweep).string()) : readScript(*file);
    } else {
        script = velkdev::shorthandScript(options, args);
    }
    // Background work may still post after the command returns; the queue
    // stays for the life of the process so such a post lands nowhere.
    auto* queue = new velk::RunLoopMainQueue();
    velk::HeadlessModel setup;
    setup.dataFolder = std::filesystem::path(options.required("--library"));
    // Rebuilds the arguments as the application would receive them: two folders A and B become
    // "--add-folder", "A", "--add-folder", "B", in the order given.
    for (const auto& folder : options.values("--add-folder")) {
        setup.arguments.push_back("--add-folder");
        setup.arguments.push_back(folder);
    }
    std::vector<std::string> ran;
    Json result = velkdev::runAppScript(setup, *queue, script, &ran);
    // runAppScript skips steps without an error once the library has failed, so a sweep could
    // otherwise end normally with most steps untouched. Each registered step has one entry in the
    // sweep, which makes the two counts equal when none was skipped.
    if (sweep && ran.size() != velkdev::appSteps().size())
        throw std::runtime_error("The sweep ran " + std::to_string(ran.size()) + " of " +
                                 std::to_string(velkdev::appSteps().size()) + " steps: the library failed.");
    if (sweep) result["ran"] = ran;
    return result;
}

VELKDEV_COMMAND("app",
                "--library DATA_DIR [--add-folder PATH]... (--script STEPS.json | --sweep SCRATCH_DIR | OPTIONS)",
                "run the application model headless on a library and, once it is open, the script's waits, steps "
                "and reports (velkdev help app lists them, with the options that stand for them): one JSON object; "
                "--sweep runs every step's example and every report once (the tests' fixture)",
                [](const velkdev::Args& args) { return velkdev::single([&] { return runApp(args); }); },
                velkdev::appHelp);

}  // namespace
