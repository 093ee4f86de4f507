// The model's side of a large library: installing a snapshot with its first
// list, against building that list alone; and one favourite toggle (the row
// edit and its publication), against copying one record.
#include <benchmark/benchmark.h>

#include <memory>
#include <utility>
#include <vector>

#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "LibraryBenchRecords.hpp"
#include "LibraryBenchSnapshot.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryFilter.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryOrder.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryView.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace {

std::shared_ptr<velk::AppModel> makeModel(velk::ManualMainQueue& queue) {
    return velk::bench::makeModel(queue, velk::bench::runFolder() / "unopened");
}

// Installing runs value replacements, then the first refilter builds the
// list from the snapshot's counts and order; the reference builds the same
// list from the same parts.
void BM_InstallSnapshot(benchmark::State& state) {
    const auto rows = state.range(0);
    const velk::LibrarySnapshot snapshot = velk::bench::makeSnapshot(rows);
    velk::ManualMainQueue queue;
    const auto model = makeModel(queue);
    const double installSeconds = velk::bench::bestIterationSeconds(state, [&] {
        velk::area<velk::LibraryOpeningCoordinator>(*model).applySnapshot(snapshot);
        benchmark::DoNotOptimize(velk::area<velk::LibraryDataCoordinator>(*model).visibleRows().data());
    });
    velk::LibraryInputs inputs;
    const double buildSeconds = velk::bench::bestSeconds(
        [&] {
            const auto view = velk::LibraryView::build(inputs, snapshot.columns, snapshot.table, snapshot.libraryRows,
                                                       snapshot.counts, nullptr, &snapshot.order);
            benchmark::DoNotOptimize(view.rows.data());
        },
        10);
    state.counters["rows_listed"] =
        static_cast<double>(velk::area<velk::LibraryDataCoordinator>(*model).visibleRows().size());
    state.counters["install_ms"] = installSeconds * 1e3;
    state.counters["build_ms"] = buildSeconds * 1e3;
    state.counters["ratio_to_build"] = installSeconds / buildSeconds;
}
BENCHMARK(BM_InstallSnapshot)->ArgName("rows")->Arg(100'000)->Arg(250'000)->Unit(benchmark::kMillisecond)
    ->Iterations(10)->UseRealTime();

// One favourite toggle in a list that neither filters nor sorts by it: the
// record copied, changed and written back, its column row refreshed, and the
// publication that decides nothing needs rebuilding.
void BM_FavouriteToggle(benchmark::State& state) {
    const auto rows = state.range(0);
    velk::ManualMainQueue queue;
    const auto model = makeModel(queue);
    velk::area<velk::LibraryOpeningCoordinator>(*model).applySnapshot(velk::bench::makeSnapshot(rows));
    const std::int64_t id = rows / 2;
    bool on = false;
    const double toggleSeconds = velk::bench::bestIterationSeconds(state, [&] {
        on = !on;
        velk::area<velk::LibraryDataCoordinator>(*model).mutate(
            id, [on](velk::SampleRecord& record) { record.favorite = on; });
        velk::area<velk::LibraryDataCoordinator>(*model).apply(velk::LibraryEdit({id}, velk::LibraryField::favorite));
    });
    const velk::SampleRecord& stored = *velk::area<velk::LibraryDataCoordinator>(*model).sampleByID()[id];
    const double copySeconds = velk::bench::bestSeconds(
        [&] {
            velk::SampleRecord copy = stored;
            benchmark::DoNotOptimize(copy);
        },
        1000);
    state.counters["toggle_us"] = toggleSeconds * 1e6;
    state.counters["copy_us"] = copySeconds * 1e6;
    state.counters["ratio_to_copy"] = toggleSeconds / copySeconds;
}
BENCHMARK(BM_FavouriteToggle)->ArgName("rows")->Arg(100'000)->Arg(250'000)->Unit(benchmark::kMicrosecond)
    ->Iterations(200)->UseRealTime();

}  // namespace
