// The inspector of several samples refreshed for a selection of 100,000
// (`AppModel::multiSelectionShown` over the selection's own records and its
// cached summary: shared values, loops and tempo, the sound edits, the
// drive and file checks, places and chips), against one pass summing the
// same records' durations. The first refresh after the selection changed
// reads the records; the ones after it (an edit, a drive) reuse that
// reading, and are the figure; the first is reported beside it, and so
// is building the selection's detail that both read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <set>
#include <vector>

#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/Library/MultiSelectionValues.hpp"
#include "VelkStudio/Coordination/Inspector/InspectorCoordinator.hpp"
#include "VelkStudio/Coordination/TempoAndTags/TempoAndTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace {

void BM_SeveralSamplesRefresh(benchmark::State& state) {
    const auto rows = state.range(0);
    const auto folder = velk::bench::makeSampleLibrary("several", rows, 4);
    velk::ManualMainQueue queue;
    const auto model = velk::bench::openModel(queue, folder);
    // Every tenth a loop at one of two tempos, a few trims and tags, so
    // the shared values are worked out rather than cut short.
    for (std::int64_t id = 1; id <= rows; id += 10)
        velk::area<velk::LibraryDataCoordinator>(*model).mutate(id, [id](velk::SampleRecord& record) {
            record.isLoop = true;
            record.bpm = id % 20 == 1 ? 120.0 : 121.5;
        });
    velk::area<velk::TrimCoordinator>(*model).changeEdits({1, 2, 3}, std::nullopt,
                                                          [](velk::SampleEdit& edit) { edit.gainDB = 3; });
    velk::area<velk::TempoAndTagsCoordinator>(*model).addTag("drums", {1, 2});
    std::set<std::int64_t> all;
    for (std::int64_t id = 1; id <= rows; ++id) all.insert(id);
    velk::area<velk::SelectionState>(*model).setIDs(all);
    const velk::SelectionState::Detail* detail = nullptr;
    const double detailSeconds = velk::bench::secondsOf(
        [&] { detail = velk::area<velk::InspectorCoordinator>(*model).multiSelectionDetailShown(); });
    state.counters["detail_ms"] = detailSeconds * 1e3;
    if (!detail) {
        state.SkipWithError("no selection detail");
        return;
    }

    const double firstSeconds = velk::bench::secondsOf([&] {
        benchmark::DoNotOptimize(
            velk::area<velk::InspectorCoordinator>(*model).multiSelectionShown(detail->records, detail->summary).count);
    });
    double refreshSeconds = 1e9;
    std::size_t shown = 0;
    for (auto _ : state) {
        const double seconds = velk::bench::secondsOf([&] {
            const auto view =
                velk::area<velk::InspectorCoordinator>(*model).multiSelectionShown(detail->records, detail->summary);
            shown += view.edits.ids.size();
        });
        state.SetIterationTime(seconds);
        refreshSeconds = std::min(refreshSeconds, seconds);
    }
    double total = 0;
    const double sumSeconds = velk::bench::bestSeconds(
        [&] {
            for (const velk::SampleRecord& record : detail->records) total += record.duration;
            benchmark::DoNotOptimize(total);
        },
        20);
    benchmark::DoNotOptimize(shown);
    state.counters["samples"] = static_cast<double>(detail->records.size());
    state.counters["refresh_ms"] = refreshSeconds * 1e3;
    state.counters["sum_ms"] = sumSeconds * 1e3;
    state.counters["ratio_to_sum"] = refreshSeconds / sumSeconds;
    state.counters["first_ms"] = firstSeconds * 1e3;
    state.counters["first_ratio"] = firstSeconds / sumSeconds;
}
BENCHMARK(BM_SeveralSamplesRefresh)->ArgName("rows")->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(10)
    ->UseManualTime();

}  // namespace
