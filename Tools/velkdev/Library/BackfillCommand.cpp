/*
 * Runs two backfill passes over one library, descriptors first and file info second, and returns
 * one JSON object with an entry for each. Both passes share a single open store and go through
 * passJson, which knows neither of them: it gets one callback that runs the pass and one that
 * counts what is left. The second pass starts only after the first has returned and its backlog
 * has been counted.
 */
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>

#include "Command.hpp"
#include "JsonValues.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Backfill/DescriptorBackfill.hpp"
#include "VelkCore/Features/Library/Backfill/FileInfoBackfill.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryFileMeta.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

// One pass's outcome with the total it started from and what is left after it.
velkdev::Json passJson(const std::function<velk::IndexRunResult(const velk::BackfillRun::ProgressHandler&)>& run,
                       const std::function<std::int64_t()>& backlog) {
    // Atomic, so the progress handler may be called from a worker's thread. It keeps the last
    // total reported and stays 0 if the pass never reports progress.
    std::atomic<std::int64_t> total{0};
    const auto result = run([&](std::int64_t, std::int64_t all) { total = all; });
    // The backlog is counted here, after run has returned, so it shows what the pass left behind
    // and not what it found at the start.
    return velkdev::Json{{"total", total.load()},
                         {"succeeded", result.succeeded},
                         {"completed", result.completed},
                         {"saveError", velkdev::json::orNull(result.saveError)},
                         {"backlogAfter", backlog()}};
}

VELKDEV_COMMAND("backfill", "--library DIR",
                "measure descriptors, then read places and tags, for every sample whose are missing or stale",
                [](const velkdev::Args& args) {
                    return velkdev::single([&] {
                        const velkdev::Options options(args, {}, {"--library"});
                        velk::LibraryStore store(options.libraryFile());
                        // Answers no at each call, so neither pass is ever canceled from here.
                        const auto notCanceled = [] { return false; };
                        velk::DescriptorBackfill descriptors(store, velk::DescriptorBackfill::defaultWorkerCount());
                        velk::FileInfoBackfill fileInfo(store);
                        velkdev::Json out;
                        // The lambdas capture by reference, which holds because passJson calls
                        // them before it returns and keeps neither.
                        out["descriptor"] = passJson(
                            [&](const auto& progress) { return descriptors.run(progress, notCanceled); },
                            [&] { return store.derivations().descriptorBacklog(); });
                        out["fileInfo"] = passJson([&](const auto& progress) { return fileInfo.run(progress, notCanceled); },
                                                   [&] { return store.fileMeta().locationBacklog(); });
                        return out;
                    });
                });

}  // namespace
