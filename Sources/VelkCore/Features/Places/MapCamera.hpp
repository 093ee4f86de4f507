#pragma once

#include <optional>
#include <vector>

#include "VelkCore/Features/Places/MapTileSource.hpp"
#include "VelkCore/Model/Records/Places.hpp"

namespace velk {

// A point in a view, in pixels from its top left corner.
struct ViewPoint {
    double x = 0;
    double y = 0;
    bool operator==(const ViewPoint&) const = default;
};

struct ViewSize {
    double width = 0;
    double height = 0;
};

// Where a map looks: a centre and a fractional zoom in Web Mercator, where
// the world is 256 × 2^zoom pixels square. Shown latitudes stop at
// ±maxShownLatitude; stored places never do.
struct MapCamera {
    static constexpr double maxShownLatitude = 85.0511;
    static constexpr double minZoom = 0;
    static constexpr double maxZoom = 19;

    double latitude = 0;
    double longitude = 0;
    double zoom = 2;

    // The world's side in view pixels.
    double worldSide() const;
    // The largest zoom that shows the region (centre, spans in degrees), its
    // latitudes cut at ±maxShownLatitude, kept inside the shown latitudes.
    static MapCamera showing(double latitude, double longitude, double latitudeSpan, double longitudeSpan,
                             ViewSize view);

    // The place under a view point, wrapped into -180...180; nothing above
    // or below the drawn world.
    std::optional<GeoPoint> coordinate(ViewPoint at, ViewSize view) const;
    // Where a place is drawn in the view (the copy of the world nearest the centre).
    ViewPoint viewPoint(const GeoPoint& place, ViewSize view) const;
    // The latitudes the view shows at its top and bottom edges, within the shown ones.
    std::pair<double, double> shownLatitudes(ViewSize view) const;

    // Moves the map with the pointer by (dx, dy) pixels.
    void pan(double dx, double dy, ViewSize view);
    // Zooms by `steps` (one doubles the scale), keeping the place under `at` where it is.
    void zoomAbout(double steps, ViewPoint at, ViewSize view);
    // Keeps the zoom in range and the view inside the shown latitudes (centred
    // when the world is shorter than the view); longitudes wrap.
    void clamp(ViewSize view);

    struct PlacedTile {
        TileKey key;
        double left;
        double top;
        double side;
    };
    // The tiles that cover the view at the nearest whole zoom, columns
    // wrapped around the world.
    std::vector<PlacedTile> visibleTiles(ViewSize view) const;

    bool operator==(const MapCamera&) const = default;
};

// Web Mercator in fractions of the world: x from the antimeridian east, y
// from the top down.
namespace Mercator {

double x(double longitude);
double y(double latitude);
double longitude(double x);
double latitude(double y);

}  // namespace Mercator

}  // namespace velk
