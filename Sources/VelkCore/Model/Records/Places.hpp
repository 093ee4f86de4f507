#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Records/RecordHash.hpp"

namespace velk {

// A checked recording place in degrees, north and east positive.
class GeoPoint {
public:
    // The web map a place opens in when no map application takes its geo: link.
    static constexpr std::string_view webMapAddress = "https://www.openstreetmap.org/";

    // No point unless |latitude| <= 90 and |longitude| <= 180 (NaN fails).
    static std::optional<GeoPoint> make(double latitude, double longitude);
    // A point picked on a map whose longitude ran past the antimeridian,
    // brought back into -180...180; nothing when |latitude| > 90 or the
    // longitude is not finite.
    static std::optional<GeoPoint> wrapping(double latitude, double longitude);

    double latitude() const { return latitude_; }
    double longitude() const { return longitude_; }

    // "%.4f, %.4f", latitude first.
    std::string text() const;
    // "geo:LAT,LON" (six decimals): the link a desktop hands to its map
    // application (RFC 5870, the freedesktop x-scheme-handler/geo).
    std::string geoURI() const;
    // OpenStreetMap's web map with a marker at this point.
    std::string webMapURL() const;

    bool operator==(const GeoPoint&) const = default;
    std::size_t hashValue() const;

private:
    GeoPoint(double latitude, double longitude) : latitude_(latitude), longitude_(longitude) {}
    double latitude_;
    double longitude_;
};

// One map pin standing for the placed samples near it.
struct PlaceCluster {
    std::string id;  // "p" and the smallest sample id
    GeoPoint center;
    std::vector<std::int64_t> ids;  // ascending

    std::size_t count() const { return ids.size(); }
    bool operator==(const PlaceCluster&) const = default;
};

// Readers of places in the texts that audio files and users supply. Every
// function gives nothing on any failure. The matching is hand-written and
// linear: the texts come from files.
namespace GeoParse {

// One coordinate: decimal degrees, or degrees with minutes and seconds, with
// an optional hemisphere letter.
std::optional<double> degrees(std::string_view text);
// An ISO 6709 decimal pair such as "+40.7128-074.0060/".
std::optional<GeoPoint> iso6709(std::string_view text);
// ISO 6709, or two coordinates separated by ";", "/" or ", ".
std::optional<GeoPoint> pair(std::string_view text);

}  // namespace GeoParse

struct PlacedSample {
    std::int64_t id;
    GeoPoint point;
};

namespace PlaceGrouping {

// The first merge radius, in degrees.
inline constexpr double baseCell = 0.01;

// Groups placed samples into at most `maxPins` pins where the radius allows,
// largest first.
std::vector<PlaceCluster> group(const std::vector<PlacedSample>& points, int maxPins);

}  // namespace PlaceGrouping

}  // namespace velk

VELK_STD_HASH(velk::GeoPoint);
