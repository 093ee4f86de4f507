// velkdev app's focus steps, once the library is idle: map-coloring
// colours the map ("map-coloring" adds mapColoring: {legend, gradient,
// filtered} or null) and grab counts a drag of a sample ("use-count" adds
// the last grabbed sample's useCount).
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <stdexcept>
#include <string>

#include "AppSteps.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Map/MapColorMode.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velkdev {

namespace {

// The mode by its name in code ("kind", "tempo", ...).
std::optional<velk::MapColorMode> modeNamed(const std::string& name) {
    using velk::MapColorMode;
    // The accepted spellings. The list is repeated by hand in the error text of colorMap and in
    // the step's fields, so a new mode has to be added in all three places.
    static const std::pair<const char*, MapColorMode> names[]{
        {"cluster", MapColorMode::cluster}, {"category", MapColorMode::category},
        {"kind", MapColorMode::kind},       {"usage", MapColorMode::usage},
        {"tempo", MapColorMode::tempo},     {"loudness", MapColorMode::loudness},
        {"brightness", MapColorMode::brightness}};
    for (const auto& [text, mode] : names)
        if (name == text) return mode;
    // No match is reported as an empty result, which leaves the wording of the error to the
    // caller.
    return std::nullopt;
}

// Runs the queue until the colouring task has ended and its hand-off ran.
void waitForColoring(velk::AppModel& model, velk::RunLoopMainQueue& queue) {
    // A std::function is used because the check has to post itself again, and a lambda cannot name
    // itself. It is captured by reference, which holds because run keeps this frame alive until
    // the queue is stopped.
    std::function<void()> check;
    check = [&] {
        // The task is looked up afresh on every check, so a task that has replaced an earlier one
        // is the one waited for.
        const auto& task = velk::area<velk::AppServices>(model).mapColoringTask;
        // No task at all counts as finished, so the wait also ends when there is nothing to
        // colour.
        if (!task || task->isFinished()) {
            // Posted after the task's own hand-off, so it runs after it.
            queue.post([&] { queue.stop(); });
            return;
        }
        // Checking again after 5 milliseconds instead of looping here leaves the queue free to run
        // other work, including the task's hand-off.
        queue.postAfter(std::chrono::milliseconds(5), check);
    };
    queue.post(check);
    // Blocks until the posted stop runs. There is no time limit, so a task that does not finish
    // keeps the command waiting.
    queue.run();
}

// Checks the name before changing anything, then sets the mode and waits, so that steps and
// reports that follow see the finished colours.
void colorMap(velk::AppModel& model, velk::RunLoopMainQueue& queue, const std::string& text) {
    const auto mode = modeNamed(text);
    if (!mode)
        throw std::runtime_error("--map-coloring takes cluster, category, kind, usage, tempo, loudness or brightness.");
    velk::area<velk::MapState>(model).setColorMode(*mode);
    waitForColoring(model, queue);
}

// Reads the colouring the map currently has. The result is null when there is none, and within a
// colouring the gradient alone may be null.
nlohmann::ordered_json coloringReport(velk::AppModel& model) {
    const auto& coloring = velk::area<velk::MapCoordinator>(model).mapColoring();
    if (!coloring) return nullptr;
    nlohmann::ordered_json legend = nlohmann::ordered_json::array();
    for (const auto& entry : coloring->legend)
        legend.push_back({{"id", entry.id}, {"label", entry.label}, {"count", entry.count}});
    return {{"legend", legend},
            {"gradient", coloring->gradient
                             ? nlohmann::ordered_json{{"low", coloring->gradient->low}, {"high", coloring->gradient->high}}
                             : nlohmann::ordered_json(nullptr)},
            {"filtered", coloring->filtered}};
}

// The step takes its mode from the JSON field, and at() throws if the field is missing. The
// shorthand builds the same JSON from the command line, so both ways end in colorMap.
VELKDEV_APP_STEP({.name = "map-coloring",
                  .fields = "\"mode\": cluster | category | kind | usage | tempo | loudness | brightness",
                  .summary = "colour the map by that mode and wait for the colours",
                  .example = R"({"step": "map-coloring", "mode": "kind"})",
                  .run = [](AppRun& run,
                            const Json& step) { colorMap(run.model(), run.queue(), step.at("mode").get<std::string>()); },
                  .shorthand = {.options = "--map-coloring MODE (after --wait idle)",
                                .values = {"--map-coloring"},
                                .order = 70,
                                .steps =
                                    [](const Options& options, const Args&) {
                                        Json steps = Json::array();
                                        // The step is made only when --wait is given too.
                                        // Otherwise the array stays empty and the option adds no
                                        // step.
                                        if (const auto text = options.value("--map-coloring"); text && options.has("--wait"))
                                            steps.push_back({{"step", "map-coloring"}, {"mode", *text}});
                                        return steps;
                                    }}});

// Its order of 71 follows the colouring step's 70, and the two reports take 72 and 73. Keep these
// numbers apart when adding a step.
VELKDEV_APP_STEP({.name = "grab",
                  .fields = "\"id\": ID",
                  .summary = "count a drag of that sample",
                  .example = R"({"step": "grab", "id": 4})",
                  .run =
                      [](AppRun& run, const Json& step) {
                          run.area<velk::PlaybackCoordinator>().registerGrab(step.at("id").get<std::int64_t>());
                      },
                  .shorthand = {.options = "--grab ID... (after --wait idle)",
                                .values = {"--grab"},
                                .order = 71,
                                .steps =
                                    [](const Options& options, const Args&) {
                                        Json steps = Json::array();
                                        if (!options.has("--wait")) return steps;
                                        // One step is made for each value, in the order given, so
                                        // --grab 4 --grab 7 counts two drags and the report then
                                        // covers sample 7. Text that does not start with a number
                                        // makes stoll throw.
                                        for (const auto& text : options.values("--grab"))
                                            steps.push_back({{"step", "grab"}, {"id", std::stoll(text)}});
                                        return steps;
                                    }}});

// The entry in needs is the name of the step registered above, so the two must be renamed
// together.
VELKDEV_APP_REPORT({.name = "map-coloring",
                    .summary = "mapColoring: {legend, gradient, filtered} or null",
                    .needs = {"map-coloring"},
                    .order = 72,
                    .inShorthand = [](const Options& options) { return options.has("--map-coloring"); },
                    .add = [](AppRun& run, Json& out) { out["mapColoring"] = coloringReport(run.model()); }});

VELKDEV_APP_REPORT({.name = "use-count",
                    .summary = "useCount: the last grabbed sample's use count",
                    .needs = {"grab"},
                    .order = 73,
                    .inShorthand = [](const Options& options) { return options.has("--grab"); },
                    .add =
                        [](AppRun& run, Json& out) {
                            // Bound by reference, so the library's index of samples is not copied
                            // for a single lookup.
                            const auto& samples = run.area<velk::LibraryDataCoordinator>().sampleByID();
                            // The id comes from the last grab step, so earlier grabs are counted
                            // but not reported. An id the library does not hold gives a null
                            // record and a null useCount.
                            const velk::SampleRecord* record = samples[run.last("grab")->at("id").get<std::int64_t>()];
                            out["useCount"] = record ? nlohmann::ordered_json(record->useCount) : nlohmann::ordered_json(nullptr);
                        }});

}  // namespace

}  // namespace velkdev
