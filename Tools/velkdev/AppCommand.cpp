// velkdev app --library DATA_DIR [--add-folder PATH]...: runs the model
// headless on a wall-clock main queue with the application's arguments and,
// once the first snapshot is in (or the opening failed), prints the phase,
// the added folders, the sample and listed counts, the group count and the
// error sentence.
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "Options.hpp"
#include "VelkCore/Support/Concurrency/RunLoopMainQueue.hpp"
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

Json runApp(const velkdev::Args& args) {
    const velkdev::Options options(args, {}, {"--library", "--add-folder"});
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
    Json result;
    // The first snapshot ends the opening; a failure ends it too.
    std::function<void()> check;
    check = [&] {
        const auto& phase = model->libraryPhase();
        if (phase.isReady() || phase.isRefreshing() || phase.isFailed()) {
            result = report(*model);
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
    return result;
}

VELKDEV_COMMAND("app", "--library DATA_DIR [--add-folder PATH]...",
                "run the application model headless; once the library is open (or failed): phase, roots, samples, "
                "visibleRows, clusterCount, errorMessage",
                [](const velkdev::Args& args) { return velkdev::single([&] { return runApp(args); }); });

}  // namespace
