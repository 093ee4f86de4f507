// A sound edit of 10,000 samples as one undoable step (`changeEdits`: the
// trims worked out, compared, written in one transaction, put into the
// editor and announced to the list) against the store's transaction of the
// same pairs alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryTrims.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace {

// Each round sets another gain, so every run writes every sample.
void BM_ChangeEditsAsOneStep(benchmark::State& state) {
    const auto rows = state.range(0);
    const auto folder = velk::bench::makeSampleLibrary("edits", rows, 10);
    velk::ManualMainQueue queue;
    const auto model = velk::bench::openModel(queue, folder);
    std::vector<std::int64_t> ids;
    for (std::int64_t id = 1; id <= rows; ++id) ids.push_back(id);

    double gain = 0;
    double stepSeconds = 1e9;
    for (auto _ : state) {
        gain = gain == 3 ? -3 : 3;
        const double seconds = velk::bench::secondsOf([&] {
            velk::area<velk::TrimCoordinator>(*model).changeEdits(
                ids, std::nullopt, [gain](velk::SampleEdit& edit) { edit.gainDB = gain; });
        });
        state.SetIterationTime(seconds);
        stepSeconds = std::min(stepSeconds, seconds);
    }
    velk::TrimCoordinator::TrimList pairs;
    for (const std::int64_t id : ids) pairs.emplace_back(id, velk::area<velk::EditorState>(*model).trim(id));
    velk::LibraryStore& store = *velk::area<velk::AppServices>(*model).store;
    const double storeSeconds = velk::bench::bestSeconds(
        [&] {
            for (auto& pair : pairs) pair.second->edit.gainDB = -pair.second->edit.gainDB;
            store.trimEdits().setTrims(pairs);
        },
        10);
    state.counters["samples"] = static_cast<double>(ids.size());
    state.counters["step_ms"] = stepSeconds * 1e3;
    state.counters["store_ms"] = storeSeconds * 1e3;
    state.counters["ratio_to_store"] = stepSeconds / storeSeconds;
}
BENCHMARK(BM_ChangeEditsAsOneStep)->ArgName("rows")->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(10)
    ->UseManualTime();

}  // namespace
