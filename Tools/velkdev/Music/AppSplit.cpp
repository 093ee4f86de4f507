// velkdev app's split of recordings into pieces, as the split sheet does
// (measured, the sensitivity set, confirmed, the folder panel answered),
// and the "split" report: {"written": the pieces' paths, "statusMessage"}.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppSteps.hpp"
#include "Options.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Coordination/Splits/SplitState.hpp"
#include "VelkStudio/Coordination/Splits/SplitCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velkdev::appsplit {

namespace {

// How far a split has come between calls of step. It moves forward only, and goes from start
// straight to done when no sheet opens.
enum class Stage { start, measuring, exporting, done };

// Reads the list of ids for --split. "6,7" gives 6 and then 7; a piece that is not a whole number
// throws.
std::vector<std::int64_t> ids(const std::string& text) {
    std::vector<std::int64_t> out;
    std::size_t at = 0;
    while (at <= text.size()) {
        // At the last id there is no comma and find gives npos, so the end of the text is used
        // instead. at then becomes size + 1, which ends the loop.
        const std::size_t comma = std::min(text.find(',', at), text.size());
        const auto id = velk::NumberText::parseInt(text.substr(at, comma - at));
        if (!id) throw std::runtime_error("--split takes sample ids separated by commas.");
        out.push_back(*id);
        at = comma + 1;
    }
    return out;
}

velk::RecordingAppPlatform& platform(velk::AppModel& model) {
    // The cast to a reference throws std::bad_cast if the model runs on another platform, so the
    // callers need no null check.
    return dynamic_cast<velk::RecordingAppPlatform&>(velk::area<velk::AppPlatform>(model));
}

// One step of the split: opens the sheet, waits for the measurement, sets
// the sensitivity, confirms, answers the folder panel and waits for the
// export. True once it has ended (written, failed or had nothing).
bool step(velk::AppModel& model, const Json& fields, Stage& stage) {
    // Called again and again until it returns true. It never waits itself: false means that the
    // application needs more turns, and stage remembers where to go on.
    auto& splits = velk::area<velk::SplitCoordinator>(model);
    velk::SplitState& split = splits.state();
    switch (stage) {
        case Stage::start:
            splits.openSplit(fields.at("ids").get<std::vector<std::int64_t>>());
            // No sheet after openSplit means there is nothing to split, so the step ends here
            // instead of waiting for a measurement.
            stage = splits.showSplit() ? Stage::measuring : Stage::done;
            return stage == Stage::done;
        case Stage::measuring:
            // The sensitivity and the confirmation have to wait for the measurement, so this stage
            // repeats until it is over.
            if (split.analysis().isMeasuring()) return false;
            // Without the field, the sensitivity the sheet already has is kept. The coordinator is
            // told of the changed cuts before the recordings are queued below.
            if (fields.contains("sensitivity")) {
                split.setAnalysisSensitivity(fields["sensitivity"].get<double>(), velk::area<velk::Preferences>(model));
                splits.splitCutsChanged();
            }
            // When nothing could be queued the sheet is dismissed here. The dismissal is reported
            // to the coordinator in both cases, and the exporting stage then finds an idle flow
            // and ends.
            if (!split.queueFlow(split.recordingsValue())) split.dismissSheet();
            splits.splitSheetDismissed();
            stage = Stage::exporting;
            return false;
        case Stage::exporting:
            // The folder panel opens a turn after the sheet has gone.
            if (platform(model).answerFolder(std::filesystem::absolute(fields.at("into").get<std::string>()))) return false;
            // Reached when no folder panel was answered in this turn. After an answer the function
            // returns first, so that the flow gets a turn before its idleness is taken as the end.
            if (!split.flow().isIdle()) return false;
            stage = Stage::done;
            return true;
        case Stage::done: return true;
    }
    return true;
}

nlohmann::json report(velk::AppModel& model) {
    nlohmann::json written = nlohmann::json::array();
    // shownFiles holds groups of files; they are flattened into one list in the order they were
    // shown.
    for (const auto& files : platform(model).shownFiles)
        for (const auto& file : files) written.push_back(file.string());
    return {{"written", written}, {"statusMessage", velk::area<velk::MessagesCoordinator>(model).statusMessage()}};
}

VELKDEV_APP_STEP({.name = "split",
                  .fields = "\"ids\": [ID, ...], \"into\": DIR, \"sensitivity\": S",
                  .summary = "split those recordings into pieces in DIR, as the split sheet does",
                  .example = R"({"step": "split", "ids": [6], "into": "{scratch}/pieces", "sensitivity": 0.8})",
                  .run =
                      [](AppRun& run, const Json& fields) {
                          // Lives as long as this run, so a second split step in the same script
                          // begins at the start again.
                          Stage stage = Stage::start;
                          run.runUntil([&] { return step(run.model(), fields, stage); });
                      },
                  .shorthand = {.options = "--split ID,... --into DIR [--sensitivity S]",
                                .values = {"--split", "--into", "--sensitivity"},
                                .order = 50,
                                .steps = [](const Options& options, const Args&) {
                                    Json steps = Json::array();
                                    // No --split means no steps, even if --into or --sensitivity
                                    // was given.
                                    if (!options.has("--split")) return steps;
                                    // The same fields a written-out step has, so both forms go
                                    // through the same run function. --into is demanded as soon as
                                    // --split is there.
                                    Json entry{{"step", "split"},
                                               {"ids", ids(options.required("--split"))},
                                               {"into", options.required("--into")}};
                                    // The key is added only when the option was given, since step
                                    // takes its presence as the wish to change the sensitivity.
                                    if (const auto sensitivity = options.value("--sensitivity")) {
                                        const auto value = velk::NumberText::parseDouble(*sensitivity);
                                        if (!value) throw std::runtime_error("--sensitivity takes a number.");
                                        entry["sensitivity"] = *value;
                                    }
                                    steps.push_back(entry);
                                    return steps;
                                }}});

VELKDEV_APP_REPORT({.name = "split",
                    .summary = "split: {written: the pieces' paths, statusMessage}",
                    .order = 63,
                    .inShorthand = [](const Options& options) { return options.has("--split"); },
                    .add = [](AppRun& run, Json& out) { out["split"] = report(run.model()); }});

}  // namespace

}  // namespace velkdev::appsplit
