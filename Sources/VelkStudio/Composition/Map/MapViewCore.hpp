#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "VelkCore/Features/Library/Map/MapMask.hpp"
#include "VelkCore/Features/Library/Map/SpatialGrid.hpp"
#include "VelkCore/Support/DataStructures/BitSet.hpp"
#include "VelkStudio/Composition/Map/MapTheme.hpp"
#include "VelkStudio/Composition/Map/MapUniforms.hpp"

namespace velk {

class MainQueue;
class MapDrawing;

// A point in the map view's points: origin bottom left, y up.
struct MapViewPoint {
    float x = 0, y = 0;
    bool operator==(const MapViewPoint&) const = default;
};

// A rectangle in view points (origin bottom left, y up).
struct MapViewBox {
    float minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool operator==(const MapViewBox&) const = default;
};

// The sound map's decisions without a window system: the transform, fitting
// and zooming, hit tests, the hover and its poke, the press states, the lasso
// and the highlight list. The widget feeds it events in view points and does
// what `Surface` asks; rows are indices into the arrays `setData` was given.
class MapViewCore {
public:
    using Row = std::int32_t;
    static constexpr float hoverRadiusPoints = 12;
    static constexpr float clickRadiusPoints = 7;
    static constexpr float dragOutDistance = 4;
    static constexpr std::size_t markedHighlightLimit = 20000;
    static constexpr auto hoverNoticeDelay = std::chrono::milliseconds(35);

    // What the view installs (the map panel's side).
    struct Closures {
        std::function<void(std::optional<Row>)> onHover = [](std::optional<Row>) {};
        std::function<void(Row)> onClick = [](Row) {};
        std::function<std::optional<std::filesystem::path>(Row)> urlForRow = [](Row) { return std::nullopt; };
        std::function<void(Row)> onGrab = [](Row) {};
        std::function<void(std::vector<Row>)> onLasso = [](std::vector<Row>) {};
    };
    // What the widget does for the core.
    struct Surface {
        std::function<void()> redraw = [] {};
        // Continuous redraw at 60 Hz while the poke runs.
        std::function<void(bool)> setContinuous = [](bool) {};
        std::function<void(Row, const std::filesystem::path&)> beginDrag = [](Row, const std::filesystem::path&) {};
        std::function<void()> selectionChanged = [] {};
    };

    // `drawing` may be null (no renderer); `uptime` is seconds on a steady clock.
    MapViewCore(MainQueue& queue, MapDrawing* drawing, std::function<double()> uptime);
    ~MapViewCore();
    MapViewCore(const MapViewCore&) = delete;
    MapViewCore& operator=(const MapViewCore&) = delete;

    Closures closures;
    Surface surface;

    // ---- Data from the map panel.
    void setData(std::vector<float> xy, std::span<const std::int32_t> clusters, bool refit);
    void fitToData();
    // The panels that lie over the map for as long as it shows: a fit keeps
    // the framed dots clear of them. A fit the user has not moved follows.
    void setClearOfBoxes(std::vector<MapViewBox> boxes);
    // Where the last fit framed the dots, in view points (the square the
    // frame's longer side spans).
    MapViewBox fittedBox() const { return fittedBox_; }
    void setVisibility(std::optional<BitSet> visible, std::optional<BitSet> unavailable);
    void setClusters(std::span<const std::int32_t> clusters);
    void setColoring(const std::optional<std::vector<std::int32_t>>& indices,
                     const std::optional<std::vector<MapRGBA>>& palette);
    // The same with the colour indices as the bytes the renderers keep.
    void setColoring(std::span<const std::uint8_t> indices, const std::optional<std::vector<MapRGBA>>& palette);
    void setHighlightedRows(std::optional<Row> selected, std::vector<Row> similar, std::vector<Row> marked,
                            std::vector<Row> drum);

    // ---- The window's state.
    void resize(float width, float height);
    // None when the view has no window (2 is assumed).
    void setBackingScale(std::optional<float> backing) { backing_ = backing; }
    void setReduceMotion(bool reduce);
    void setLight(bool light);
    // The window is shown and not minimised.
    void setExposed(bool exposed) { exposed_ = exposed; }
    // The view left its window.
    void detached() { setHover(std::nullopt); }

    // ---- Input, in view points.
    void zoom(float factor, MapViewPoint around);
    // `precise`: pixel deltas (a touchpad); `zoomKey`: Ctrl or Alt held.
    void scroll(float dx, float dy, bool precise, bool zoomKey, MapViewPoint pointer);
    void magnify(float magnification, MapViewPoint pointer);
    void pointerMoved(MapViewPoint pointer);
    void pointerExited() { setHover(std::nullopt); }
    void mouseDown(MapViewPoint point, bool shift, int clickCount);
    void mouseDragged(MapViewPoint point);
    void mouseUp();
    // The row whose context menu a press here asks for (unavailable dots included).
    std::optional<Row> menuRow(MapViewPoint point) const;

    // ---- Per frame.
    MapUniforms uniforms() const;
    // The renderer's start of frame: continues or ends the poke.
    void advanceAnimation();

    // ---- Reading.
    std::optional<Row> pointerHit(MapViewPoint point, float radius) const;
    std::optional<Row> hit(MapViewPoint point, float radius) const;
    SpatialGrid::Position worldPoint(MapViewPoint point) const;
    float scale() const { return scale_; }
    float fitScale() const { return fitScale_; }
    std::array<float, 2> center() const { return center_; }
    std::int32_t pointCount() const { return pointCount_; }
    std::optional<Row> hoverRow() const { return hoverRow_; }
    std::optional<Row> selectedRow() const { return selectedRow_; }
    const std::vector<HighlightEntry>& highlights() const { return highlights_; }
    const std::vector<MapViewPoint>& lassoPoints() const { return lassoPoints_; }
    bool isContinuous() const { return continuous_; }
    bool isLight() const { return light_; }

private:
    // The bounds the fit frames: every dot but those far beyond the radius
    // that holds 98 % of them.
    struct Frame {
        float minX, minY, maxX, maxY;
    };
    Frame framedBounds() const;
    void setHover(std::optional<Row> row);
    void refreshHighlights();
    void startAnimation();
    void stopPoke();
    void setContinuous(bool on);
    bool isShown(Row row) const;
    bool isAvailable(Row row) const;
    bool pointerIncludes(Row row) const { return isShown(row) && isAvailable(row); }

    MainQueue& queue_;
    MapDrawing* drawing_;
    std::function<double()> uptime_;
    SpatialGrid grid_{std::vector<float>{}};
    std::int32_t pointCount_ = 0;
    std::vector<float> pointXY_;
    std::optional<BitSet> visibleMask_, unavailableMask_;
    std::array<float, 2> center_{0, 0};
    float scale_ = 100, fitScale_ = 100;
    // The widest zoom: half the fit, or less when dots lie outside the frame.
    float minimumScale_ = 50;
    // The camera is the last fit, unmoved by zooming or panning.
    bool followsFit_ = false;
    float width_ = 0, height_ = 0;
    std::vector<MapViewBox> clearOf_;
    MapViewBox fittedBox_;
    std::optional<float> backing_;
    bool reduceMotion_ = false, light_ = false, exposed_ = true, continuous_ = false;
    std::optional<Row> selectedRow_;
    std::vector<Row> similarRows_, markedRows_, drumRows_;
    std::vector<HighlightEntry> highlights_;
    std::vector<MapViewPoint> lassoPoints_;
    bool lassoing_ = false;
    std::optional<Row> hoverRow_, downHit_;
    MapViewPoint downPoint_, lastDragPoint_, lastPointer_;
    bool draggedOut_ = false, pointerSeen_ = false;
    MapHoverWobble wobble_;
    // Shared with the pending hover notice, which runs only while it still holds this generation.
    std::shared_ptr<std::uint64_t> hoverGeneration_ = std::make_shared<std::uint64_t>(0);
};

}  // namespace velk
