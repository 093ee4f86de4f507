// velkdev app --library DATA_DIR [--add-folder PATH]... [--wait idle
// [--timeout SECONDS]]: runs the model headless on a wall-clock main queue
// with the application's arguments and, once the first snapshot is in (or
// the opening failed), prints the phase, the added folders, the sample and
// listed counts, the group count and the error sentence; with --wait idle
// it first waits until no background pass runs or waits, and adds what the
// passes left: pending and failed files, the model version, the map and
// every status text in order. --remove-root ID and --forget ID,... (the
// removal alert answered yes) act once the first pass is over;
// --watch-seconds S then keeps the model running S seconds more, watching
// the folders, and waits for quiet. "passes" counts the indexing passes run.
// Once idle, --hide ID,... hides those samples,
// --undo undoes the last step and --duplicates runs the duplicate search;
// with any of them the output adds "hidden" and "duplicates".
// --select ID, --editor open|closed, --display waveform|spectrogram and
// --play ID drive the sample editor (AppEditorReport.hpp); --trim, --edits,
// --bpm, --tag and --untag edit sounds before --undo (AppTrimEdits.hpp).
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "AppBackup.hpp"
#include "AppEditorReport.hpp"
#include "AppFocusReport.hpp"
#include "AppSimilarity.hpp"
#include "AppSplit.hpp"
#include "AppTrimEdits.hpp"
#include "Command.hpp"
#include "JsonValues.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Search/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySamples.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"

namespace {

using velkdev::Json;

std::string phaseText(const velk::LibraryPhase& phase) {
    switch (phase.state) {
        case velk::LibraryPhase::State::opening: return "opening";
        case velk::LibraryPhase::State::ready: return "ready";
        case velk::LibraryPhase::State::refreshing: return "refreshing";
        case velk::LibraryPhase::State::failed: return "failed";
    }
    return "opening";
}

Json report(velk::AppModel& model) {
    Json roots = Json::array();
    for (const auto& root : model.roots()) {
        roots.push_back(Json{{"id", root.id}, {"path", root.path}, {"transient", root.isTransient}});
    }
    return Json{{"phase", phaseText(model.libraryPhase())},
                {"roots", roots},
                {"samples", model.sampleByID().count()},
                {"visibleRows", model.visibleRows().size()},
                {"clusterCount", model.soundMap().clusterCount()},
                {"errorMessage", velkdev::json::orNull(model.errorMessage())}};
}

// What the background passes left.
void addPassReport(Json& result, velk::AppModel& model, const std::vector<std::string>& statusLog) {
    velk::LibraryStore* store = model.services().store.get();
    result["pending"] = store ? store->samples().pendingCount() : 0;
    result["failed"] = model.failedCount();
    result["modelVersion"] = velkdev::json::orNull(store ? store->meta("model_version") : std::nullopt);
    const auto& analysis = model.snapshot();
    result["analysis"] = analysis ? Json{{"dots", analysis->clusters.size()}, {"clusters", analysis->clusterCount()}}
                                  : Json(nullptr);
    result["statusLog"] = statusLog;
}

// The library actions asked for after the wait: hide, undo, find duplicates.
struct Actions {
    std::vector<std::int64_t> hide;
    bool undo = false;
    bool duplicates = false;
    bool soundEdits = false;
    bool any() const { return !hide.empty() || undo || duplicates || soundEdits; }
};

std::vector<std::int64_t> idList(const std::string& text) {
    std::vector<std::int64_t> ids;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(',', start), text.size());
        if (end > start) ids.push_back(std::stoll(text.substr(start, end - start)));
        start = end + 1;
    }
    return ids;
}

void addActionReport(Json& result, velk::AppModel& model) {
    Json hidden = Json::array();
    for (const velk::SampleRecord& record : model.sampleByID().records())
        if (record.hidden) hidden.push_back(record.id);
    Json groups = Json::array();
    for (const auto& group : model.duplicates().duplicateSearch().groups().value_or(std::vector<velk::DuplicateGroup>{}))
        groups.push_back(group.ids);
    result["hidden"] = hidden;
    result["duplicates"] = groups;
}

// The status line's observable, to log each new text.
const velk::ObservedBase* statusObservable(const velk::AppModel& model) {
    for (const auto& [name, observed] : model.observables())
        if (name == "statusMessage") return observed;
    return nullptr;
}

// The library's edits asked for on the command line, done once the first
// pass is over.
void applyEdits(velk::AppModel& model, const velkdev::Options& options) {
    if (const auto text = options.value("--remove-root")) {
        const std::int64_t id = options.integer(*text);
        const auto& roots = model.roots();
        const auto root = std::find_if(roots.begin(), roots.end(), [&](const auto& r) { return r.id == id; });
        if (root == roots.end()) throw std::runtime_error("No added folder has the id " + *text + ".");
        model.removeRoot(*root);
    }
    if (const auto text = options.value("--forget")) {
        model.requestRemoval(options.integers(*text));
        if (const auto request = model.sampleRemoval()) {
            const auto ids = request->ids;
            model.setSampleRemoval(std::nullopt);
            model.forgetSamples(ids);
        }
    }
}

Json runApp(const velkdev::Args& args) {
    const velkdev::Options options(args, {"--undo", "--duplicates"},
                                   {"--library", "--add-folder", "--wait", "--timeout", "--remove-root", "--forget",
                                    "--watch-seconds", "--map-coloring", "--grab", "--similar-to", "--similar-to-file",
                                    "--hide", "--backup", "--restore", "--split", "--into", "--sensitivity",
                                    "--select", "--editor", "--display", "--play", "--trim", "--edits", "--bpm", "--tag",
                                    "--untag"});
    bool searchStarted = false;  // --similar-to and --similar-to-file, once idle
    bool backupStarted = false;  // --backup and --restore, once open
    const std::optional<std::string> wait = options.value("--wait");
    if (wait && *wait != "idle") throw std::runtime_error("--wait takes \"idle\".");
    Actions actions;
    if (const auto hide = options.value("--hide")) actions.hide = idList(*hide);
    actions.undo = options.has("--undo");
    actions.duplicates = options.has("--duplicates");
    actions.soundEdits = velkdev::apptrims::wanted(args);
    if (actions.any() && !wait)
        throw std::runtime_error("--hide, --undo, --duplicates and the sound edits come after --wait idle.");
    if (velkdev::wantsEditorReport(options) && !wait)
        throw std::runtime_error("--select, --editor, --display and --play come after --wait idle.");
    const double timeout = options.value("--timeout") ? std::stod(*options.value("--timeout")) : 600.0;
    const bool edits = options.value("--remove-root") || options.value("--forget");
    const std::optional<double> watchSeconds =
        options.value("--watch-seconds") ? std::optional(std::stod(*options.value("--watch-seconds"))) : std::nullopt;
    // Edits and watching begin after the first pass, and end in quiet.
    const bool untilIdle = wait || edits || watchSeconds;
    // Background work may still post after the command returns; the queue
    // stays for the life of the process so such a post lands nowhere.
    auto* queue = new velk::RunLoopMainQueue();
    velk::AppModel::Options modelOptions;
    modelOptions.dataFolder = std::filesystem::path(options.required("--library"));
    for (const auto& folder : options.values("--add-folder")) {
        modelOptions.arguments.push_back("--add-folder");
        modelOptions.arguments.push_back(folder);
    }
    if (velkdev::appbackup::wanted(options)) modelOptions.platform = velkdev::appbackup::platform(options);
    if (options.has("--play")) modelOptions.playerOver = velkdev::nullPlayer(*queue);
    const auto model = velk::AppModel::make(*queue, std::move(modelOptions));
    std::vector<std::string> statusLog;
    std::optional<velk::Signal<>::Connection> logging;
    if (const velk::ObservedBase* status = statusObservable(*model))
        logging = status->changed().connect([&] { statusLog.push_back(model->statusMessage()); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    Json result;
    bool timedOut = false;
    std::optional<std::string> failure;
    enum class Stage { opening, watching, settling } stage = Stage::opening;
    std::chrono::steady_clock::time_point watchEnd;
    const auto quiet = [&] { return model->isIndexingIdle() && model->libraryPhase().isReady(); };
    std::function<void()> check;
    bool acted = false;  // --hide, --undo and --duplicates, once idle
    const auto finish = [&] {
        if (actions.any() && !model->libraryPhase().isFailed()) {
            if (!acted) {
                acted = true;
                if (!actions.hide.empty()) model->actions().hide(actions.hide);
                velkdev::apptrims::apply(*model, args);
                if (actions.undo) model->undoLastEdit();
                if (actions.duplicates) model->duplicates().findDuplicates();
            }
            if (model->duplicates().duplicateSearch().isSearching() && std::chrono::steady_clock::now() <= deadline) {
                queue->postAfter(std::chrono::milliseconds(5), check);
                return;
            }
        }
        if (velkdev::appsearch::wanted(options) && !model->libraryPhase().isFailed()) {
            if (!searchStarted) {
                searchStarted = true;
                velkdev::appsearch::start(*model, options);
            }
            if (!velkdev::appsearch::settled(*model)) {
                queue->postAfter(std::chrono::milliseconds(5), check);
                return;
            }
        }
        if (velkdev::appbackup::wanted(options) && !model->libraryPhase().isFailed()) {
            if (!backupStarted) backupStarted = velkdev::appbackup::start(*model, options);
            if ((!backupStarted || !velkdev::appbackup::settled(*model)) && std::chrono::steady_clock::now() <= deadline) {
                queue->postAfter(std::chrono::milliseconds(5), check);
                return;
            }
        }
        if (velkdev::appsplit::wanted(options) && !model->libraryPhase().isFailed() &&
            !velkdev::appsplit::step(*model, options) && std::chrono::steady_clock::now() <= deadline)
            return queue->postAfter(std::chrono::milliseconds(5), check);
        result = report(*model);
        if (backupStarted) velkdev::appbackup::report(result, *model, options);
        if (searchStarted) result["search"] = velkdev::appsearch::report(*model);
        if (velkdev::appsplit::wanted(options)) result["split"] = velkdev::appsplit::report(*model);
        if (acted) addActionReport(result, *model);
        if (acted) velkdev::apptrims::report(result, *model);
        if (untilIdle) addPassReport(result, *model, statusLog);
        result["passes"] = model->indexingState().passToken();
        queue->stop();
    };
    // The first snapshot ends the opening; a failure ends it too. Waiting
    // for idle goes on until no pass runs or waits.
    check = [&] {
        const auto& phase = model->libraryPhase();
        const bool opened = phase.isReady() || phase.isRefreshing() || phase.isFailed();
        if (stage == Stage::opening && opened && (!untilIdle || phase.isFailed() || model->isIndexingIdle())) {
            if (phase.isFailed() || (!edits && !watchSeconds)) return finish();
            try {
                applyEdits(*model, options);
            } catch (const std::exception& error) {
                failure = error.what();
                queue->stop();
                return;
            }
            stage = watchSeconds ? Stage::watching : Stage::settling;
            watchEnd = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                              std::chrono::duration<double>(watchSeconds.value_or(0)));
        } else if (stage == Stage::watching && std::chrono::steady_clock::now() >= watchEnd) {
            stage = Stage::settling;
        } else if (stage == Stage::settling && quiet()) {
            return finish();
        }
        if (std::chrono::steady_clock::now() > deadline) {
            timedOut = true;
            queue->stop();
            return;
        }
        queue->postAfter(std::chrono::milliseconds(5), check);
    };
    queue->post([&] {
        model->bootstrap();
        check();
    });
    queue->run();
    if (failure) throw std::runtime_error(*failure);
    if (timedOut) throw std::runtime_error("The library did not become idle in time.");
    if (wait && !model->libraryPhase().isFailed()) velkdev::addFocusReport(result, *model, *queue, options);
    if (wait && !model->libraryPhase().isFailed()) velkdev::addEditorReport(result, *model, *queue, options);
    return result;
}

VELKDEV_COMMAND("app",
                "--library DATA_DIR [--add-folder PATH]... [--wait idle [--timeout SECONDS] [--map-coloring MODE] "
                "[--grab ID]... [--similar-to ID | --similar-to-file FILE] [--hide ID,...] [--undo] [--duplicates] [--split ID,... --into DIR [--sensitivity S]] "
                "[--select ID] [--editor open|closed] [--display waveform|spectrogram] [--play ID] [--trim ID:START:END[:FADE]] "
                "[--edits ID,...:JSON] [--bpm ID,...:VALUE|detected] [--tag ID,...:TEXT] [--untag ID,...:TEXT]] [--remove-root ID] [--forget ID,...] [--watch-seconds S] "
                "[--backup DEST | --restore BACKUP]",
                "run the application model headless; once the library is open (or failed): phase, roots, samples, "
                "visibleRows, clusterCount, errorMessage; with --wait idle once no background pass runs or waits, "
                "also pending, failed, modelVersion, analysis ({dots, clusters} or null) and statusLog; after the "
                "first pass removes a folder, forgets samples or watches S seconds more; passes; then "
                "--map-coloring MODE adds mapColoring ({legend, gradient, filtered} or null) and each --grab ID "
                "counts a drag, useCount giving that sample's count; --similar-to and --similar-to-file search by example "
                "and add search {kind, name, rows}; after --hide, --undo or --duplicates also hidden (the hidden ids) and "
                "duplicates (groups of ids, best first); --backup DEST and --restore BACKUP back up or restore the library "
                "once it is open, adding frozen, alerts and, after a restore, the restored library's roots; --split cuts those recordings into DIR: split {written, "
                "statusMessage}; "
                "--select, --editor, --display and --play (null output, until the heard check) add editor {presentation, "
                "tool, display, viewport, waveform, waveformRevision, spectrogram {phase, columns, bands, peakDecibels}} "
                "and the sample's playCount; --trim, --edits, --bpm, --tag and --untag, applied in order before --undo, "
                "add trims ({id: {start, end, fadeOut, edit}}) and undoNames (oldest first)",
                [](const velkdev::Args& args) { return velkdev::single([&] { return runApp(args); }); });

}  // namespace
