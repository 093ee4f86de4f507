// Select All of 100,000 samples: building the selection's detail that the
// several-samples inspector reads (the selected rows of the snapshot's table
// and their summary), in bytes asked of the allocator on this thread and in
// time, beside the reference of copying the same records into a list of
// their own, as a detail of copies does. The detail must hold one row number
// per selected sample; what it asks beyond those is the figure, below 1 MiB.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "AllocationCounter.hpp"
#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace {

void BM_SelectAllDetail(benchmark::State& state) {
    const auto rows = state.range(0);
    const auto folder = velk::bench::makeSampleLibrary("select-all", rows, 4);
    velk::ManualMainQueue queue;
    const auto model = velk::bench::openModel(queue, folder);
    const velk::SampleTable& table = velk::area<velk::LibraryDataCoordinator>(*model).sampleByID();
    std::set<std::int64_t> all;
    for (std::int64_t id = 1; id <= rows; ++id) all.insert(id);

    std::uint64_t detailBytes = 0;
    std::int64_t shown = 0;
    double detailSeconds = 1e9;
    for (auto _ : state) {
        // The selection and its ids are made outside the measure.
        velk::SelectionState selection(all);
        const auto before = velk::bench::allocatedBytesOnThisThread();
        const double seconds = velk::bench::secondsOf([&] { shown = selection.detail(table).summary.count; });
        detailBytes = velk::bench::allocatedBytesOnThisThread() - before;
        state.SetIterationTime(seconds);
        detailSeconds = std::min(detailSeconds, seconds);
    }
    if (shown != rows) {
        state.SkipWithError("the detail missed samples");
        return;
    }

    std::uint64_t copyBytes = 0;
    const double copySeconds = velk::bench::bestSeconds(
        [&] {
            const auto before = velk::bench::allocatedBytesOnThisThread();
            std::vector<velk::SampleRecord> copies;
            copies.reserve(all.size());
            for (const std::int64_t id : all)
                if (const velk::SampleRecord* record = table[id]) copies.push_back(*record);
            benchmark::DoNotOptimize(copies.data());
            copyBytes = velk::bench::allocatedBytesOnThisThread() - before;
        },
        3);
    const double rowBytes = static_cast<double>(rows) * sizeof(std::int32_t);
    state.counters["samples"] = static_cast<double>(shown);
    state.counters["detail_MiB"] = static_cast<double>(detailBytes) / (1 << 20);
    state.counters["beyond_rows_MiB"] = (static_cast<double>(detailBytes) - rowBytes) / (1 << 20);
    state.counters["copy_MiB"] = static_cast<double>(copyBytes) / (1 << 20);
    state.counters["detail_ms"] = detailSeconds * 1e3;
    state.counters["copy_ms"] = copySeconds * 1e3;
    state.counters["bytes_to_copy"] = static_cast<double>(detailBytes) / static_cast<double>(copyBytes);
}
BENCHMARK(BM_SelectAllDetail)->ArgName("rows")->Arg(100'000)->Unit(benchmark::kMillisecond)->Iterations(10)
    ->UseManualTime();

}  // namespace
