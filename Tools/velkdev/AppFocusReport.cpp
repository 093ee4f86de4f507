/*
 * Colours the map in a chosen mode and counts sample grabs, writing the outcome of each into the
 * result. The two options are independent, and a field appears only when its option was given.
 * Colouring is done by a task outside this code, so addFocusReport pumps the main queue through
 * waitForColoring before it reads the colouring. Grabs are registered directly, and the use count
 * is read straight after the last one.
 */
#include "AppFocusReport.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <stdexcept>
#include <string>

#include "Options.hpp"
#include "VelkCore/Features/Library/Map/MapColorMode.hpp"
#include "VelkCore/State/Library/MapState.hpp"
#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"

namespace velkdev {

namespace {

// The mode by its name in code ("kind", "tempo", ...).
std::optional<velk::MapColorMode> modeNamed(const std::string& name) {
    using velk::MapColorMode;
    // The text in the error message of addFocusReport repeats these names, so a mode added here
    // has to be added there too. The match is exact and case-sensitive.
    static const std::pair<const char*, MapColorMode> names[]{
        {"cluster", MapColorMode::cluster}, {"category", MapColorMode::category},
        {"kind", MapColorMode::kind},       {"usage", MapColorMode::usage},
        {"tempo", MapColorMode::tempo},     {"loudness", MapColorMode::loudness},
        {"brightness", MapColorMode::brightness}};
    for (const auto& [text, mode] : names)
        if (name == text) return mode;
    return std::nullopt;
}

// Runs the queue until the colouring task has ended and its hand-off ran.
void waitForColoring(velk::AppModel& model, velk::RunLoopMainQueue& queue) {
    std::function<void()> check;
    check = [&] {
        // The task is fetched anew on each look because the services may hold a different one by
        // then. No task at all counts as finished, so a mode change that starts none does not keep
        // the queue running.
        const auto& task = model.services().mapColoringTask;
        if (!task || task->isFinished()) {
            // Posted after the task's own hand-off, so it runs after it.
            queue.post([&] { queue.stop(); });
            return;
        }
        queue.postAfter(std::chrono::milliseconds(5), check);
    };
    queue.post(check);
    queue.run();
}

}  // namespace

void addFocusReport(nlohmann::ordered_json& result, velk::AppModel& model, velk::RunLoopMainQueue& queue,
                    const Options& options) {
    if (const auto text = options.value("--map-coloring")) {
        const auto mode = modeNamed(*text);
        // Tested before setColorMode, so an unknown name leaves the map's mode as it was.
        if (!mode)
            throw std::runtime_error(
                "--map-coloring takes cluster, category, kind, usage, tempo, loudness or brightness.");
        model.map().setColorMode(*mode);
        waitForColoring(model, queue);
        const auto& coloring = model.soundMap().mapColoring();
        // A missing colouring is written as null rather than left out, which tells it apart from a
        // run without --map-coloring.
        if (!coloring) {
            result["mapColoring"] = nullptr;
        } else {
            // Starts as an array so that a colouring without legend entries gives [] and not null.
            nlohmann::ordered_json legend = nlohmann::ordered_json::array();
            for (const auto& entry : coloring->legend)
                legend.push_back({{"id", entry.id}, {"label", entry.label}, {"count", entry.count}});
            result["mapColoring"] = {
                {"legend", legend},
                {"gradient", coloring->gradient
                                 ? nlohmann::ordered_json{{"low", coloring->gradient->low}, {"high", coloring->gradient->high}}
                                 : nlohmann::ordered_json(nullptr)},
                {"filtered", coloring->filtered}};
        }
    }
    const auto grabs = options.values("--grab");
    // Each occurrence counts, repeated ids included: "--grab 5 --grab 5" registers two grabs of
    // sample 5.
    for (const auto& text : grabs) model.playing().registerGrab(std::stoll(text));
    if (!grabs.empty()) {
        // Only the last id is reported: "--grab 5 --grab 9" counts both but gives the use count of
        // 9. An id the library does not hold gives null.
        const velk::SampleRecord* record = model.sampleByID()[std::stoll(grabs.back())];
        result["useCount"] = record ? nlohmann::ordered_json(record->useCount) : nlohmann::ordered_json(nullptr);
    }
}

}  // namespace velkdev
