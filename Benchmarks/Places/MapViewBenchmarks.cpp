// The sound map's CPU side over 100,000 dots, each figure beside the plain
// work it should stay close to: the renderer's copy of new points beside a
// memcpy of their bytes, the hover and lasso queries beside a scan of every
// dot, the highlight list beside building the vector alone, and the
// painter's rebuild of its cached dots beside drawing that cached image.
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/Map/MapViewCore.hpp"
#include "VelkStudio/Views/Map/MapPainterRenderer.hpp"
#include "VelkStudio/Views/Map/MapRenderer.hpp"

namespace {

// Fixes the size of the data set and also bounds the plain scans, which index the shared positions
// directly. There are two floats per dot, so the positions hold 200,000 values and the last valid
// dot index is 99,999.
constexpr std::size_t mapBenchDots = 100000;

struct MapBenchData {
    std::vector<float> xy;
    std::vector<std::uint8_t> colours;
    std::vector<std::int32_t> clusters;
};

// Built on the first call and kept for the life of the process, so all the benchmarks here read
// the same dots, and the references they hold stay valid. Callers fetch it before their timed
// parts, which keeps the generation out of the figures.
const MapBenchData& mapBenchData() {
    static const MapBenchData data = [] {
        MapBenchData d;
        // The fixed seed gives the same dots on every run with a given standard library, so
        // figures from two runs can be compared.
        std::mt19937 random(42);
        std::normal_distribution<float> spread(0, 1);
        for (std::size_t i = 0; i < mapBenchDots; ++i) {
            // The dots go round twelve clumps in turn, 0.5236 radians (30 degrees) apart on a
            // circle of radius 5. Dots 3 and 27 both get 3 × 0.5236 = 1.5708, a quarter turn, so
            // they scatter around (0, 5).
            const float angle = static_cast<float>(i % 12) * 0.5236f;
            d.xy.push_back(5 * std::cos(angle) + spread(random));
            d.xy.push_back(5 * std::sin(angle) + spread(random));
            d.colours.push_back(static_cast<std::uint8_t>(i % 12));
            d.clusters.push_back(static_cast<std::int32_t>(i % 12));
        }
        return d;
    }();
    return data;
}

// One renderer takes the same points again and again, while the memcpy writes into buffers
// allocated before its timing starts. Each copy moves 200,000 floats and 100,000 colour bytes,
// 900,000 bytes in all, so a ratio near 1 means setPoints costs little more than moving the data.
void BM_MapSetPoints100k(benchmark::State& state) {
    const auto& data = mapBenchData();
    velk::MapRenderer renderer;
    const double setSeconds = velk::bench::bestIterationSeconds(state, [&] { renderer.setPoints(data.xy, data.colours); });
    std::vector<float> xy(data.xy.size());
    std::vector<std::uint8_t> colours(data.colours.size());
    const double copySeconds = velk::bench::bestSeconds(
        [&] {
            std::memcpy(xy.data(), data.xy.data(), xy.size() * sizeof(float));
            std::memcpy(colours.data(), data.colours.data(), colours.size());
            // Nothing reads the copies afterwards, so without these two calls the compiler could
            // drop the memcpy work and leave an empty baseline.
            benchmark::DoNotOptimize(xy.data());
            benchmark::DoNotOptimize(colours.data());
        },
        20);
    state.counters["set_us"] = setSeconds * 1e6;
    state.counters["memcpy_us"] = copySeconds * 1e6;
    state.counters["ratio_to_memcpy"] = setSeconds / copySeconds;
}
BENCHMARK(BM_MapSetPoints100k)->Unit(benchmark::kMicrosecond)->Iterations(20)->UseRealTime();

// A core over the dots in a 1000 × 800 point view, fitted.
struct MapBenchCore {
    // Declared before the core, which is handed this queue when it is constructed. Members are
    // built in this order and destroyed in reverse, so the queue exists before the core and
    // outlives it.
    velk::ManualMainQueue queue;
    velk::MapViewCore core{queue, nullptr, [] { return 0.0; }};
    MapBenchCore() {
        core.resize(1000, 800);
        core.setData(mapBenchData().xy, mapBenchData().clusters, true);
    }
};

// Both sides answer the same 256 pointer positions, spread evenly over the 1000 × 800 view, so
// they include places in and between the clumps. The seed keeps those positions the same from run
// to run.
void BM_MapHoverQuery100k(benchmark::State& state) {
    MapBenchCore bench;
    const auto& xy = mapBenchData().xy;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> x(0, 1000), y(0, 800);
    std::vector<velk::MapViewPoint> pointers;
    for (int i = 0; i < 256; ++i) pointers.push_back({x(random), y(random)});
    const double gridSeconds = velk::bench::bestIterationSeconds(state, [&] {
        for (const auto& p : pointers) benchmark::DoNotOptimize(bench.core.pointerHit(p, 12));
    });
    const double scanSeconds = velk::bench::bestSeconds(
        [&] {
            for (const auto& p : pointers) {
                // The scan starts from a view point, as pointerHit does, so the conversion to
                // world coordinates counts in its time too.
                const auto world = bench.core.worldPoint(p);
                // The reach of 12 points becomes a world distance, because the dots are stored in
                // world coordinates. At a scale of 60, for example, it is 12 / 60 = 0.2, and the
                // limit below is 0.04.
                const float reach = 12 / bench.core.scale();
                // Starting at the squared reach lets one comparison do two jobs: a dot beyond the
                // reach can't be accepted, and each accepted dot narrows the limit for the rest.
                // Comparing squares avoids a square root per dot.
                float best = reach * reach;
                std::int32_t found = -1;
                for (std::size_t i = 0; i < mapBenchDots; ++i) {
                    const float dx = xy[2 * i] - world[0], dy = xy[2 * i + 1] - world[1];
                    // The comma joins both assignments under the one condition, so the distance
                    // and the index change together. With <= a dot exactly at the reach counts,
                    // and of two equally near dots the later one wins. If none is within reach,
                    // found stays -1.
                    if (dx * dx + dy * dy <= best) best = dx * dx + dy * dy, found = static_cast<std::int32_t>(i);
                }
                benchmark::DoNotOptimize(found);
            }
        },
        3);
    // The 256 here must match the number of pointers made above, or the time per query is wrong.
    // The speedup needs no such division, since both totals cover the same queries.
    state.counters["grid_us_per_query"] = gridSeconds * 1e6 / 256;
    state.counters["scan_us_per_query"] = scanSeconds * 1e6 / 256;
    state.counters["speedup_over_scan"] = scanSeconds / gridSeconds;
}
BENCHMARK(BM_MapHoverQuery100k)->Unit(benchmark::kMicrosecond)->Iterations(20)->UseRealTime();

void BM_MapLassoQuery100k(benchmark::State& state) {
    MapBenchCore bench;
    const auto& xy = mapBenchData().xy;
    // A round lasso of the argument's radius in points, near a clump's edge: the
    // grid tests only the dots of the cells it covers, so the gain follows
    // the share of dots inside.
    std::vector<velk::SpatialGrid::Position> polygon;
    const auto centre = bench.core.worldPoint({700, 420});
    const float radius = static_cast<float>(state.range(0)) / bench.core.scale();
    // Twenty-four corners 0.2618 radians (15 degrees) apart make one full turn. The first corner
    // isn't repeated at the end; the scan joins the last to the first itself.
    for (int i = 0; i < 24; ++i)
        polygon.push_back({centre[0] + radius * std::cos(static_cast<float>(i) * 0.2618f),
                           centre[1] + radius * std::sin(static_cast<float>(i) * 0.2618f)});
    // Built once outside the timed part, so the grid figure covers queries alone and not the cost
    // of indexing the dots.
    const velk::SpatialGrid grid(xy);
    std::size_t found = 0;
    const double gridSeconds = velk::bench::bestIterationSeconds(state, [&] { found = grid.rows(polygon).size(); });
    const double scanSeconds = velk::bench::bestSeconds(
        [&] {
            std::vector<std::int32_t> rows;
            for (std::size_t i = 0; i < mapBenchDots; ++i) {
                const float px = xy[2 * i], py = xy[2 * i + 1];
                bool inside = false;
                // Here b trails a by one corner and starts at the last, so the first pass tests
                // the closing edge.
                for (std::size_t a = 0, b = polygon.size() - 1; a < polygon.size(); b = a++) {
                    const auto& p = polygon[a];
                    const auto& q = polygon[b];
                    // Even-odd test: a ray runs from the dot towards larger x, and each edge it
                    // crosses flips inside. An edge counts only if its ends lie on different sides
                    // of py, which also skips level edges and so keeps the divisor from being
                    // zero. For p = (2, 0), q = (2, 4) and a dot at (1, 1), the crossing is at x =
                    // 2, and 1 < 2 flips the flag.
                    if ((p[1] > py) != (q[1] > py) && px < (q[0] - p[0]) * (py - p[1]) / (q[1] - p[1]) + p[0])
                        inside = !inside;
                }
                if (inside) rows.push_back(static_cast<std::int32_t>(i));
            }
            benchmark::DoNotOptimize(rows.data());
        },
        5);
    state.counters["dots_inside"] = static_cast<double>(found);
    state.counters["grid_us"] = gridSeconds * 1e6;
    state.counters["scan_us"] = scanSeconds * 1e6;
    state.counters["speedup_over_scan"] = scanSeconds / gridSeconds;
}
BENCHMARK(BM_MapLassoQuery100k)->ArgName("radius")->Arg(10)->Arg(30)->Unit(benchmark::kMicrosecond)->Iterations(50)->UseRealTime();

void BM_MapHighlights20k(benchmark::State& state) {
    MapBenchCore bench;
    std::vector<std::int32_t> marked(20000);
    // Every fifth row, from 0 to 99,995, so all 20,000 stay within the dots. The numbers 1 and 2
    // used below are not multiples of 5 and never repeat a marked row.
    for (std::size_t i = 0; i < marked.size(); ++i) marked[i] = static_cast<std::int32_t>(i * 5);
    bool flip = false;
    const double listSeconds = velk::bench::bestIterationSeconds(state, [&] {
        // Alternating selections, so each call rebuilds the list.
        flip = !flip;
        bench.core.setHighlightedRows(flip ? 1 : 2, {}, marked, {});
    });
    const double vectorSeconds = velk::bench::bestSeconds(
        [&] {
            // The vector is made afresh and grows without a reserve, so its reallocations belong
            // to the baseline. It ends with 20,001 entries: the marked rows and one more.
            std::vector<velk::HighlightEntry> entries;
            for (const auto row : marked) entries.push_back({static_cast<std::uint32_t>(row), 1});
            entries.push_back({1, 2});
            benchmark::DoNotOptimize(entries.data());
        },
        20);
    state.counters["list_us"] = listSeconds * 1e6;
    state.counters["vector_us"] = vectorSeconds * 1e6;
    state.counters["ratio_to_vector"] = listSeconds / vectorSeconds;
}
BENCHMARK(BM_MapHighlights20k)->Unit(benchmark::kMicrosecond)->Iterations(20)->UseRealTime();

void BM_MapPainterRebuild100k(benchmark::State& state) {
    const auto& data = mapBenchData();
    velk::MapPainterRenderer painter;
    velk::MapUniforms u;
    u.viewport[0] = 1000;
    u.viewport[1] = 800;
    u.scale = 60;
    u.pointSize = 4.4f;
    // The provider captures u by reference, so a change to u.center between frames reaches the
    // painter at its next call without setting the provider again.
    painter.uniformsProvider = [&] { return u; };
    painter.setPoints(data.xy, data.colours);
    const double rebuildSeconds = velk::bench::bestIterationSeconds(state, [&] {
        u.center[0] += 0.001f;  // a pan: the cached dots are drawn again
        // The frame is 2000 × 1600 for a viewport of 1000 × 800, two pixels per unit each way.
        // constBits reads the pixels without making QImage detach a deep copy, which would add to
        // the rebuild time.
        benchmark::DoNotOptimize(painter.frame(2000, 1600).constBits());
    });
    // The uniforms are unchanged since the last timed frame, and the image is fetched outside the
    // timing, so the loop below measures the drawing alone.
    const QImage cached = painter.frame(2000, 1600);
    QImage target(2000, 1600, QImage::Format_RGB32);
    const double blitSeconds = velk::bench::bestSeconds(
        [&] {
            // The painter is opened and closed inside the timed part, so its setup is included in
            // the blit figure.
            QPainter p(&target);
            p.drawImage(0, 0, cached);
        },
        20);
    state.counters["rebuild_ms"] = rebuildSeconds * 1e3;
    state.counters["blit_ms"] = blitSeconds * 1e3;
    state.counters["ratio_to_blit"] = rebuildSeconds / blitSeconds;
}
BENCHMARK(BM_MapPainterRebuild100k)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace
