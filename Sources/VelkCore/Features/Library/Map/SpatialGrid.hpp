#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace velk {

// A uniform square-cell grid over the map's dot positions, built once per
// set of positions, for the pointer's nearest-dot and lasso questions.
// Immutable after construction. Points that are not finite stay out of the
// bounds and are never returned by a query.
class SpatialGrid {
public:
    using Position = std::array<float, 2>;
    using Filter = std::function<bool(std::int32_t)>;

    static constexpr std::int32_t maxCellsPerAxis = 512;

    // x of point i at 2i, y at 2i + 1; an odd trailing value is ignored.
    explicit SpatialGrid(std::vector<float> xy);

    // The point nearest to `position` within `radius` (a point exactly at the
    // radius counts; of equal distances the one visited later wins), among
    // those `isIncluded` accepts. None for a negative or non-finite radius or
    // a non-finite position.
    std::optional<std::int32_t> nearest(Position position, float radius, const Filter& isIncluded = {}) const;
    // The points inside the polygon by the even-odd rule, ascending.
    std::vector<std::int32_t> rows(std::span<const Position> polygon, const Filter& isIncluded = {}) const;

    std::int64_t count() const { return count_; }
    bool isEmpty() const { return count_ <= 0; }
    float minX() const { return minX_; }
    float minY() const { return minY_; }
    float maxX() const { return maxX_; }
    float maxY() const { return maxY_; }
    std::int32_t cellsPerAxis() const { return cellsPerAxis_; }
    float cellSize() const { return cellSize_; }
    const std::vector<std::int32_t>& cellStart() const { return cellStart_; }
    const std::vector<std::int32_t>& items() const { return items_; }

private:
    // Column or row of a coordinate, clamped as a float before conversion.
    std::int32_t cellOf(float v, float origin) const;
    bool isUsable(std::int32_t point) const;

    std::int64_t count_ = 0;
    float minX_ = 0, minY_ = 0, maxX_ = 0, maxY_ = 0;
    std::int32_t cellsPerAxis_ = 1;
    float cellSize_ = 0;
    std::vector<std::int32_t> cellStart_;
    std::vector<std::int32_t> items_;
    std::vector<float> xy_;
};

}  // namespace velk
