// The map's presentation work against the least it has to do: the grid build
// against one pass over the same points, and the colouring and the property
// layout of a library against a plain lookup pass and a sort of the values.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Features/Library/Map/MapColoringData.hpp"
#include "VelkCore/Features/Library/Map/MapProperty.hpp"
#include "VelkCore/Features/Library/Map/SpatialGrid.hpp"
#include "VelkCore/Support/DataStructures/SplitMix64.hpp"

namespace {

// Counts points, not floats: the coordinate array is twice as long, 1,600,000 values.
constexpr std::int64_t gridPoints = 800'000;
constexpr std::int64_t mapLibraryRows = 100'000;

std::vector<float> mapPoints() {
    velk::SplitMix64 random(5);
    std::vector<float> xy(static_cast<std::size_t>(2 * gridPoints));
    // Adding three draws makes the points crowd towards the middle instead of spreading evenly.
    // With draws between 0 and 1, three halves give 0 and the extremes are -3 and 3.
    for (auto& v : xy) v = (random.nextFloat() + random.nextFloat() + random.nextFloat() - 1.5f) * 2;
    return xy;
}

void BM_SpatialGridBuild800k(benchmark::State& state) {
    const std::vector<float> xy = mapPoints();
    // Each iteration builds a new grid and also destroys it inside the timed function, so freeing
    // its memory is part of the figure.
    const double build = velk::bench::bestIterationSeconds(state, [&] {
        velk::SpatialGrid grid(xy);
        benchmark::DoNotOptimize(grid.items().data());
    });
    // The floor: a copy of the points and one pass taking their bounds.
    const double pass = velk::bench::bestSeconds(
        [&] {
            std::vector<float> copy(xy);
            // Starts from the first value, so the array must not be empty. Low and high run over x
            // and y values together, which still reads every float once.
            float low = copy[0], high = copy[0];
            for (const float v : copy) low = std::min(low, v), high = std::max(high, v);
            benchmark::DoNotOptimize(low);
            benchmark::DoNotOptimize(high);
        },
        10);
    state.counters["build_ms"] = build * 1e3;
    state.counters["pass_ms"] = pass * 1e3;
    state.counters["ratio_to_pass"] = build / pass;
}
BENCHMARK(BM_SpatialGridBuild800k)->Unit(benchmark::kMillisecond)->Iterations(10);

// The ids run in the opposite order to the records; the table is looked up by id, so it does not
// depend on either order.
struct Library {
    std::vector<std::int64_t> ids;
    velk::SampleTable table;
    std::vector<std::optional<velk::SampleRecord>> records;
};

// Built on the first call and then shared by reference. The benchmarks call it before they start
// timing, which keeps the building out of their figures.
const Library& library() {
    static const Library built = [] {
        velk::SplitMix64 random(9);
        std::vector<velk::SampleRecord> records;
        std::vector<std::int64_t> ids;
        for (std::int64_t i = 0; i < mapLibraryRows; ++i) {
            velk::SampleRecord r{.id = i + 1, .rootID = 1, .rootPath = "/lib", .relPath = "a.wav", .name = "a",
                                 .ext = "wav", .duration = 0.1 + 4 * random.nextFloat(), .sampleRate = 48000,
                                 .channels = 2, .size = 1, .mtime = 0, .status = velk::SampleStatus::ok,
                                 .useCount = 0, .cueCount = 0};
            // Only duration, centroid and loudness vary between records. With draws between 0 and
            // 1 the centroid lies from 100 to 8100 and the loudness from -60 to 0.
            r.centroidHz = 100 + 8000 * random.nextFloat();
            r.loudnessDB = -60 + 60 * random.nextFloat();
            records.push_back(r);
            ids.push_back(r.id);
        }
        std::reverse(ids.begin(), ids.end());  // map order is not table order
        // Wraps the records for the layout, which takes optional entries; here every entry holds a
        // record.
        std::vector<std::optional<velk::SampleRecord>> optional(records.begin(), records.end());
        return Library{ids, velk::SampleTable(records), optional};
    }();
    return built;
}

// The floor of both: look every id up and read its value, then sort the values.
double lookupAndSortSeconds() {
    const Library& lib = library();
    return velk::bench::bestSeconds(
        [&] {
            // Allocated inside the timed function, so the floor pays for its own storage as well.
            std::vector<double> values;
            values.reserve(lib.ids.size());
            // An id the table does not know is skipped, and a missing centroid counts as 0.
            // Neither happens with this library, so 100,000 values are sorted.
            for (const std::int64_t id : lib.ids)
                if (const velk::SampleRecord* r = lib.table[id]) values.push_back(r->centroidHz.value_or(0));
            std::sort(values.begin(), values.end());
            benchmark::DoNotOptimize(values.data());
        },
        10);
}

// The ids passed in run from 100,000 down to 1, so the work cannot rely on walking the table in
// order.
void BM_MapColoringBrightness100k(benchmark::State& state) {
    const Library& lib = library();
    const double make = velk::bench::bestIterationSeconds(state, [&] {
        auto data = velk::MapColoringData::make(velk::MapColorMode::brightness, lib.ids, lib.table, std::nullopt);
        benchmark::DoNotOptimize(data->indices.data());
    });
    const double floor = lookupAndSortSeconds();
    state.counters["make_ms"] = make * 1e3;
    state.counters["lookup_sort_ms"] = floor * 1e3;
    state.counters["ratio_to_floor"] = make / floor;
}
BENCHMARK(BM_MapColoringBrightness100k)->Unit(benchmark::kMillisecond)->Iterations(10);

// Gets the records directly instead of ids and a table, while its floor still includes the
// lookups.
void BM_MapAxesLayout100k(benchmark::State& state) {
    const Library& lib = library();
    const double layout = velk::bench::bestIterationSeconds(state, [&] {
        auto out = velk::MapAxes::layout(lib.records, velk::MapProperty::brightness, velk::MapProperty::loudness, 10);
        benchmark::DoNotOptimize(out.xy.data());
    });
    // Two axes: two lookups and two sorts.
    const double floor = 2 * lookupAndSortSeconds();
    state.counters["layout_ms"] = layout * 1e3;
    state.counters["lookup_sort_x2_ms"] = floor * 1e3;
    state.counters["ratio_to_floor"] = layout / floor;
}
BENCHMARK(BM_MapAxesLayout100k)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
