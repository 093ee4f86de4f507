#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VelkCore/State/Library/MapRevision.hpp"
#include "VelkStudio/Composition/Map/MapViewCore.hpp"
#include "VelkStudio/Composition/Map/MapColoring.hpp"
#include "VelkStudio/Composition/Window/SampleMenuEntry.hpp"

namespace velk {

struct AnalysisSnapshot;
struct AppEnvironment;

// Between the model and one map view: installs the view's closures once and,
// on each update, pushes only what the model's map revision says changed
// since the last push, then the highlight sources (the view redraws only
// when they differ). Rows the view reports are checked against the current
// snapshot first; a row outside it does nothing. Main queue only.
class MapBridge {
public:
    MapBridge(const AppEnvironment& environment, MapViewCore& view);
    MapBridge(const MapBridge&) = delete;
    MapBridge& operator=(const MapBridge&) = delete;

    // Reads the model (tracked when run inside an observation).
    void update();
    // What the view shows now; unknown until the first update.
    MapRevision drawn() const { return drawn_; }

    // A dot's context menu; none: no menu. A dot outside a map selection of
    // two or more becomes the focused sample (without playing) first.
    std::optional<std::vector<SampleMenuEntry>> dotMenu(MapViewCore::Row row);
    void accessibilityStep(int step);
    void accessibilityPlay();

private:
    std::optional<std::int64_t> sampleOfRow(MapViewCore::Row row) const;
    void installClosures();
    void pushColoring(const AnalysisSnapshot& snapshot);
    void pushVisibility(const AnalysisSnapshot& snapshot);

    const AppEnvironment& environment_;
    MapViewCore& view_;
    MapRevision drawn_ = MapRevision::unknown();
    std::vector<std::uint8_t> scratch_;  // cluster numbers as colour bytes
    // Each palette a colouring came with, resolved once: switching between
    // colour modes then resends only the bytes.
    struct Resolved {
        MapColoring::Palette given;
        std::optional<std::vector<MapRGBA>> colours;
    };
    std::vector<Resolved> palettes_;
    const std::optional<std::vector<MapRGBA>>& resolved(const MapColoring::Palette& palette);
};

}  // namespace velk
