// The visible list of a large library: one keystroke of a search (filter,
// ranking and the search counts), and the sort order by name.
#include <benchmark/benchmark.h>
#include <oneapi/tbb/task_arena.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <random>

#include "BenchSupport.hpp"
#include "LibraryBenchRecords.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryCounts.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryFilter.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryOrder.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"

namespace {

using velk::bench::bestSeconds;

// The shared library with tempi and loop flags, so a kind and tempo filter has work.
struct Snapshot {
    velk::LibraryColumns columns;
    velk::SampleTable table;
    velk::RowScores scores;
};

const Snapshot& snapshot() {
    static const Snapshot made = [] {
        std::vector<velk::SampleRecord> records = velk::bench::realisticRecords();
        std::mt19937 random(35);
        std::vector<std::int64_t> ids;
        std::vector<float> values;
        for (auto& record : records) {
            record.isLoop = random() % 2 == 0;
            if (random() % 4 != 0) record.bpm = 60 + random() % 120;
            ids.push_back(record.id);
            values.push_back(std::uniform_real_distribution<float>(-1, 1)(random));
        }
        velk::LibraryColumns columns(records, static_cast<std::int64_t>(records.size()), {}, 0);
        return Snapshot{std::move(columns), velk::SampleTable(std::move(records)), velk::RowScores(ids, values)};
    }();
    return made;
}

// One keystroke: a 3-letter query with a sound score for every row (200
// ranked beside the text matches), a kind and tempo filter, the stored order,
// and the counts shown during a search.
void BM_LibraryKeystroke(benchmark::State& state) {
    const Snapshot& library = snapshot();
    const std::vector<std::int32_t> order =
        velk::LibraryOrder::make(library.table, library.columns, velk::LibrarySortChoice{});
    const velk::BitSet base = velk::LibraryFilter::libraryRows(library.columns);
    velk::LibraryFilterRequest request;
    request.query = "ube";
    request.soundScores = library.scores;
    request.descriptor.setKind(velk::DescriptorFilter::Kind::loop);
    request.descriptor.setBPM(80, 140);
    tbb::task_arena arena(static_cast<int>(state.range(0)));
    std::size_t shown = 0, matched = 0;
    const double keystrokeSeconds = velk::bench::bestIterationSeconds(state, [&] {
        arena.execute([&] {
            const auto result = velk::LibraryFilter::run(request, library.columns, library.table, base, true, &order);
            const auto counts = velk::LibraryCounts::build(library.table, library.columns, result.searchRows, 0);
            const auto smart = velk::LibraryFilter::smartCounts(result.searchRows, library.columns, request.now);
            shown = result.rows.size();
            matched = result.searchRows.size();
            benchmark::DoNotOptimize(counts.tagCounts.data());
            benchmark::DoNotOptimize(smart.size());
        });
    });
    // The plain column scan: one memchr pass over the text for a byte it does
    // not hold, and one pass over the scores.
    const auto& text = library.columns.text();
    const auto& values = library.scores.values;
    const double scanSeconds = bestSeconds(
        [&] {
            const void* hit = std::memchr(text.data(), 0x01, text.size());
            benchmark::DoNotOptimize(hit);
            float sum = std::accumulate(values.begin(), values.end(), 0.0f);
            benchmark::DoNotOptimize(sum);
        },
        20);
    state.counters["rows_shown"] = static_cast<double>(shown);
    state.counters["rows_matched"] = static_cast<double>(matched);
    state.counters["keystroke_ms"] = keystrokeSeconds * 1e3;
    state.counters["scan_ms"] = scanSeconds * 1e3;
    state.counters["ratio_to_scan"] = keystrokeSeconds / scanSeconds;
}
BENCHMARK(BM_LibraryKeystroke)->ArgName("threads")->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

// The order by name on 2 or 8 workers, key included, against one serial
// stable sort of the same rows with the same comparison on the same key. The
// two alternate, so a busy machine slows both alike.
void BM_LibraryOrderByName(benchmark::State& state) {
    const Snapshot& library = snapshot();
    const int workers = static_cast<int>(state.range(0));
    const auto rows = static_cast<std::int32_t>(library.columns.count());
    const velk::LibraryOrder::Text names(library.columns);
    tbb::task_arena arena(workers);
    double sortSeconds = 1e9, serialSeconds = 1e9;
    for (auto _ : state) {
        sortSeconds = std::min(sortSeconds, velk::bench::secondsOf([&] {
            arena.execute([&] {
                const auto order =
                    velk::LibraryOrder::make(0, rows, {velk::LibraryOrder::nameKey(library.columns)}, {false}, workers);
                benchmark::DoNotOptimize(order.data());
            });
        }));
        serialSeconds = std::min(serialSeconds, velk::bench::secondsOf([&] {
            std::vector<std::int32_t> order(static_cast<std::size_t>(rows));
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
                const int c = names.compare(a, b);
                return c != 0 ? c < 0 : a < b;
            });
            benchmark::DoNotOptimize(order.data());
        }));
    }
    state.counters["sort_ms"] = sortSeconds * 1e3;
    state.counters["serial_ms"] = serialSeconds * 1e3;
    state.counters["ratio_to_serial"] = sortSeconds / serialSeconds;
}
BENCHMARK(BM_LibraryOrderByName)->ArgName("workers")->Arg(2)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

}  // namespace
