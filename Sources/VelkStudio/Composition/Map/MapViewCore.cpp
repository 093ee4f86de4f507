/*
 * Turns pointer, wheel and window events into a camera (center_ and scale_), a hovered or pressed
 * row and a list of highlights. Results leave by three ways: the drawing gets data and pulls
 * uniforms() for its frames, `surface` gets requests such as redraws, and `closures` reports what
 * the user did. Hit tests go from view points through worldPoint() to the grid, so camera, grid
 * and masks must describe the same data. setData() drops both masks, so visibility has to be set
 * after it. followsFit_ links fitting and input: while it holds, a new size or new boxes fit
 * again, and zooming or panning ends it.
 */
#include "VelkStudio/Composition/Map/MapViewCore.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/Map/MapDrawing.hpp"

namespace velk {

namespace {
constexpr float minimumExtent = 0.0001f;
constexpr float fitFill = 0.9f;
constexpr float zoomOutLimit = 0.5f, zoomInLimit = 400;
// The layout scales its map so that 98 % of the dots lie within radius 1 of
// the median; a dot further out than twice that radius is an outlier (one
// long recording among one-shots) and does not set the frame.
constexpr float framedShare = 0.98f, outlierReach = 2;
constexpr float defaultBacking = 2;
constexpr float maxDotPoints = 26, dotGrowth = 0.38f;
constexpr float hoverMinPoints = 18;
constexpr float preciseWheelStep = 120, lineWheelStep = 12;

float baseDiameter(std::int32_t count) { return count <= 8000 ? 5.0f : count <= 30000 ? 3.2f : 2.2f; }

// Keeps the lowest eight bits of each value, so 256 becomes 0 and -1 becomes 255.
std::vector<std::uint8_t> lowBytes(std::span<const std::int32_t> values) {
    std::vector<std::uint8_t> bytes(values.size());
    std::transform(values.begin(), values.end(), bytes.begin(),
                   [](std::int32_t v) { return static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) & 0xff); });
    return bytes;
}
}  // namespace

MapViewCore::MapViewCore(MainQueue& queue, MapDrawing* drawing, std::function<double()> uptime)
    : queue_(queue), drawing_(drawing), uptime_(std::move(uptime)) {
    if (drawing_) drawing_->uniformsProvider = [this] { return uniforms(); };
    if (drawing_) drawing_->onFrame = [this] { advanceAnimation(); };
}

MapViewCore::~MapViewCore() {
    // The drawing is not owned, and its callbacks hold `this`. They are replaced here so that it
    // can go on drawing without the core, which also means it must still exist at this point.
    if (drawing_) {
        drawing_->uniformsProvider = [] { return MapUniforms{}; };
        drawing_->onFrame = [] {};
    }
}

// ---- Data

void MapViewCore::setData(std::vector<float> xy, std::span<const std::int32_t> clusters, bool refit) {
    // The hover goes first, while its row still refers to the old arrays.
    setHover(std::nullopt);
    pointCount_ = static_cast<std::int32_t>(clusters.size());
    // Missing coordinates become 0 and surplus ones are dropped, so both coordinates exist for
    // every row below pointCount_.
    xy.resize(2 * clusters.size(), 0.0f);
    pointXY_ = std::move(xy);
    visibleMask_.reset();
    unavailableMask_.reset();
    if (drawing_) drawing_->setPoints(pointXY_, lowBytes(clusters));
    grid_ = SpatialGrid(pointXY_);
    if (refit) fitToData();
    // Selected, similar, marked and drum rows are kept across new data; those now out of range
    // drop out of the list here.
    refreshHighlights();
}

namespace {

// The part of the view a fit may use: for every box, either the band across
// the view at its height or the band down the view at its width is given up,
// on the side the box is nearer; of every such choice, the one that leaves
// the largest square. All of the view when no choice leaves room.
MapViewBox fitArea(float width, float height, const std::vector<MapViewBox>& boxes) {
    const MapViewBox whole{0, 0, width, height};
    constexpr std::size_t mostBoxes = 8;
    // Every box doubles the number of choices, so eight boxes mean 256 rounds; with more, the
    // whole view is used.
    if (boxes.empty() || boxes.size() > mostBoxes) return whole;
    MapViewBox best = whole;
    float bestSide = -1;
    for (std::uint32_t choice = 0; choice < (1u << boxes.size()); ++choice) {
        MapViewBox area = whole;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            const MapViewBox& b = boxes[i];
            // A box wholly outside the view takes no room from it.
            if (b.maxX <= 0 || b.maxY <= 0 || b.minX >= width || b.minY >= height) continue;
            if (choice & (1u << i)) {
                // The sum compares the box's middle with the view's: in a view 1000 wide, a box
                // from 0 to 200 gives 200 < 1000 and the area starts at 200; one from 800 to 1000
                // gives 1800 and the area ends at 800.
                if (b.minX + b.maxX < width) area.minX = std::max(area.minX, b.maxX);
                else area.maxX = std::min(area.maxX, b.minX);
            } else {
                if (b.minY + b.maxY < height) area.minY = std::max(area.minY, b.maxY);
                else area.maxY = std::min(area.maxY, b.minY);
            }
        }
        const float side = std::min(area.maxX - area.minX, area.maxY - area.minY);
        // Only a strictly larger square replaces the best one, so on a tie the earlier choice
        // stays. Choice 0, tried first, gives up the band at each box's height.
        if (side > 1 && side > bestSide) {
            best = area;
            bestSide = side;
        }
    }
    return best;
}

}  // namespace

void MapViewCore::fitToData() {
    // With no dots or no real view size the camera stays as it is, and followsFit_ is not set.
    if (pointCount_ <= 0 || width_ <= 1 || height_ <= 1 || grid_.isEmpty()) return;
    const Frame frame = framedBounds();
    const MapViewBox area = fitArea(width_, height_, clearOf_);
    const float areaWidth = area.maxX - area.minX, areaHeight = area.maxY - area.minY;
    // A side of 600 points and a longer extent of 2 give 600 / 2 × 0.9 = 270 points per unit, so
    // the frame covers 540 of the 600. The minimum extent prevents a division by zero when all
    // dots share one place.
    const auto scaleFor = [](float side, float extentX, float extentY) {
        return side / std::max(std::max(extentX, minimumExtent), std::max(extentY, minimumExtent)) * fitFill;
    };
    fitScale_ = scale_ = scaleFor(std::min(areaWidth, areaHeight), frame.maxX - frame.minX, frame.maxY - frame.minY);
    // The frame's middle goes to the area's middle.
    const float middleX = (area.minX + area.maxX) / 2, middleY = (area.minY + area.maxY) / 2;
    // The shift is converted from points to world units, so scale_ must be set before. In a view
    // 1000 wide with the area from 200 to 1000, the middle is 600; at scale 270 the centre moves
    // left by 100 / 270 = 0.37 units, which puts the frame's middle at 600.
    center_ = {(frame.minX + frame.maxX) / 2 - (middleX - width_ / 2) / scale_,
               (frame.minY + frame.maxY) / 2 - (middleY - height_ / 2) / scale_};
    const float half = std::max(std::max(frame.maxX - frame.minX, frame.maxY - frame.minY), minimumExtent) * scale_ / 2;
    fittedBox_ = {middleX - half, middleY - half, middleX + half, middleY + half};
    // Zooming out always reaches the dots left out of the frame.
    const float everything = scaleFor(std::min(width_, height_),
                                      2 * std::max(std::abs(grid_.maxX() - center_[0]), std::abs(grid_.minX() - center_[0])),
                                      2 * std::max(std::abs(grid_.maxY() - center_[1]), std::abs(grid_.minY() - center_[1])));
    minimumScale_ = std::min(fitScale_ * zoomOutLimit, everything);
    followsFit_ = true;
    surface.redraw();
}

void MapViewCore::setClearOfBoxes(std::vector<MapViewBox> boxes) {
    if (boxes == clearOf_) return;
    clearOf_ = std::move(boxes);
    if (followsFit_) fitToData();
}

MapViewCore::Frame MapViewCore::framedBounds() const {
    const Frame all{grid_.minX(), grid_.minY(), grid_.maxX(), grid_.maxY()};
    const auto n = static_cast<std::size_t>(pointCount_);
    const auto rank = std::min(n - 1, static_cast<std::size_t>(static_cast<float>(n) * framedShare));
    // This holds up to 50 dots: 50 × 0.98 = 49 is already the last rank. From 51 on, rank 49
    // leaves one dot beyond it.
    if (rank + 1 >= n) return all;  // too few dots for any to stand apart
    std::vector<float> values(n);
    float median[2];
    for (std::size_t c = 0; c < 2; ++c) {
        for (std::size_t i = 0; i < n; ++i) values[i] = pointXY_[2 * i + c];
        // nth_element reorders `values`, so the array is filled again from pointXY_ before each
        // use.
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(n / 2), values.end());
        median[c] = values[n / 2];
    }
    for (std::size_t i = 0; i < n; ++i) values[i] = std::hypot(pointXY_[2 * i] - median[0], pointXY_[2 * i + 1] - median[1]);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank), values.end());
    const float reach = values[rank] * outlierReach;
    // The frame starts inside out, so the first dot kept sets all four sides; if none is kept it
    // stays so, and the last line falls back to all dots.
    Frame frame{all.maxX, all.maxY, all.minX, all.minY};
    for (std::size_t i = 0; i < n; ++i) {
        const float x = pointXY_[2 * i], y = pointXY_[2 * i + 1];
        // Written as a negation so that a dot whose distance is not a number is skipped as well.
        if (!(std::hypot(x - median[0], y - median[1]) <= reach)) continue;
        frame.minX = std::min(frame.minX, x);
        frame.maxX = std::max(frame.maxX, x);
        frame.minY = std::min(frame.minY, y);
        frame.maxY = std::max(frame.maxY, y);
    }
    return frame.minX <= frame.maxX && frame.minY <= frame.maxY ? frame : all;
}

void MapViewCore::setVisibility(std::optional<BitSet> visible, std::optional<BitSet> unavailable) {
    // A mask of another size belongs to other data: no restriction rather than a wrong one.
    if (visible && visible->count != pointCount_) visible.reset();
    if (unavailable && unavailable->count != pointCount_) unavailable.reset();
    visibleMask_ = std::move(visible);
    unavailableMask_ = std::move(unavailable);
    if (drawing_) {
        drawing_->setVisibility(visibleMask_);
        drawing_->setUnavailable(unavailableMask_);
    }
    // Has to follow the new masks, since pointerIncludes() reads them; a dot that was just hidden
    // or became unavailable loses its hover.
    if (hoverRow_ && !pointerIncludes(*hoverRow_)) setHover(std::nullopt);
    refreshHighlights();
}

void MapViewCore::setClusters(std::span<const std::int32_t> clusters) {
    if (drawing_) drawing_->setColorIndices(lowBytes(clusters));
    surface.redraw();
}

void MapViewCore::setColoring(const std::optional<std::vector<std::int32_t>>& indices,
                              const std::optional<std::vector<MapRGBA>>& palette) {
    if (drawing_) {
        drawing_->setPalette(palette);
        // Without indices the dots keep their present ones and only the palette changes.
        if (indices) drawing_->setColorIndices(lowBytes(*indices));
    }
    surface.redraw();
}

void MapViewCore::setColoring(std::span<const std::uint8_t> indices, const std::optional<std::vector<MapRGBA>>& palette) {
    if (drawing_) {
        drawing_->setPalette(palette);
        drawing_->setColorIndices(indices);
    }
    surface.redraw();
}

void MapViewCore::setHighlightedRows(std::optional<Row> selected, std::vector<Row> similar, std::vector<Row> marked,
                                     std::vector<Row> drum) {
    // Announced before selectedRow_ changes, so a handler that reads selectedRow() still gets the
    // previous row.
    if (selected != selectedRow_) surface.selectionChanged();
    if (selected == selectedRow_ && similar == similarRows_ && marked == markedRows_ && drum == drumRows_) return;
    selectedRow_ = selected;
    similarRows_ = std::move(similar);
    markedRows_ = std::move(marked);
    drumRows_ = std::move(drum);
    refreshHighlights();
}

// ---- Window state

void MapViewCore::resize(float width, float height) {
    const float oldWidth = width_;
    width_ = width;
    height_ = height;
    // A widget has a size of its own before its first layout, which is no
    // real size to fit to: a fit the user has not moved follows the view.
    if (oldWidth <= 1 || followsFit_) fitToData();
    surface.redraw();
}

void MapViewCore::setReduceMotion(bool reduce) {
    reduceMotion_ = reduce;
    // Only the continuous redraw needs stopping; uniforms() gives no amplitude while motion is
    // reduced.
    if (reduce) setContinuous(false);
}

void MapViewCore::setLight(bool light) {
    light_ = light;
    if (drawing_) drawing_->setLight(light);
    surface.redraw();
}

// ---- Transform and input

SpatialGrid::Position MapViewCore::worldPoint(MapViewPoint p) const {
    return {center_[0] + (p.x - width_ / 2) / scale_, center_[1] + (p.y - height_ / 2) / scale_};
}

void MapViewCore::zoom(float factor, MapViewPoint around) {
    // The centre moves by as much as the scaling shifted the world point under the pointer, which
    // keeps that point in place. With the pointer 100 points right of the middle, going from scale
    // 100 to 200 cuts its offset from 1 unit to 0.5, so the centre moves right by 0.5. A factor of
    // zero or less ends at minimumScale_.
    const auto before = worldPoint(around);
    followsFit_ = false;
    scale_ = std::min(std::max(scale_ * factor, minimumScale_), fitScale_ * zoomInLimit);
    const auto after = worldPoint(around);
    center_[0] += before[0] - after[0];
    center_[1] += before[1] - after[1];
    surface.redraw();
}

void MapViewCore::scroll(float dx, float dy, bool precise, bool zoomKey, MapViewPoint pointer) {
    if (!precise || zoomKey) {
        // The exponential makes opposite steps cancel within the zoom limits: a dy of 12 from a
        // plain wheel zooms by e, about 2.72, and -12 undoes it.
        zoom(std::exp(dy / (precise ? preciseWheelStep : lineWheelStep)), pointer);
    } else {
        followsFit_ = false;
        center_[0] -= dx / scale_;
        center_[1] += dy / scale_;
        surface.redraw();
    }
    // The dots have moved under a pointer that may be still, so the hover is looked up again.
    pointerMoved(pointer);
}

void MapViewCore::magnify(float magnification, MapViewPoint pointer) { zoom(1 + magnification, pointer); }

void MapViewCore::pointerMoved(MapViewPoint pointer) {
    lastPointer_ = pointer;
    pointerSeen_ = true;
    setHover(pointerHit(pointer, hoverRadiusPoints));
}

void MapViewCore::mouseDown(MapViewPoint point, bool shift, int clickCount) {
    downPoint_ = lastDragPoint_ = point;
    // The row under the press decides what follows: with one, a drag carries the dot out and a
    // release clicks it; with none, a drag pans. Shift clears it, so a lasso never clicks or drags
    // a dot.
    downHit_ = pointerHit(point, clickRadiusPoints);
    draggedOut_ = false;
    lassoPoints_.clear();
    lassoing_ = shift;
    if (shift) {
        downHit_.reset();
        lassoPoints_.push_back(point);
    }
    if (clickCount == 2 && !downHit_) fitToData();
}

void MapViewCore::mouseDragged(MapViewPoint point) {
    // Updated on every move, in every mode, so that panning adds up only the steps between events.
    const MapViewPoint previous = std::exchange(lastDragPoint_, point);
    if (lassoing_) {
        lassoPoints_.push_back(point);
        surface.redraw();
    } else if (!downHit_) {
        followsFit_ = false;
        center_[0] -= (point.x - previous.x) / scale_;
        center_[1] -= (point.y - previous.y) / scale_;
        surface.redraw();
    } else if (!draggedOut_ && std::hypot(point.x - downPoint_.x, point.y - downPoint_.y) > dragOutDistance) {
        const auto url = closures.urlForRow(*downHit_);
        // Without a path draggedOut_ stays false: the next move asks again, and a release still
        // counts as a click.
        if (!url) return;
        draggedOut_ = true;
        closures.onGrab(*downHit_);
        surface.beginDrag(*downHit_, *url);
    }
}

void MapViewCore::mouseUp() {
    if (lassoing_) {
        // Fewer than three points enclose nothing, and onLasso is not called.
        if (lassoPoints_.size() >= 3) {
            std::vector<SpatialGrid::Position> polygon;
            polygon.reserve(lassoPoints_.size());
            // The outline is kept in view points and converted only on release, so it selects what
            // it encloses on screen under the camera of that moment.
            for (const auto& p : lassoPoints_) polygon.push_back(worldPoint(p));
            closures.onLasso(grid_.rows(polygon, [this](Row r) { return pointerIncludes(r); }));
        }
        lassoPoints_.clear();
        lassoing_ = false;
        surface.redraw();
    } else if (downHit_ && !draggedOut_) {
        closures.onClick(*downHit_);
    }
    downHit_.reset();
}

std::optional<MapViewCore::Row> MapViewCore::menuRow(MapViewPoint point) const { return hit(point, clickRadiusPoints); }

std::optional<MapViewCore::Row> MapViewCore::pointerHit(MapViewPoint point, float radius) const {
    // The radius is given in points, so the reach in the world shrinks as the zoom grows: 12
    // points at scale 270 are 0.044 units.
    return grid_.nearest(worldPoint(point), radius / scale_, [this](Row r) { return pointerIncludes(r); });
}

std::optional<MapViewCore::Row> MapViewCore::hit(MapViewPoint point, float radius) const {
    return grid_.nearest(worldPoint(point), radius / scale_, [this](Row r) { return isShown(r); });
}

bool MapViewCore::isShown(Row row) const {
    // The range check comes first, so the mask is read only for rows that exist.
    return row >= 0 && row < pointCount_ && (!visibleMask_ || (*visibleMask_)[row]);
}

// Does no range check of its own; call it after isShown(), as pointerIncludes() does.
bool MapViewCore::isAvailable(Row row) const { return !unavailableMask_ || !(*unavailableMask_)[row]; }

// ---- Hover and poke

void MapViewCore::setHover(std::optional<Row> row) {
    // Moving about within one dot changes nothing, so the poke is not started afresh by each
    // pointer event.
    if (row == hoverRow_) return;
    hoverRow_ = row;
    if (row && pointerIncludes(*row)) {
        // Points from the dot to the pointer, in world units; it stays zero when no pointer
        // position is known yet.
        std::array<float, 2> direction{0, 0};
        if (pointerSeen_) {
            const auto world = worldPoint(lastPointer_);
            direction = {world[0] - pointXY_[2 * static_cast<std::size_t>(*row)],
                         world[1] - pointXY_[2 * static_cast<std::size_t>(*row) + 1]};
        }
        wobble_.start(direction, uptime_());
        startAnimation();
    } else {
        stopPoke();
    }
    refreshHighlights();

    // Each change of hover outdates the notices still waiting. If the pointer crosses row 5 and is
    // on row 6 within the delay, the notice for 5 holds generation 1 while the counter is at 2, so
    // only 6 is reported. The weak pointer no longer locks once the core is gone, so `this` is not
    // touched then. Leaving a dot is reported at once.
    const auto generation = ++*hoverGeneration_;
    auto notice = [this, weak = std::weak_ptr<std::uint64_t>(hoverGeneration_), generation, row] {
        const auto alive = weak.lock();
        if (alive && *alive == generation) closures.onHover(row);
    };
    if (row) queue_.postAfter(hoverNoticeDelay, std::move(notice));
    else notice();
}

void MapViewCore::startAnimation() {
    if (hoverRow_ && !reduceMotion_ && wobble_.isActive(uptime_())) setContinuous(true);
}

void MapViewCore::stopPoke() {
    wobble_.stop();
    if (continuous_) {
        setContinuous(false);
        // One more redraw shows the dot at rest, since no further frames follow by themselves.
        surface.redraw();
    }
}

void MapViewCore::setContinuous(bool on) {
    if (on == continuous_) return;
    continuous_ = on;
    surface.setContinuous(on);
}

void MapViewCore::advanceAnimation() {
    // Runs at the start of a frame. As soon as the window is hidden, the hover ends or the wobble
    // has died down, continuous redraw stops here.
    if (exposed_ && !reduceMotion_ && hoverRow_ && wobble_.isActive(uptime_())) return;
    if (continuous_) {
        setContinuous(false);
        surface.redraw();
    }
}

MapUniforms MapViewCore::uniforms() const {
    MapUniforms u;
    const float backing = backing_.value_or(defaultBacking);
    // Zoomed out past half the fit to reach an outlier, dots keep the size
    // they have at half the fit, so the far one still shows.
    const float zoomLevel = std::max(scale_ / std::max(fitScale_, 0.000001f), zoomOutLimit);
    u.center[0] = center_[0];
    u.center[1] = center_[1];
    u.viewport[0] = width_;
    u.viewport[1] = height_;
    u.scale = scale_;
    // The cap applies in points, before the backing scale. With 10000 dots, four times the fit and
    // a backing of 2, the size is 3.2 × 4^0.38 = 5.4 points, or 10.8 pixels; no dot exceeds 26
    // points.
    u.pointSize = backing * std::min(baseDiameter(pointCount_) * std::pow(zoomLevel, dotGrowth), maxDotPoints);
    // Normal dots fade while a row is selected, which makes the highlights stand out.
    u.alpha = selectedRow_ ? 0.5f : 0.88f;
    u.light = 0;
    u.hoverDirection[0] = wobble_.direction[0];
    // The wobble's direction is in world axes with y up, the sprite's y runs down.
    u.hoverDirection[1] = -wobble_.direction[1];
    const bool poking = hoverRow_ && !reduceMotion_;
    u.hoverAmplitude = poking ? wobble_.amplitude(uptime_()) : 0;
    u.hoverEffect = poking ? 1 : 0;
    u.hoverMinSize = backing * hoverMinPoints;
    return u;
}

// ---- Highlights

void MapViewCore::refreshHighlights() {
    highlights_.clear();
    for (Row r : markedRows_) {
        // The list starts empty, so the limit counts only marked rows that are shown; similar,
        // drum, hovered and selected rows are still added after it is reached.
        if (highlights_.size() == markedHighlightLimit) break;
        if (isShown(r)) highlights_.push_back({static_cast<std::uint32_t>(r), HighlightKind::marked});
    }
    for (Row r : similarRows_)
        if (isShown(r)) highlights_.push_back({static_cast<std::uint32_t>(r), HighlightKind::marked});
    for (Row r : drumRows_)
        if (isShown(r)) highlights_.push_back({static_cast<std::uint32_t>(r), HighlightKind::drum});
    if (hoverRow_ && isShown(*hoverRow_))
        highlights_.push_back({static_cast<std::uint32_t>(*hoverRow_), HighlightKind::hovered});
    if (selectedRow_ && isShown(*selectedRow_))
        highlights_.push_back({static_cast<std::uint32_t>(*selectedRow_), HighlightKind::selected});
    if (drawing_) drawing_->setHighlights(highlights_);
    surface.redraw();
}

}  // namespace velk
