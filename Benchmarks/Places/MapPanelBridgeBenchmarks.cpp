// The map panel's bridge after a colour-mode change of a 100,000-dot map,
// against handing the same colour bytes and palette to the dots directly.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "ModelBenchLibrary.hpp"
#include "VelkCore/Features/Library/Map/LibraryAnalyzer.hpp"
#include "VelkCore/Support/DataStructures/SplitMix64.hpp"
#include "VelkStudio/Coordination/Map/MapBridge.hpp"
#include "VelkStudio/Composition/Map/MapDots.hpp"
#include "VelkStudio/Composition/Map/MapDrawing.hpp"
#include "VelkStudio/Composition/Map/MapPanelValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Map/MapCoordinator.hpp"

namespace {

constexpr std::int64_t bridgeDots = 100'000;
// Used for both the bridge updates and the direct hand-over, so each best time is picked from
// equally many tries.
constexpr int bridgeRuns = 30;

// What both renderers keep, without a window.
class DotsDrawing final : public velk::MapDrawing {
public:
    void setPoints(std::span<const float> xy, std::span<const std::uint8_t> clusters) override { dots.setPoints(xy, clusters); }
    void setColorIndices(std::span<const std::uint8_t> clusters) override { dots.setColorIndices(clusters); }
    void setVisibility(const std::optional<velk::BitSet>& mask) override { dots.setVisibility(mask); }
    void setUnavailable(const std::optional<velk::BitSet>& mask) override { dots.setUnavailable(mask); }
    void setPalette(const std::optional<std::vector<velk::MapRGBA>>& colours) override { dots.setPalette(colours); }
    // Assigned straight to the field, unlike the other overrides, which go through a setter of the
    // dots.
    void setHighlights(std::vector<velk::HighlightEntry> entries) override { dots.highlights = std::move(entries); }
    void setLight(bool light) override { dots.setLight(light); }
    velk::MapDots dots;
};

// Builds the same map on each call because the seed is fixed. The coordinates and vectors are flat
// pairs: dot 3 has id 4, its vector at positions 6 and 7, and cluster 3.
std::shared_ptr<velk::AnalysisSnapshot> bigSnapshot() {
    velk::SplitMix64 random(11);
    auto analysis = std::make_shared<velk::AnalysisSnapshot>();
    std::vector<std::int64_t> ids;
    std::vector<float> vectors;
    for (std::int64_t i = 0; i < bridgeDots; ++i) {
        ids.push_back(i + 1);
        vectors.push_back(random.nextFloat());
        vectors.push_back(random.nextFloat());
        analysis->clusters.push_back(static_cast<std::int32_t>(i % 12));
        analysis->xy.push_back(random.nextFloat() * 4 - 2);
        analysis->xy.push_back(random.nextFloat() * 4 - 2);
    }
    // The ids and vectors are moved into the index, so neither local may be read after this. The 2
    // is the vector width and must match the two values pushed per dot.
    analysis->index = velk::VectorIndex(std::move(ids), std::move(vectors), 2);
    return analysis;
}

// The offset shifts the colour indices, which stay within 0 to 21. Dot 20 gets 20 with offset 0
// and 5 with offset 7, since 27 % 22 is 5; between those two offsets no dot keeps its index.
velk::MapColoring colouring(std::uint8_t offset, velk::MapColorMode mode) {
    velk::MapColoring coloring;
    coloring.indices.resize(static_cast<std::size_t>(bridgeDots));
    for (std::size_t i = 0; i < coloring.indices.size(); ++i)
        coloring.indices[i] = static_cast<std::uint8_t>((i + offset) % 22);
    coloring.palette = velk::MapColoring::paletteFor(mode);
    return coloring;
}

void BM_MapBridgeColourChange100k(benchmark::State& state) {
    velk::ManualMainQueue queue;
    const auto model = velk::bench::makeModel(queue, velk::bench::runFolder() / "map-bridge");
    const velk::AppEnvironment environment = velk::bench::environmentOf(*model);
    // The snapshot is set and the queue drained before the bridge exists, so its first update
    // finds the map in place.
    velk::area<velk::LibraryOpeningCoordinator>(*model).setSnapshot(bigSnapshot());
    queue.runPending();
    DotsDrawing drawing;
    // The view holds a pointer to the drawing, which is declared earlier and therefore outlives
    // it.
    velk::MapViewCore view(queue, &drawing, [] { return 0.0; });
    view.resize(800, 600);
    velk::MapBridge bridge(environment, view);
    // The first update runs untimed, so handing over the points themselves does not count as part
    // of a colour change.
    bridge.update();

    auto& soundMap = velk::area<velk::MapCoordinator>(*model);
    // Back and forth between two modes, each with its own palette.
    const velk::MapColoring modes[2] = {colouring(0, velk::MapColorMode::tempo), colouring(7, velk::MapColorMode::kind)};
    int turn = 0;
    // Larger than any real update in seconds, so the first measurement replaces it.
    double update = 1e9;
    for (auto _ : state) {
        for (int run = 0; run < bridgeRuns; ++run) {
            // The colouring a mode change publishes, then the one update it causes.
            soundMap.setMapColoring(modes[++turn % 2]);
            // Bumped after the new colouring is in place, so the update that follows sees both.
            // Only that update is timed, not these two setters.
            soundMap.modifyMapRevision([](velk::MapRevision& revision) { revision.colorsChanged(); });
            update = std::min(update, velk::bench::secondsOf([&] { bridge.update(); }));
        }
    }
    // The floor: the same bytes and the palette handed to the dots.
    DotsDrawing plain;
    // Takes the points the bridge delivered, so both sides recolour the same number of dots.
    plain.setPoints(drawing.dots.xy, drawing.dots.clusters);
    // Resolved ahead of the timing, so the floor holds only the two hand-overs.
    const std::vector<velk::MapRGBA> palettes[2] = {velk::MapPanelValues::resolvedPalette(modes[0]),
                                                    velk::MapPanelValues::resolvedPalette(modes[1])};
    const double push = velk::bench::bestSeconds(
        [&] {
            // Continues the count from the loop above, so each call switches to the other mode and
            // no push repeats the colours just set.
            ++turn;
            plain.setPalette(palettes[turn % 2]);
            plain.setColorIndices(modes[turn % 2].indices);
            benchmark::DoNotOptimize(plain.dots.clusters.data());
        },
        bridgeRuns);
    state.counters["update_us"] = update * 1e6;
    state.counters["push_us"] = push * 1e6;
    state.counters["ratio_to_push"] = update / push;
}
// One iteration already holds all the bridge runs, so the benchmark's own time covers them
// together with the setters; the counters carry the figures for a single update.
BENCHMARK(BM_MapBridgeColourChange100k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
