// Rebuilding the sample list's lines at 100,000 rows with 500 joined samples
// expanded (two parts each), against an id map of the same visible ids.
#include <benchmark/benchmark.h>

#include <chrono>

#include "LibraryBenchRecords.hpp"
#include "VelkStudio/Composition/Library/ListLines.hpp"

namespace {

using namespace velk;

// Times ListLines::rebuild and, in the same iteration, the building of an IDRowMap from the same
// list, so that one can be divided by the other. The joined flags are set on the records before
// they go into the table, and the expanded ids and their parts are in place before the first
// rebuild. The rebuild's time alone is reported as the iteration time; the map's time shows up in
// the counters.
void BM_RebuildLines500Expanded(benchmark::State& state) {
    std::vector<SampleRecord> records = bench::realisticRecords();
    ListLines lines;
    // With 100,000 records the step is 200, so the joined samples are records 0, 200, 400 up to
    // 99,800. The loop also reads the record after each joined one, so at least 501 records are
    // needed.
    const std::size_t step = records.size() / 500;
    for (std::size_t i = 0; i < 500; ++i) {
        SampleRecord& joined = records[i * step];
        joined.isJoined = true;
        lines.expandedJoined.insert(joined.id);
        lines.joinedParts[joined.id] = {
            JoinedPart{records[i * step + 1].id, "/a.wav", "a", 0, 0, 10},
            JoinedPart{std::nullopt, "/b.wav", "b", 0, 10, 20}};
    }
    SampleTable table(records);
    std::vector<std::int32_t> rows(records.size());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::int32_t>(i);
    const SampleRowList list(rows, table);

    double linesSeconds = 0, mapSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        lines.rebuild(list);
        benchmark::DoNotOptimize(lines.rowCount());
        const auto middle = std::chrono::steady_clock::now();
        // Collecting the ids is part of the map's measured half, because the map is built from a
        // flat vector of ids.
        std::vector<std::int64_t> ids(static_cast<std::size_t>(list.size()));
        for (std::int64_t p = 0; p < list.size(); ++p) ids[static_cast<std::size_t>(p)] = list[p].id;
        const IDRowMap map(ids);
        benchmark::DoNotOptimize(map.count);
        const auto end = std::chrono::steady_clock::now();
        linesSeconds += std::chrono::duration<double>(middle - start).count();
        mapSeconds += std::chrono::duration<double>(end - middle).count();
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["lines_ms"] = linesSeconds / runs * 1000;
    state.counters["idRowMap_ms"] = mapSeconds / runs * 1000;
    state.counters["ratio"] = linesSeconds / mapSeconds;
    state.counters["rows"] = static_cast<double>(lines.rowCount());
}
BENCHMARK(BM_RebuildLines500Expanded)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
