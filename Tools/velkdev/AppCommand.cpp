// velkdev app --library DATA_DIR [--add-folder PATH]... [--wait idle
// [--timeout SECONDS]]: runs the model headless on a wall-clock main queue
// with the application's arguments and, once the first snapshot is in (or
// the opening failed), prints the phase, the added folders, the sample and
// listed counts, the group count and the error sentence; with --wait idle
// it first waits until no background pass runs or waits, and adds what the
// passes left: pending and failed files, the model version, the map and
// every status text in order.
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Search/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"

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
                {"clusterCount", model.clusterCount()},
                {"errorMessage", velkdev::json::orNull(model.errorMessage())}};
}

// What the background passes left.
void addPassReport(Json& result, velk::AppModel& model, const std::vector<std::string>& statusLog) {
    velk::LibraryStore* store = model.services().store.get();
    result["pending"] = store ? store->pendingCount() : 0;
    result["failed"] = model.failedCount();
    result["modelVersion"] = velkdev::json::orNull(store ? store->meta("model_version") : std::nullopt);
    const auto& analysis = model.snapshot();
    result["analysis"] = analysis ? Json{{"dots", analysis->clusters.size()}, {"clusters", analysis->clusterCount()}}
                                  : Json(nullptr);
    result["statusLog"] = statusLog;
}

// The status line's observable, to log each new text.
const velk::ObservedBase* statusObservable(const velk::AppModel& model) {
    for (const auto& [name, observed] : model.observables())
        if (name == "statusMessage") return observed;
    return nullptr;
}

Json runApp(const velkdev::Args& args) {
    const velkdev::Options options(args, {}, {"--library", "--add-folder", "--wait", "--timeout"});
    const std::optional<std::string> wait = options.value("--wait");
    if (wait && *wait != "idle") throw std::runtime_error("--wait takes \"idle\".");
    const double timeout = options.value("--timeout") ? std::stod(*options.value("--timeout")) : 600.0;
    // Background work may still post after the command returns; the queue
    // stays for the life of the process so such a post lands nowhere.
    auto* queue = new velk::RunLoopMainQueue();
    velk::AppModel::Options modelOptions;
    modelOptions.dataFolder = std::filesystem::path(options.required("--library"));
    for (const auto& folder : options.values("--add-folder")) {
        modelOptions.arguments.push_back("--add-folder");
        modelOptions.arguments.push_back(folder);
    }
    const auto model = velk::AppModel::make(*queue, std::move(modelOptions));
    std::vector<std::string> statusLog;
    std::optional<velk::Signal<>::Connection> logging;
    if (const velk::ObservedBase* status = statusObservable(*model))
        logging = status->changed().connect([&] { statusLog.push_back(model->statusMessage()); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeout);
    Json result;
    bool timedOut = false;
    // The first snapshot ends the opening; a failure ends it too. Waiting
    // for idle goes on until no pass runs or waits.
    std::function<void()> check;
    check = [&] {
        const auto& phase = model->libraryPhase();
        const bool opened = phase.isReady() || phase.isRefreshing() || phase.isFailed();
        if (opened && (!wait || phase.isFailed() || model->isIndexingIdle())) {
            result = report(*model);
            if (wait) addPassReport(result, *model, statusLog);
            queue->stop();
            return;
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
    if (timedOut) throw std::runtime_error("The library did not become idle in time.");
    return result;
}

VELKDEV_COMMAND("app", "--library DATA_DIR [--add-folder PATH]... [--wait idle [--timeout SECONDS]]",
                "run the application model headless; once the library is open (or failed): phase, roots, samples, "
                "visibleRows, clusterCount, errorMessage; with --wait idle once no background pass runs or waits, "
                "also pending, failed, modelVersion, analysis ({dots, clusters} or null) and statusLog",
                [](const velkdev::Args& args) { return velkdev::single([&] { return runApp(args); }); });

}  // namespace
