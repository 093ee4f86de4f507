/*
 * Checks a grid that sorts 2D points into square cells to answer two questions: which point is
 * nearest within a radius, and which points lie inside a polygon. Points go in as a flat list of
 * x, y pairs, and a point is known afterwards by its index in that list. Small cases pin the cell
 * layout, ties, limits and non-finite input; the last test compares polygon answers with evenOdd,
 * which tries each point against each edge.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "VelkCore/Features/Library/Map/SpatialGrid.hpp"

using velk::SpatialGrid;
using Position = SpatialGrid::Position;

namespace {

constexpr float nanSpatialGrid = std::numeric_limits<float>::quiet_NaN();
constexpr float infSpatialGrid = std::numeric_limits<float>::infinity();

TEST(SpatialGrid, EmptyAndSinglePoint) {
    const SpatialGrid empty({});
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(empty.nearest({0, 0}, 10), std::nullopt);
    const std::vector<Position> square = {Position{-1, -1}, Position{1, -1}, Position{1, 1}, Position{-1, 1}};
    EXPECT_TRUE(empty.rows(square).empty());
    // Even with no points there is one cell, and cellStart holds one entry more than there are
    // cells, hence two zeros.
    EXPECT_EQ(empty.cellStart(), (std::vector<std::int32_t>{0, 0}));

    const SpatialGrid one({3, 4});
    EXPECT_EQ(one.cellsPerAxis(), 1);
    EXPECT_EQ(one.nearest({0, 0}, 5), 0);  // exactly at the radius
    EXPECT_EQ(one.nearest({0, 0}, 4.99f), std::nullopt);
    EXPECT_EQ(one.nearest({3, 4}, -1), std::nullopt);  // a negative radius finds nothing, even on the point
    EXPECT_EQ(one.nearest({3, 4}, 0, [](std::int32_t) { return false; }), std::nullopt);
}

TEST(SpatialGrid, BuildSortsPointsIntoCellsAndCapsTheSide) {
    std::vector<float> xy;
    for (int i = 0; i < 50; ++i) xy.insert(xy.end(), {float(i % 10), float(i / 10)});
    const SpatialGrid grid(xy);
    // The side fits the square root of half the point count: 50 points give 5, and 800,000 give
    // 632, which the cap brings down to 512.
    EXPECT_EQ(grid.cellsPerAxis(), 5);  // sqrt(25)
    EXPECT_EQ(grid.cellStart().front(), 0);
    EXPECT_EQ(grid.cellStart().back(), 50);
    // The point on the upper bound (9, 4) lands in the last column; items stay
    // ascending within each cell.
    for (std::int32_t c = 0; c < 25; ++c) {
        // Cell c owns the items from cellStart[c] up to but not including cellStart[c + 1], so the
        // last cell, 24, reads entry 25. Cells are numbered row by row, as column + row * 5.
        for (std::int32_t k = grid.cellStart()[size_t(c)]; k < grid.cellStart()[size_t(c) + 1]; ++k) {
            const std::int32_t p = grid.items()[size_t(k)];
            const auto column = std::int32_t((xy[size_t(2 * p)] - grid.minX()) / grid.cellSize());
            const auto row = std::int32_t((xy[size_t(2 * p + 1)] - grid.minY()) / grid.cellSize());
            EXPECT_EQ(std::min(column, 4) + std::min(row, 4) * 5, c) << p;
            if (k > grid.cellStart()[size_t(c)]) {
                EXPECT_LT(grid.items()[size_t(k) - 1], p);
            }
        }
    }
    EXPECT_EQ(grid.nearest({9, 4}, 0), 49);

    const SpatialGrid big(std::vector<float>(1'600'000, 0.5f));  // 800,000 points: 632 before the cap
    EXPECT_EQ(big.cellsPerAxis(), 512);
    EXPECT_EQ(big.cellStart().back(), 800'000);
}

TEST(SpatialGrid, NearestPrefersTheLaterOfEqualDistances) {
    const SpatialGrid grid({-1, 0, 1, 0, 0, 3});
    EXPECT_EQ(grid.nearest({0, 0}, 2), 1);
    EXPECT_EQ(grid.nearest({0, 0}, 2, [](std::int32_t p) { return p != 1; }), 0);
    EXPECT_EQ(grid.nearest({0, 2.5f}, 1), 2);
}

TEST(SpatialGrid, NonFiniteInputFindsNothingAndIsNeverReturned) {
    // Points 0 and 3 are the ones with two finite coordinates. The others still add to count() and
    // keep their indices, but their infinities and NaNs stay out of the bounds.
    const SpatialGrid grid({0, 0, nanSpatialGrid, 1, 2, infSpatialGrid, 2, 2, -infSpatialGrid, nanSpatialGrid});
    EXPECT_EQ(grid.count(), 5);
    EXPECT_EQ(grid.minX(), 0);
    EXPECT_EQ(grid.maxX(), 2);
    EXPECT_EQ(grid.maxY(), 2);
    for (const Position p : {Position{nanSpatialGrid, 0}, Position{0, infSpatialGrid}, Position{-infSpatialGrid, -infSpatialGrid}})
        EXPECT_EQ(grid.nearest(p, 1), std::nullopt);
    EXPECT_EQ(grid.nearest({0, 0}, nanSpatialGrid), std::nullopt);
    EXPECT_EQ(grid.nearest({0, 0}, infSpatialGrid), std::nullopt);
    EXPECT_EQ(grid.nearest({2.1f, 2}, 1e30f), 3);  // the radius squared overflows; only finite points count
    const std::vector<Position> everything = {Position{-infSpatialGrid, -infSpatialGrid}, Position{infSpatialGrid, -infSpatialGrid}, Position{infSpatialGrid, infSpatialGrid},
                                              Position{-infSpatialGrid, infSpatialGrid}};
    // This loop passes on an empty answer too: it rules out the non-finite points but does not
    // require 0 and 3 to be found.
    for (const std::int32_t p : grid.rows(everything)) EXPECT_TRUE(p == 0 || p == 3) << p;
    const std::vector<Position> withNaN = {Position{-1, -1}, Position{nanSpatialGrid, nanSpatialGrid}, Position{3, -1}, Position{3, 3},
                                           Position{-1, 3}};
    for (const std::int32_t p : grid.rows(withNaN)) EXPECT_TRUE(p == 0 || p == 3) << p;

    const SpatialGrid allBad({nanSpatialGrid, nanSpatialGrid, infSpatialGrid, 0});
    EXPECT_EQ(allBad.minX(), 0);
    EXPECT_EQ(allBad.maxX(), 0);
    EXPECT_EQ(allBad.nearest({0, 0}, 100), std::nullopt);
}

TEST(SpatialGrid, PolygonEdgeCases) {
    const SpatialGrid grid({0, 0, 1, 1, 2, 2, 1, 0});
    const std::vector<Position> two = {Position{-5, -5}, Position{5, 5}};
    EXPECT_TRUE(grid.rows(two).empty());
    const std::vector<Position> outside = {Position{10, 10}, Position{12, 10}, Position{11, 12}};
    EXPECT_TRUE(grid.rows(outside).empty());
    // Point 3 (1, 0) lies on the bottom edge: a horizontal edge never counts,
    // and the vertical edges to its right put it inside.
    const std::vector<Position> square = {Position{0.5f, 0}, Position{1.5f, 0}, Position{1.5f, 1.5f},
                                          Position{0.5f, 1.5f}};
    EXPECT_EQ(grid.rows(square), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(grid.rows(square, [](std::int32_t p) { return p != 1; }), (std::vector<std::int32_t>{3}));
}

// Casts a ray to the right from (x, y) and flips inside at each edge it crosses, so an odd number
// of crossings means inside. An edge counts when exactly one end lies above y, which skips
// horizontal edges, keeps the divisor from being zero and counts a corner once where the outline
// passes through it. For (1, 0) in the square of PolygonEdgeCases, the edge at x = 1.5 is crossed
// and the one at 0.5 is not, so the point is inside.
bool evenOdd(float x, float y, const std::vector<Position>& polygon) {
    bool inside = false;
    for (size_t m = 0, n = polygon.size(); m < n; ++m) {
        const Position v = polygon[m], w = polygon[(m + n - 1) % n];
        if ((v[1] > y) != (w[1] > y) && x < v[0] + (y - v[1]) * (w[0] - v[0]) / (w[1] - v[1])) inside = !inside;
    }
    return inside;
}

TEST(SpatialGrid, LassoAgreesWithABruteForceTestOnRandomPolygons) {
    std::mt19937 random(11);
    std::normal_distribution<float> position(0, 1);
    std::vector<float> xy;
    for (int i = 0; i < 4000; ++i) xy.push_back(position(random));
    // Some points on a lattice so that vertices and edges pass through them.
    for (int i = 0; i < 400; ++i) xy.push_back(float(i % 20) * 0.25f - 2.5f);
    // The lattice floats repeat every 20, so those 200 points share ten positions, from (-2.5,
    // -2.25) to (2, 2.25), with 20 points on each. Points at the same position must still be
    // reported one by one.
    const SpatialGrid grid(xy);
    std::uniform_int_distribution<int> vertices(3, 12);
    std::uniform_real_distribution<float> corner(-3, 3);
    for (int round = 0; round < 60; ++round) {
        std::vector<Position> polygon(size_t(vertices(random)));
        // Every third round snaps the corners to quarters, which floats hold exactly, so they can
        // fall right on lattice points. Corners are drawn independently, so an outline may cross
        // itself, which the even-odd rule allows.
        for (auto& v : polygon) v = round % 3 == 0 ? Position{std::round(corner(random) * 4) / 4, std::round(corner(random) * 4) / 4}
                                                   : Position{corner(random), corner(random)};
        std::vector<std::int32_t> expected;
        for (std::int32_t p = 0; p < std::int32_t(xy.size() / 2); ++p)
            if (evenOdd(xy[size_t(2 * p)], xy[size_t(2 * p + 1)], polygon)) expected.push_back(p);
        // Vectors compare in order, so rows has to return ascending indices, as the loop above
        // builds them.
        EXPECT_EQ(grid.rows(polygon), expected) << round;
    }
    // Round lassos over a dense clump: most of their cells lie wholly inside,
    // far from every edge.
    std::vector<float> dense;
    for (int i = 0; i < 80000; ++i) dense.push_back(position(random) * 0.5f);
    const SpatialGrid denseGrid(dense);
    std::uniform_real_distribution<float> radius(0.05f, 1.5f);
    for (int round = 0; round < 12; ++round) {
        const Position centre{corner(random) / 3, corner(random) / 3};
        const float r = radius(random);
        std::vector<Position> circle;
        // 0.2618 is about a 24th of a full turn in radians, so 24 steps close the circle.
        for (int i = 0; i < 24; ++i)
            circle.push_back({centre[0] + r * std::cos(float(i) * 0.2618f), centre[1] + r * std::sin(float(i) * 0.2618f)});
        std::vector<std::int32_t> expected;
        for (std::int32_t p = 0; p < std::int32_t(dense.size() / 2); ++p)
            if (evenOdd(dense[size_t(2 * p)], dense[size_t(2 * p + 1)], circle)) expected.push_back(p);
        EXPECT_EQ(denseGrid.rows(circle), expected) << round;
        EXPECT_EQ(denseGrid.rows(circle, [](std::int32_t p) { return p % 3 != 0; }).size(),
                  size_t(std::count_if(expected.begin(), expected.end(), [](std::int32_t p) { return p % 3 != 0; })));
    }
}

}  // namespace
