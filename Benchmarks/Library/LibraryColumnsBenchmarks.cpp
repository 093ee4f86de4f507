// The columnar library snapshot: building it from 100,000 records, and
// scanning its search text.
#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>

#include <cstring>

#include "BenchSupport.hpp"
#include "LibraryBenchRecords.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryColumns.hpp"

namespace {

using velk::bench::bestSeconds;
using velk::bench::libraryRows;
using velk::bench::realisticRecords;

// The lower bound of the text build: the same names and paths copied into one buffer.
double copyTextSeconds(const std::vector<velk::SampleRecord>& records) {
    return bestSeconds(
        [&] {
            std::size_t bytes = 0;
            for (const auto& record : records) bytes += record.name.size() + record.relPath.size() + 2;
            std::string buffer;
            buffer.reserve(bytes);
            for (const auto& record : records) {
                buffer += record.name;
                buffer.push_back('\0');
                buffer += record.relPath;
                buffer.push_back('\0');
            }
            benchmark::DoNotOptimize(buffer.data());
        },
        5);
}

void BM_LibraryColumnsBuild(benchmark::State& state) {
    const auto& records = realisticRecords();
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    const double buildSeconds = velk::bench::bestIterationSeconds(state, [&] {
        arena.execute([&] {
            velk::LibraryColumns columns(records, libraryRows, {}, 0);
            benchmark::DoNotOptimize(columns.text().data());
        });
    });
    const double copySeconds = copyTextSeconds(records);
    state.counters["build_ms"] = buildSeconds * 1e3;
    state.counters["copy_text_ms"] = copySeconds * 1e3;
    state.counters["ratio_to_copy"] = buildSeconds / copySeconds;
}
// The text alone, for seeing where the build's time goes.
void BM_LibraryTextBuild(benchmark::State& state) {
    const auto& records = realisticRecords();
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    const double seconds = velk::bench::bestIterationSeconds(state, [&] {
        arena.execute([&] { benchmark::DoNotOptimize(velk::LibraryColumns::buildText(records, {}).text.data()); });
    });
    state.counters["text_ms"] = seconds * 1e3;
}
BENCHMARK(BM_LibraryTextBuild)->ArgName("threads")->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

BENCHMARK(BM_LibraryColumnsBuild)->ArgName("threads")->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

void BM_RowsWithText(benchmark::State& state) {
    static const velk::LibraryColumns columns(realisticRecords(), libraryRows, {}, 0);
    // Each found in some rows: the x of FX, Vox and Textures, the u of Über, a kind.
    const auto length = state.range(0);
    const std::string needle = length == 1 ? "x" : length == 3 ? "ube" : "riser_";
    std::int64_t found = 0;
    const double scanSeconds = velk::bench::bestIterationSeconds(state, [&] {
        const auto rows = columns.rowsWithText(needle);
        found = rows.populationCount();
        benchmark::DoNotOptimize(rows.words.data());
    });
    // One memchr pass over the whole buffer for a byte it does not hold.
    const auto& text = columns.text();
    const double memchrSeconds = bestSeconds(
        [&] {
            const void* hit = std::memchr(text.data(), 0x01, text.size());
            benchmark::DoNotOptimize(hit);
        },
        20);
    state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
    state.counters["rows_found"] = static_cast<double>(found);
    state.counters["scan_ms"] = scanSeconds * 1e3;
    state.counters["memchr_ms"] = memchrSeconds * 1e3;
    state.counters["ratio_to_memchr"] = scanSeconds / memchrSeconds;
}
BENCHMARK(BM_RowsWithText)->ArgName("needle_bytes")->Arg(1)->Arg(3)->Arg(6)->Unit(benchmark::kMicrosecond)->Iterations(50)->UseRealTime();

}  // namespace
