// Hiding a tenth of a large library as one undoable step: the store's
// transaction, the in-memory records through `mutate` and one publication,
// against the store's transaction alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace {

// Each round hides the tenth and shows it again, so every run writes; the
// figure is the hiding alone.
void BM_HideTenthAsOneStep(benchmark::State& state) {
    const auto rows = state.range(0);
    const auto folder = velk::bench::makeSampleLibrary("hide", rows, 1.5);
    velk::ManualMainQueue queue;
    const auto model = velk::bench::openModel(queue, folder);
    std::vector<std::int64_t> ids;
    for (std::int64_t id = 1; id <= rows; id += 10) ids.push_back(id);

    double hideSeconds = 1e9;
    for (auto _ : state) {
        const double seconds =
            velk::bench::secondsOf([&] { velk::area<velk::LibraryActionsCoordinator>(*model).hide(ids); });
        state.SetIterationTime(seconds);
        hideSeconds = std::min(hideSeconds, seconds);
        state.PauseTiming();
        velk::area<velk::UndoCoordinator>(*model).undoLastEdit();
        state.ResumeTiming();
    }
    velk::LibraryStore& store = *velk::area<velk::AppServices>(*model).store;
    bool hidden = false;
    const double storeSeconds = velk::bench::bestSeconds(
        [&] {
            hidden = !hidden;
            store.sampleQuery().setHidden(ids, hidden);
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
