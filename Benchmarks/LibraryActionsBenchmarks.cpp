// Hiding a tenth of a large library as one undoable step: the store's
// transaction, the in-memory records through `mutate` and one publication,
// against the store's transaction alone.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Storage/Store/LibraryStoreInternals.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/IndexingWork.hpp"

namespace {

// A library folder of `rows` indexed samples under one root.
std::filesystem::path makeLibrary(std::int64_t rows) {
    // The row count is part of the folder's name, so libraries of different sizes don't share a
    // database.
    const auto folder = velk::bench::runFolder() / ("hide-" + std::to_string(rows));
    std::filesystem::create_directories(folder);
    // The store is local to this function and is gone before openModel opens the same folder.
    velk::LibraryStore store(folder / "library.sqlite");
    auto& db = velk::LibraryStoreInternals::writeConnection(store);
    // The root goes in first because the samples refer to it as root 1. A single transaction
    // spares a commit for each row.
    db.transaction([&] {
        db.run("INSERT INTO roots(id, path) VALUES(1, '/home/user/Samples')");
        db.withPrepared(
            "INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, duration) "
            "VALUES(?, 1, ?, ?, 'wav', 1000, 1.7e9, 'ok', 1.5)",
            [&](velk::PreparedStatement& insert) {
                // Ids run from 1 to rows without gaps, and the benchmark picks its samples by
                // counting on that. Only rows are written, no audio files.
                for (std::int64_t id = 1; id <= rows; ++id) {
                    const std::string name = "Sample " + std::to_string(id);
                    insert.bindInt(1, id);
                    insert.bindText(2, name + ".wav");
                    insert.bindText(3, name);
                    insert.stepAndReset();
                }
            });
    });
    return folder;
}

// Opens the library and waits on the calling thread, running the queue's pending work itself
// between short sleeps. It returns once the phase is no longer opening and a snapshot is there;
// after 120 seconds without both it throws.
std::shared_ptr<velk::AppModel> openModel(velk::ManualMainQueue& queue, const std::filesystem::path& folder) {
    velk::AppModel::Options options;
    options.dataFolder = folder;
    // No background passes: the library stays as written.
    options.indexingWork = [](velk::LibraryStore&, velk::LibraryAnalyzer&) {
        return std::shared_ptr<velk::IndexingWork>();
    };
    auto model = velk::AppModel::make(queue, options);
    model->bootstrap();
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (model->libraryPhase().isOpening() || !model->hasLibrarySnapshot()) {
        if (std::chrono::steady_clock::now() > give) throw std::runtime_error("the library did not open");
        queue.runPending();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return model;
}

// Each round hides the tenth and shows it again, so every run writes; the
// figure is the hiding alone.
void BM_HideTenthAsOneStep(benchmark::State& state) {
    const auto rows = state.range(0);
    const auto folder = makeLibrary(rows);
    velk::ManualMainQueue queue;
    const auto model = openModel(queue, folder);
    std::vector<std::int64_t> ids;
    // Takes ids 1, 11, 21 and so on: for 100,000 rows that is 10,000 ids, the last being 99,991.
    for (std::int64_t id = 1; id <= rows; id += 10) ids.push_back(id);

    double hideSeconds = 1e9;
    for (auto _ : state) {
        const double seconds = velk::bench::secondsOf([&] { model->hide(ids); });
        state.SetIterationTime(seconds);
        hideSeconds = std::min(hideSeconds, seconds);
        state.PauseTiming();
        // The undo makes the samples visible again, so the next round has something to hide. It
        // comes after SetIterationTime, so it isn't part of the reported time.
        model->undoLastEdit();
        state.ResumeTiming();
    }
    // From here on the store is written directly and the model is left out, so this part has to
    // follow the last use of the model.
    velk::LibraryStore& store = *model->services().store;
    bool hidden = false;
    const double storeSeconds = velk::bench::bestSeconds(
        [&] {
            // The undo left the samples shown, so the first run hides them and the next shows them
            // again. Flipping the flag gives each run a real change to write.
            hidden = !hidden;
            store.setHidden(ids, hidden);
        },
        10);
    state.counters["hidden"] = static_cast<double>(ids.size());
    state.counters["step_ms"] = hideSeconds * 1e3;
    state.counters["store_ms"] = storeSeconds * 1e3;
    state.counters["ratio_to_store"] = hideSeconds / storeSeconds;
}
BENCHMARK(BM_HideTenthAsOneStep)->ArgName("rows")->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(10)
    ->UseManualTime();

}  // namespace
