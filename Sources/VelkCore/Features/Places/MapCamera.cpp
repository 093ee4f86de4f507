/*
 * Converts between degrees and view pixels by way of Mercator fractions, which run from 0 to 1
 * across the shown world and are scaled by worldSide(). showing, pan and zoomAbout work out a new
 * centre and end in clamp, which restores the limits on zoom and position. The const queries use
 * the fields as they stand, so a camera whose fields were set directly needs a clamp call first.
 */
#include "VelkCore/Features/Places/MapCamera.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velk {

namespace Mercator {

double x(double longitude) { return (longitude + 180.0) / 360.0; }
double y(double latitude) {
    const double radians = latitude * std::numbers::pi / 180.0;
    // The equator gives 0.5, and ±85.0511 degrees come out at about 0 in the north and 1 in the
    // south. Latitudes nearer the poles fall outside that range.
    return (1.0 - std::asinh(std::tan(radians)) / std::numbers::pi) / 2.0;
}
double longitude(double x) { return x * 360.0 - 180.0; }
double latitude(double y) {
    return std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y))) * 180.0 / std::numbers::pi;
}

}  // namespace Mercator

namespace {

constexpr double mapTilePixels = TilePicture::side;

}  // namespace

// At zoom 2 this is 256 × 4 = 1024 pixels; a fractional zoom gives the sizes in between.
double MapCamera::worldSide() const { return mapTilePixels * std::exp2(zoom); }

MapCamera MapCamera::showing(double latitude, double longitude, double latitudeSpan, double longitudeSpan,
                             ViewSize view) {
    const double north = std::min(latitude + std::fabs(latitudeSpan) / 2.0, maxShownLatitude);
    const double south = std::max(latitude - std::fabs(latitudeSpan) / 2.0, -maxShownLatitude);
    const double top = Mercator::y(north);
    const double bottom = Mercator::y(south);
    // The tiny floor keeps a region without any span from dividing by zero below. The zoom then
    // comes out far too large and clamp cuts it to maxZoom.
    const double height = std::max(bottom - top, 1e-12);
    const double width = std::max(std::min(std::fabs(longitudeSpan), 360.0) / 360.0, 1e-12);
    // The smaller scale wins so that both spans fit. A span of 90 degrees of longitude in 1024
    // pixels gives 1024 / 0.25 = 4096, which is zoom 4 unless the height needs less.
    const double side = std::min(view.width / width, view.height / height);
    // The centre is halfway in Mercator fractions, not in degrees, so the north and south edges
    // lie equally far from the middle of the view.
    MapCamera camera{Mercator::latitude((top + bottom) / 2.0), longitude, std::log2(side / mapTilePixels)};
    camera.clamp(view);
    return camera;
}

std::optional<GeoPoint> MapCamera::coordinate(ViewPoint at, ViewSize view) const {
    const double side = worldSide();
    const double fx = Mercator::x(longitude) + (at.x - view.width / 2.0) / side;
    const double fy = Mercator::y(latitude) + (at.y - view.height / 2.0) / side;
    // The negated test also turns away a NaN, which a plain test for being outside the range would
    // let through.
    if (!(fy >= 0.0 && fy <= 1.0)) return std::nullopt;
    return GeoPoint::wrapping(Mercator::latitude(fy), Mercator::longitude(fx));
}

ViewPoint MapCamera::viewPoint(const GeoPoint& place, ViewSize view) const {
    const double side = worldSide();
    double dx = Mercator::x(place.longitude()) - Mercator::x(longitude);
    // With the centre at -179 and the place at 179, dx is 358 / 360, about 0.994. Taking away the
    // rounded 1 leaves about -0.006, so the place is drawn just left of the centre and not a world
    // away.
    dx -= std::round(dx);  // the nearest copy of the world
    const double dy = Mercator::y(place.latitude()) - Mercator::y(latitude);
    return {view.width / 2.0 + dx * side, view.height / 2.0 + dy * side};
}

std::pair<double, double> MapCamera::shownLatitudes(ViewSize view) const {
    const double side = worldSide();
    const double centre = Mercator::y(latitude);
    const double top = std::max(centre - view.height / 2.0 / side, Mercator::y(maxShownLatitude));
    const double bottom = std::min(centre + view.height / 2.0 / side, Mercator::y(-maxShownLatitude));
    return {Mercator::latitude(top), Mercator::latitude(bottom)};
}

void MapCamera::pan(double dx, double dy, ViewSize view) {
    const double side = worldSide();
    // The centre moves against the pointer: dragging the map to the right brings places further
    // west to the middle.
    longitude = Mercator::longitude(Mercator::x(longitude) - dx / side);
    latitude = Mercator::latitude(Mercator::y(latitude) - dy / side);
    clamp(view);
}

void MapCamera::zoomAbout(double steps, ViewPoint at, ViewSize view) {
    const double oldSide = worldSide();
    // The fractions under the pointer are taken at the old scale, before zoom changes. The centre
    // is then solved from them at the new scale, so the order of these steps matters. Near the
    // latitude limits the final clamp may still shift the place under the pointer.
    const double fx = Mercator::x(longitude) + (at.x - view.width / 2.0) / oldSide;
    const double fy = Mercator::y(latitude) + (at.y - view.height / 2.0) / oldSide;
    zoom = std::clamp(zoom + steps, minZoom, maxZoom);
    const double side = worldSide();
    longitude = Mercator::longitude(fx - (at.x - view.width / 2.0) / side);
    latitude = Mercator::latitude(fy - (at.y - view.height / 2.0) / side);
    clamp(view);
}

void MapCamera::clamp(ViewSize view) {
    // std::clamp would pass a NaN through, and a view without size makes showing compute an
    // infinite zoom, so both are replaced first.
    if (!std::isfinite(zoom)) zoom = minZoom;
    zoom = std::clamp(zoom, minZoom, maxZoom);
    double fx = Mercator::x(longitude);
    // Taking away the floor leaves a fraction from 0 up to but not including 1: longitude 190
    // becomes -170, and 180 becomes -180.
    fx -= std::floor(fx);
    longitude = Mercator::longitude(fx);
    const double side = worldSide();
    const double top = Mercator::y(maxShownLatitude);
    const double bottom = Mercator::y(-maxShownLatitude);
    const double half = view.height / 2.0 / side;
    double fy = std::isfinite(latitude) ? Mercator::y(std::clamp(latitude, -90.0, 90.0)) : 0.5;
    // When the world is no taller than the view, the lower bound in the other branch would pass
    // the upper one, which std::clamp does not allow.
    if ((bottom - top) <= 2.0 * half) {
        fy = 0.5;
    } else {
        fy = std::clamp(fy, top + half, bottom - half);
    }
    latitude = Mercator::latitude(fy);
}

std::vector<MapCamera::PlacedTile> MapCamera::visibleTiles(ViewSize view) const {
    // Tiles exist for whole zooms only and are stretched to fit. Zoom 3.4 uses level 3 with tiles
    // about 338 pixels wide, and zoom 3.5 uses level 4 at about 181.
    const int z = static_cast<int>(std::clamp(std::round(zoom), minZoom, maxZoom));
    const std::int64_t count = std::int64_t{1} << z;
    const double side = worldSide() / static_cast<double>(count);
    const double left = Mercator::x(longitude) * worldSide() - view.width / 2.0;
    const double top = Mercator::y(latitude) * worldSide() - view.height / 2.0;
    const auto firstColumn = static_cast<std::int64_t>(std::floor(left / side));
    const auto lastColumn = static_cast<std::int64_t>(std::floor((left + view.width) / side));
    // Rows are cut to the grid because the world does not repeat vertically; columns may run below
    // 0 or past the last one.
    const auto firstRow = std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(top / side)));
    const auto lastRow = std::min<std::int64_t>(count - 1, static_cast<std::int64_t>(std::floor((top + view.height) / side)));
    std::vector<PlacedTile> tiles;
    for (std::int64_t row = firstRow; row <= lastRow; ++row) {
        for (std::int64_t column = firstColumn; column <= lastColumn; ++column) {
            // The remainder of a negative number is negative in C++, hence the added count: with 4
            // columns, column -1 gives (-1 + 4) % 4 = 3. The position below uses the unwrapped
            // column, so repeated copies of the world sit side by side.
            const std::int64_t wrapped = ((column % count) + count) % count;
            tiles.push_back({{z, static_cast<int>(wrapped), static_cast<int>(row)},
                             static_cast<double>(column) * side - left,
                             static_cast<double>(row) * side - top,
                             side});
        }
    }
    return tiles;
}

}  // namespace velk
