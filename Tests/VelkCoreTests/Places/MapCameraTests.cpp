/*
 * Checks the arithmetic that links places on the globe, points in the view and map tiles. The
 * tests build a camera from a centre and zoom, or from a region to show, then convert points, move
 * the camera and compare within small tolerances, since the conversions use floating point. Most
 * use one shared view size, which has to be passed to the camera's calls because the camera itself
 * is built without it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <tuple>

#include "VelkCore/Features/Places/MapCamera.hpp"

namespace velk {
namespace {

// The centre below is half of this size, 800 / 2 and 600 / 2, and must be changed along with it.
constexpr ViewSize cameraView{800, 600};
constexpr ViewPoint cameraCentre{400, 300};

TEST(MapCameraCoordinates, AClickBecomesAPlaceByInverseMercator) {
    MapCamera camera{48.8566, 2.3522, 5.5};
    const auto middle = camera.coordinate(cameraCentre, cameraView);
    ASSERT_TRUE(middle);
    EXPECT_NEAR(middle->latitude(), 48.8566, 1e-6);
    EXPECT_NEAR(middle->longitude(), 2.3522, 1e-6);

    // One world to the east is the same place again, wrapped.
    const auto east = camera.coordinate({cameraCentre.x + camera.worldSide(), cameraCentre.y}, cameraView);
    ASSERT_TRUE(east);
    EXPECT_NEAR(east->longitude(), 2.3522, 1e-6);
    EXPECT_NEAR(east->latitude(), 48.8566, 1e-6);

    // Round trip of a drawn place.
    const GeoPoint oslo = *GeoPoint::make(59.9133, 10.7389);
    const auto back = camera.coordinate(camera.viewPoint(oslo, cameraView), cameraView);
    EXPECT_NEAR(back->latitude(), oslo.latitude(), 1e-9);
    EXPECT_NEAR(back->longitude(), oslo.longitude(), 1e-9);

    // Above the drawn world there is no place.
    MapCamera whole{0, 0, 0};
    whole.clamp(cameraView);
    // At zoom 0 the world is 256 high, so its edges lie 128 above and below the middle: 127 away
    // is still on the map, 129 is off it.
    EXPECT_EQ(whole.coordinate({400, 300 - 129}, cameraView), std::nullopt);
    EXPECT_TRUE(whole.coordinate({400, 300 - 127}, cameraView));
    EXPECT_EQ(whole.coordinate({400, 300 + 129}, cameraView), std::nullopt);
}

TEST(MapCameraRegions, ARegionGetsTheLargestZoomThatShowsIt) {
    // Mercator stretches latitude here by 1 / cos(48.86°), about 1.52, so 0.6° of it is as tall as
    // 0.91° of longitude is wide. The height of 600 therefore limits the zoom, not the width of
    // 800.
    const MapCamera paris = MapCamera::showing(48.8566, 2.3522, 0.6, 0.6, cameraView);
    const auto [top, bottom] = paris.shownLatitudes(cameraView);
    EXPECT_GE(top, 48.8566 + 0.3 - 1e-9);
    EXPECT_LE(bottom, 48.8566 - 0.3 + 1e-9);
    // The 0.6° of latitude fill the height: a tenth of a zoom step more would cut them.
    MapCamera closer = paris;
    // A tenth of a step enlarges by 2^0.1, about 1.07, leaving only some 0.56° in the height.
    closer.zoom += 0.1;
    EXPECT_LT(closer.shownLatitudes(cameraView).first, 48.8566 + 0.3);

    const MapCamera wide = MapCamera::showing(0, 0, 160, 360, cameraView);
    const auto [north, south] = wide.shownLatitudes(cameraView);
    // 160° of latitude around the equator is 80° each way, so both edges must reach at least that
    // far.
    EXPECT_GE(north, 80.0);
    EXPECT_LE(north, MapCamera::maxShownLatitude);
    EXPECT_LE(south, -80.0);
    // A cameraView taller than the world shows it up to the shown limit and no further.
    const MapCamera tall = MapCamera::showing(0, 0, 160, 360, {300, 2000});
    EXPECT_NEAR(tall.shownLatitudes({300, 2000}).first, MapCamera::maxShownLatitude, 1e-9);
    EXPECT_NEAR(tall.shownLatitudes({300, 2000}).second, -MapCamera::maxShownLatitude, 1e-9);
}

TEST(MapCameraMoves, ZoomKeepsThePlaceUnderThePointerAndPanFollowsIt) {
    MapCamera camera{48.8566, 2.3522, 10};
    // The pointer is off centre on purpose: zooming about it must also shift the camera's centre,
    // which a pointer at the middle would not show.
    const ViewPoint pointer{620, 130};
    const auto before = camera.coordinate(pointer, cameraView);
    camera.zoomAbout(1.5, pointer, cameraView);
    EXPECT_DOUBLE_EQ(camera.zoom, 11.5);
    const auto after = camera.coordinate(pointer, cameraView);
    EXPECT_NEAR(after->latitude(), before->latitude(), 1e-9);
    EXPECT_NEAR(after->longitude(), before->longitude(), 1e-9);

    camera.pan(100, -40, cameraView);
    // The place moves by the same amount as the drag, so it is looked up at the shifted point.
    const auto dragged = camera.coordinate({pointer.x + 100, pointer.y - 40}, cameraView);
    EXPECT_NEAR(dragged->latitude(), before->latitude(), 1e-9);
    EXPECT_NEAR(dragged->longitude(), before->longitude(), 1e-9);

    // Steps of 40 overshoot the range in both directions, and the zoom stops exactly on each
    // limit.
    camera.zoomAbout(40, pointer, cameraView);
    EXPECT_EQ(camera.zoom, MapCamera::maxZoom);
    camera.zoomAbout(-40, pointer, cameraView);
    EXPECT_EQ(camera.zoom, MapCamera::minZoom);
}

TEST(MapCameraTiles, TheViewIsCoveredByWholeTilesWrappedAroundTheWorld) {
    // The centre lies 0.1° short of the antimeridian, so the view crosses it. Zoom 2.2 draws level
    // 2 tiles enlarged; the world is then about 1176 on a side, enough to fill the view.
    const MapCamera camera{0, 179.9, 2.2};
    const auto tiles = camera.visibleTiles(cameraView);
    std::set<std::tuple<int, int>> keys;
    double covered = 0;
    for (const auto& tile : tiles) {
        EXPECT_EQ(tile.key.z, 2);
        EXPECT_TRUE(tile.key.exists());
        keys.emplace(tile.key.x, tile.key.y);
        // Each tile is clipped to the view before its area is added. A gap would leave the sum
        // below 800 x 600 = 480,000 and an overlap would push it above.
        const double w = std::min(tile.left + tile.side, cameraView.width) - std::max(tile.left, 0.0);
        const double h = std::min(tile.top + tile.side, cameraView.height) - std::max(tile.top, 0.0);
        covered += w * h;
    }
    EXPECT_NEAR(covered, cameraView.width * cameraView.height, 1e-6);
    // Level 2 has columns 0 to 3, so the first and the last column meet at the antimeridian.
    EXPECT_TRUE(keys.contains({0, 1}));  // east of the antimeridian
    EXPECT_TRUE(keys.contains({3, 1}));  // west of it
}

}  // namespace
}  // namespace velk
