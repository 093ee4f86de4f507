/*
 * Answers nearest-point and lasso queries over a fixed set of 2D points by sorting them into the
 * cells of a square grid. The constructor picks the grid size and has csimd_spatial_grid_build
 * fill the bounds, the cell size and two index arrays. The points of a cell are
 * items_[cellStart_[cell]] up to, but not including, items_[cellStart_[cell + 1]], with cell =
 * column + row * cellsPerAxis_. nearest scans the cells under a square around the position, rows
 * the cells under the polygon's bounding box. Both go back to xy_ for exact coordinates, so xy_
 * and the index must stay in step.
 */
#include "VelkCore/Features/Library/Map/SpatialGrid.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Map/csimd_spatial_grid.h"

namespace velk {

SpatialGrid::SpatialGrid(std::vector<float> xy) : xy_(std::move(xy)) {
    count_ = static_cast<std::int64_t>(xy_.size() / 2);
    // Aims at about two points per cell: 20000 points give sqrt(10000) = 100 cells per axis, so
    // 10000 cells. The lower clamp keeps one cell even for no points, and the upper one takes
    // effect beyond 2 * 512 * 512 = 524288 points, after which cells only get fuller.
    const auto side = static_cast<std::int64_t>(std::sqrt(static_cast<float>(count_) * 0.5f));
    cellsPerAxis_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(side, 1, maxCellsPerAxis));
    // One entry more than there are cells, so the end of the last cell can be read as
    // cellStart_[cell + 1]. Both arrays need their full size before the build call, which gets
    // bare pointers.
    cellStart_.resize(static_cast<std::size_t>(cellsPerAxis_) * static_cast<std::size_t>(cellsPerAxis_) + 1);
    items_.resize(static_cast<std::size_t>(count_));
    float bounds[4];
    csimd_spatial_grid_build(xy_.data(), count_, cellsPerAxis_, bounds, &cellSize_, cellStart_.data(), items_.data());
    minX_ = bounds[0];
    minY_ = bounds[1];
    maxX_ = bounds[2];
    maxY_ = bounds[3];
}

std::int32_t SpatialGrid::cellOf(float v, float origin) const {
    // With an origin of 10 and a cell size of 2, 15 falls in cell floor(2.5) = 2, while 9 gives -1
    // and is held to cell 0.
    const float cell = std::floor((v - origin) / cellSize_);
    // Negated so that NaN, which fails each comparison, also ends in cell 0 and does not reach the
    // integer conversion.
    if (!(cell >= 0.0f)) return 0;
    return static_cast<std::int32_t>(std::min(cell, static_cast<float>(cellsPerAxis_ - 1)));
}

bool SpatialGrid::isUsable(std::int32_t point) const {
    return std::isfinite(xy_[2 * static_cast<std::size_t>(point)]) &&
           std::isfinite(xy_[2 * static_cast<std::size_t>(point) + 1]);
}

std::optional<std::int32_t> SpatialGrid::nearest(Position p, float radius, const Filter& isIncluded) const {
    // Past this line the position and radius are finite, so the cell range and the distances start
    // from real numbers.
    if (isEmpty() || !std::isfinite(p[0]) || !std::isfinite(p[1]) || !std::isfinite(radius) || radius < 0)
        return std::nullopt;
    // cellOf clamps to the grid, so a position outside it still scans the border cells; the
    // distance test then decides.
    const std::int32_t columnLow = cellOf(p[0] - radius, minX_), columnHigh = cellOf(p[0] + radius, minX_);
    const std::int32_t rowLow = cellOf(p[1] - radius, minY_), rowHigh = cellOf(p[1] + radius, minY_);
    // Distances are compared squared, which saves the root: with radius 5, a point 3 across and 4
    // up has 25 <= 25 and counts. The bound shrinks with each hit.
    float best = radius * radius;
    std::optional<std::int32_t> found;
    for (std::int32_t row = rowLow; row <= rowHigh; ++row) {
        for (std::int32_t column = columnLow; column <= columnHigh; ++column) {
            const auto cell = static_cast<std::size_t>(column + row * cellsPerAxis_);
            for (std::int32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
                const std::int32_t point = items_[static_cast<std::size_t>(k)];
                // An empty filter means no filter and must not be called, as an empty
                // std::function throws. The filter runs before the distance test, so it also sees
                // points of the scanned cells that lie beyond the radius.
                if (!isUsable(point) || (isIncluded && !isIncluded(point))) continue;
                const float dx = xy_[2 * static_cast<std::size_t>(point)] - p[0];
                const float dy = xy_[2 * static_cast<std::size_t>(point) + 1] - p[1];
                const float distance = dx * dx + dy * dy;
                if (distance <= best) {
                    best = distance;
                    found = point;
                }
            }
        }
    }
    return found;
}

namespace {
// Even-odd rule: an edge counts when it crosses the point's height strictly
// to the point's right.
bool isInside(float x, float y, std::span<const SpatialGrid::Position> polygon) {
    bool inside = false;
    const std::size_t n = polygon.size();
    for (std::size_t m = 0; m < n; ++m) {
        const auto& vertex = polygon[m];
        // The first vertex pairs with the last, which closes the polygon without a repeated
        // vertex.
        const auto& previous = polygon[m == 0 ? n - 1 : m - 1];
        // Using > for both ends counts a vertex at exactly this height for only one of two edges
        // that pass through it. It also rules out horizontal edges, so the division never has a
        // zero divisor. For the square (0,0) (4,0) (4,4) (0,4) and the point (1,2), only the edge
        // at x = 4 lies to the right: one flip, inside.
        if ((vertex[1] > y) != (previous[1] > y) &&
            x < vertex[0] + (y - vertex[1]) * (previous[0] - vertex[0]) / (previous[1] - vertex[1]))
            inside = !inside;
    }
    return inside;
}
}  // namespace

// Narrows the polygon to a window of cells, marks the cells its edges touch, collects points from
// the window and finally puts them in ascending order.
std::vector<std::int32_t> SpatialGrid::rows(std::span<const Position> polygon, const Filter& isIncluded) const {
    std::vector<std::int32_t> inside;
    if (polygon.size() < 3 || isEmpty()) return inside;
    // Reversed infinities let the first number on an axis set both ends. An axis with only NaN
    // keeps them reversed, and range then finds no cells.
    float boxMinX = INFINITY, boxMinY = INFINITY, boxMaxX = -INFINITY, boxMaxY = -INFINITY;
    for (const auto& vertex : polygon) {
        // Comparisons with NaN are false, so NaN coordinates are ignored.
        if (vertex[0] < boxMinX) boxMinX = vertex[0];
        if (vertex[0] > boxMaxX) boxMaxX = vertex[0];
        if (vertex[1] < boxMinY) boxMinY = vertex[1];
        if (vertex[1] > boxMaxY) boxMaxY = vertex[1];
    }
    // Unlike cellOf, this gives nothing for a box wholly off the grid. With origin 0, cell size 2
    // and 10 cells, a box from 25 to 30 gives first = 12 and last = 9, so none; a box from 3 to 30
    // gives cells 1 to 9.
    const auto range = [&](float low, float high, float origin) -> std::optional<std::array<std::int32_t, 2>> {
        const float first = std::max(std::floor((low - origin) / cellSize_), 0.0f);
        const float last = std::min(std::floor((high - origin) / cellSize_), static_cast<float>(cellsPerAxis_ - 1));
        if (!(first <= last)) return std::nullopt;
        return std::array{static_cast<std::int32_t>(first), static_cast<std::int32_t>(last)};
    };
    const auto columns = range(boxMinX, boxMaxX, minX_);
    const auto rowRange = range(boxMinY, boxMaxY, minY_);
    if (!columns || !rowRange) return inside;
    const std::int32_t c0 = (*columns)[0], c1 = (*columns)[1], r0 = (*rowRange)[0], r1 = (*rowRange)[1];
    const std::int32_t width = c1 - c0 + 1;

    // Cells no edge passes through lie wholly inside or wholly outside, so
    // their points need no test of their own: only cells an edge passes
    // through, widened by a margin far above the rounding of a point's cell,
    // are tested point by point. A polygon with a vertex that is not finite is
    // tested point by point everywhere.
    const bool finite = std::all_of(polygon.begin(), polygon.end(),
                                    [](const Position& v) { return std::isfinite(v[0]) && std::isfinite(v[1]); });
    // One byte per cell of the window, row by row from its own corner, hence the - r0 and - c0 in
    // each index.
    std::vector<std::uint8_t> nearEdge(static_cast<std::size_t>(width) * static_cast<std::size_t>(r1 - r0 + 1),
                                       finite ? 0 : 1);
    if (finite) {
        // The second term grows with the coordinates, because float rounding does: bounds up to
        // 1000 and a cell size of 2 give 0.02 + 0.001 = 0.021.
        const float margin = cellSize_ * 0.01f + 1e-6f * std::max({std::fabs(minX_), std::fabs(maxX_),
                                                                  std::fabs(minY_), std::fabs(maxY_)});
        const auto cellIndex = [&](float v, float origin) {
            const float cell = std::floor((v - origin) / cellSize_);
            // Clamped past the grid's ends, not onto them, so an edge left of the grid gets column
            // -2 and the loop from c0 to -2 marks nothing. The clamp also keeps the float within
            // integer range.
            return static_cast<std::int32_t>(std::clamp(cell, -2.0f, static_cast<float>(cellsPerAxis_) + 1));
        };
        const auto columnOf = [&](float x) { return cellIndex(x, minX_); };
        const auto rowOf = [&](float y) { return cellIndex(y, minY_); };
        for (std::size_t m = 0; m < polygon.size(); ++m) {
            const Position& a = polygon[m];
            const Position& b = polygon[m == 0 ? polygon.size() - 1 : m - 1];
            const float low = std::min(a[1], b[1]), high = std::max(a[1], b[1]);
            const std::int32_t first = std::max(rowOf(low - margin), r0), last = std::min(rowOf(high + margin), r1);
            for (std::int32_t row = first; row <= last; ++row) {
                float left = std::min(a[0], b[0]), right = std::max(a[0], b[0]);
                // A horizontal edge keeps its whole x span, as the interpolation below would
                // divide by zero.
                if (a[1] != b[1]) {
                    // The edge's x over this row's band, its ends held to the edge.
                    const float bandLow =
                        std::clamp(minY_ + static_cast<float>(row) * cellSize_ - margin, low, high);
                    const float bandHigh =
                        std::clamp(minY_ + static_cast<float>(row + 1) * cellSize_ + margin, low, high);
                    // For an edge from (0,0) to (10,5), cell size 1, origin 0 and a margin of
                    // about 0.01, row 2 covers heights 1.99 to 3.01. That gives x from 3.98 to
                    // 6.02, and columns 3 to 6 are marked.
                    const float xLow = a[0] + (bandLow - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
                    const float xHigh = a[0] + (bandHigh - a[1]) * (b[0] - a[0]) / (b[1] - a[1]);
                    left = std::min(xLow, xHigh);
                    right = std::max(xLow, xHigh);
                }
                const std::int32_t from = std::max(columnOf(left - margin), c0);
                const std::int32_t to = std::min(columnOf(right + margin), c1);
                for (std::int32_t column = from; column <= to; ++column)
                    nearEdge[static_cast<std::size_t>(row - r0) * static_cast<std::size_t>(width) +
                             static_cast<std::size_t>(column - c0)] = 1;
            }
        }
    }

    for (std::int32_t row = r0; row <= r1; ++row) {
        // Along a row, a run of cells away from every edge shares one answer.
        bool runKnown = false, runInside = false;
        for (std::int32_t column = c0; column <= c1; ++column) {
            const auto cell = static_cast<std::size_t>(column + row * cellsPerAxis_);
            const bool tested = nearEdge[static_cast<std::size_t>(row - r0) * static_cast<std::size_t>(width) +
                                         static_cast<std::size_t>(column - c0)] != 0;
            if (!tested) {
                if (!runKnown) {
                    // No edge crosses this cell, so its centre answers for all of it and for the
                    // untested cells that follow in the row.
                    runInside = isInside(minX_ + (static_cast<float>(column) + 0.5f) * cellSize_,
                                         minY_ + (static_cast<float>(row) + 0.5f) * cellSize_, polygon);
                    runKnown = true;
                }
                if (!runInside) continue;
            } else {
                // An edge may pass here, so the next untested cell has to ask again.
                runKnown = false;
            }
            for (std::int32_t k = cellStart_[cell]; k < cellStart_[cell + 1]; ++k) {
                const std::int32_t point = items_[static_cast<std::size_t>(k)];
                if (isIncluded && !isIncluded(point)) continue;
                if (!tested) {
                    if (isUsable(point)) inside.push_back(point);
                    continue;
                }
                const float x = xy_[2 * static_cast<std::size_t>(point)];
                const float y = xy_[2 * static_cast<std::size_t>(point) + 1];
                // Cheap rejection before isInside walks the whole polygon; cells at the window's
                // rim can hold points outside the box.
                if (!(x >= boxMinX && x <= boxMaxX && y >= boxMinY && y <= boxMaxY)) continue;
                if (isUsable(point) && isInside(x, y, polygon)) inside.push_back(point);
            }
        }
    }
    // Many rows come back in order faster through a bit per point than by sorting.
    if (inside.size() < 256) {
        std::sort(inside.begin(), inside.end());
        return inside;
    }
    // Point 130 is bit 2 of word 2. The extra word holds the remainder when count_ is not a
    // multiple of 64.
    std::vector<std::uint64_t> marked(static_cast<std::size_t>(count_ / 64 + 1), 0);
    for (const std::int32_t point : inside)
        marked[static_cast<std::size_t>(point) / 64] |= std::uint64_t(1) << (static_cast<unsigned>(point) % 64);
    std::size_t at = 0;
    // Words ascend and the lowest set bit is taken and cleared first, so points come out in order.
    // They overwrite inside in place, which fits exactly as long as no point was collected twice.
    for (std::size_t word = 0; word < marked.size(); ++word)
        for (std::uint64_t bits = marked[word]; bits != 0; bits &= bits - 1)
            inside[at++] = static_cast<std::int32_t>(word * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
    return inside;
}

}  // namespace velk
