/*
 * Runs the selection export and the sample pack through the model's SamplePackCoordinator and
 * turns the outcome into JSON. Both follow one pattern: a callable on the coordinator may be
 * replaced by one that wraps it, the action is started, this thread runs Qt events until the end
 * is seen, and the former callable is put back. The selection export asks for its folder through
 * the platform, so an answer is laid ready beforehand, while the pack gets its destination
 * directly. Both waits have a time limit, so a report can also describe work that has not ended.
 */
#include "CollectionsExport.hpp"

#include <QCoreApplication>
#include <QEventLoop>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <thread>

#include "VelkCore/Features/Library/Collections/SamplePackRun.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/SamplePacks/ExportSheetValues.hpp"
#include "VelkStudio/Composition/SamplePacks/SamplePackSheetValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"

namespace velkdev {

namespace {

// The cast gives null for any other kind of platform, and the throw then stops the export before a
// panel is asked for. Only the recording platform has the prepared folder answers and the lists of
// panels and shown files that the report needs.
velk::RecordingAppPlatform& answeringPlatform(velk::AppModel& model) {
    auto* platform = dynamic_cast<velk::RecordingAppPlatform*>(&velk::area<velk::AppPlatform>(model));
    if (!platform) throw std::runtime_error("The model's desktop cannot be answered.");
    return *platform;
}

// Runs the queue until `done` holds; false after a minute.
bool runUntil(const std::function<bool()>& done) {
    const auto give = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < give) {
        // Events run before the condition is tested, so a change made by queued work is noticed in
        // the same turn, and at least one turn takes place even if the condition already holds.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (done()) return true;
    }
    return false;
}

std::string phaseName(const velk::SamplePackRun& run) {
    // The names are looked up by the position of the phase's alternative, so they must stay in the
    // order in which the phase type lists them: index 2 gives "finished".
    static const char* names[] = {"exporting", "canceling", "finished", "failed", "idle"};
    return names[run.phase.index()];
}

velk::ExportFormat::BitDepth bitsOption(const std::optional<std::string>& text) {
    if (!text) return velk::ExportFormat::BitDepth::keep;
    // The depth is turned back into its name and compared with the text. A text that does not
    // survive this round trip is refused instead of being exported at some other depth.
    const auto depth = velk::ExportSheetValues::bitDepthFrom(*text);
    if (velk::ExportSheetValues::bitDepthName(depth) != *text)
        throw std::runtime_error("--bits takes keep, int16, int24 or float32: " + *text);
    return depth;
}

}  // namespace

// The set is built on the first call and lives until the program ends, so callers may keep the
// reference. --mono is not in it because it takes no value.
const std::set<std::string>& collectionExportValueNames() {
    static const std::set<std::string> names = {"--export",  "--to",      "--template",    "--bits",
                                                "--rate",    "--pack",    "--formats",     "--cancel-after"};
    return names;
}

Json exportSelectionReport(velk::AppModel& model, const Options& parse) {
    auto& platform = answeringPlatform(model);
    auto& packs = velk::area<velk::SamplePackCoordinator>(model);
    const auto to = parse.value("--to");
    if (!to) throw std::runtime_error("--export needs --to DIR.");
    // The value is dereferenced without a test, so the function may be called only when --export
    // was given, as runCollections does.
    velk::area<velk::SamplePackCoordinator>(model).setExportIDs(parse.integers(*parse.value("--export")));
    // Both values are shared and atomic: the lambdas hold their own references, so they stay valid
    // even if the wait below gives up first, and they can be written from another thread.
    const auto copied = std::make_shared<std::atomic<std::int64_t>>(0);
    const auto ended = std::make_shared<std::atomic<bool>>(false);
    const auto original = packs.itemExporter;
    // The wrapper passes the call on unchanged and only notes how many items were copied. If the
    // exporter is never called, the count stays 0.
    packs.itemExporter = [original, copied, ended](const std::vector<velk::TrimExporter::Item>& items,
                                                   const velk::ExportFormat& format,
                                                   const std::filesystem::path& folder) {
        auto report = original(items, format, folder);
        copied->store(static_cast<std::int64_t>(report.copied.size()));
        return report;
    };
    // The answer must be in place before exportSelection, which is where the folder is asked for.
    platform.folderAnswers = {*to};
    // The sizes before the run tell its own entries from older ones. With 1 panel before and 2
    // after, this export has asked for a folder.
    const auto panels = platform.panels.size();
    const auto shown = platform.shownFiles.size();
    const double rate = parse.value("--rate") ? std::stod(*parse.value("--rate")) : 0;
    packs.exportSelection(parse.value("--template").value_or("{name}"),
                          velk::ExportSheetValues::format(bitsOption(parse.value("--bits")), parse.has("--mono"), rate));
    auto& messages = velk::area<velk::MessagesCoordinator>(model);
    // Without a new panel no folder was asked for, so there is no copy to wait for and the report
    // follows at once.
    if (platform.panels.size() > panels) {
        packs.waitForWork();
        // The outcome is applied once the queue runs what the copy posted.
        velk::MainQueue& queue = velk::area<velk::MainQueue>(model);
        // The marker is posted after waitForWork, behind what the copy has posted by then, so
        // seeing it set means that the outcome was applied first.
        queue.post([ended] { ended->store(true); });
        runUntil([&] { return ended->load(); });
    }
    packs.itemExporter = original;
    Json revealed = nullptr;
    // Only a file shown during this run counts, and the first path of the latest entry is
    // reported. Otherwise "revealed" stays null.
    if (platform.shownFiles.size() > shown && !platform.shownFiles.back().empty())
        revealed = platform.shownFiles.back().front().string();
    return Json{{"copied", copied->load()}, {"revealed", revealed}, {"errorMessage", json::orNull(messages.errorMessage())}};
}

Json samplePackReport(velk::AppModel& model, const Options& parse) {
    auto& packs = velk::area<velk::SamplePackCoordinator>(model);
    auto& state = velk::area<velk::CollectionsState>(model);
    const auto to = parse.value("--to");
    if (!to) throw std::runtime_error("--pack needs --to DIR.");
    const auto original = packs.packWriter;
    // The writer is wrapped only when a cancel is asked for; without the option the pack is
    // written by the coordinator's own writer.
    if (const auto after = parse.value("--cancel-after")) {
        const std::int64_t limit = parse.integer(*after);
        velk::MainQueue& queue = velk::area<velk::MainQueue>(model);
        // The cancel comes through the model, as the sheet's button does, once
        // the writer has begun the N-th item; the writer waits to notice it.
        packs.packWriter = [original, limit, &queue, &packs](const velk::SamplePackPlan& plan,
                                                              const std::filesystem::path& destination,
                                                              const velk::SamplePackExporter::Progress& progress,
                                                              const velk::SamplePackExporter::IsCancelled& isCancelled) {
            // The count starts anew with each call of the writer.
            auto seen = std::make_shared<std::int64_t>(0);
            const velk::SamplePackExporter::Progress counting = [&, seen](const velk::SamplePackProgress& step) {
                progress(step);
                // Equality makes the cancel go out once. With a limit of 3 the first two progress
                // calls pass through and the third posts the cancel. The count is 1 at the first
                // call, so a limit of zero or less never matches and the pack runs to its end.
                if (++*seen != limit) return;
                queue.post([&packs] { packs.cancelSamplePack(); });
                // The writer is held until it can see the cancel, so that it does not finish the
                // pack first. The 30 seconds free it if the cancel never arrives.
                const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                while (!isCancelled() && std::chrono::steady_clock::now() < give) std::this_thread::yield();
            };
            return original(plan, destination, counting, isCancelled);
        };
    }
    state.openSamplePack(parse.integer(*parse.value("--pack")));
    const auto formats = velk::SamplePackSheetValues::chosenFormats(
        velk::SamplePackSheetValues::restoredFormats(parse.value("--formats").value_or("wav-24-source")));
    packs.startSamplePack(formats, parse.value("--template").value_or("{name}"), std::filesystem::path(*to));
    // The run may already be over when startSamplePack returns, and then there is nothing to wait
    // for.
    if (state.samplePackRun().isRunning()) {
        // The queue is run before waitForWork, because the cancel posted by the writer takes
        // effect only when the queue runs.
        runUntil([&] { return !state.samplePackRun().isRunning(); });
        packs.waitForWork();
    }
    packs.packWriter = original;
    const velk::SamplePackRun& run = state.samplePackRun();
    Json report = nullptr;
    // The report stays null unless the run has finished, so a failed run shows its phase and the
    // "failure" added below.
    if (const auto finished = run.finishedReport()) {
        Json formatsJson = Json::array(), skips = Json::array();
        for (const auto& each : finished->formats) formatsJson.push_back(Json{{"format", each.format.id()}, {"count", each.count}});
        for (const auto& skip : finished->skips)
            skips.push_back(Json{{"name", skip.name},
                                 {"reason", skip.reason},
                                 {"format", skip.format ? Json(skip.format->id()) : Json(nullptr)}});
        report = Json{{"url", finished->url.string()},     {"sampleCount", finished->sampleCount},
                      {"fileCount", finished->fileCount},  {"formats", formatsJson},
                      {"heldBack", finished->heldBack},    {"skips", skips}};
    }
    Json answer{{"phase", phaseName(run)}, {"report", report}, {"progressUpdates", packs.progressUpdates()}};
    if (const auto failure = run.failure()) answer["failure"] = *failure;
    return answer;
}

}  // namespace velkdev
