#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Records/Places.hpp"

namespace velk {

// The decisions of the places panel, the place editor and the picker, as
// plain values the widgets read.
namespace PlacesPanelValues {

// A map region: its centre and spans in degrees.
struct Region {
    double latitude = 0, longitude = 0, latitudeSpan = 0, longitudeSpan = 0;
    bool operator==(const Region&) const = default;
};

// The region that shows every pin (spans 1.4 times the spread, at least
// 0.05 degrees, at most 170 high and 350 wide); none without pins. The
// spread is taken straight across longitudes, never across the antimeridian.
std::optional<Region> fit(const std::vector<PlaceCluster>& pins);
// The editor's view of one place: 4 x 4 degrees around it.
Region around(const GeoPoint& place);

// 16 points for one recording, growing with the count's logarithm to 34.
double pinDiameter(std::size_t count);
// The number drawn on a pin; none for a pin of one recording.
std::optional<std::string> pinLabel(std::size_t count);
// "1 recording", "7 recordings": a pin's tooltip.
std::string recordingsPhrase(std::int64_t count);
// "12 recordings in 3 places".
std::string summary(const std::vector<PlaceCluster>& pins);

inline constexpr const char* emptyTitle = "No recordings with a place yet";
inline constexpr const char* emptyMessage =
    "Reads GPS from recordings, or set Recorded at in a field recording's inspector.";

// When the panel fits the map to its pins: when it first shows, whenever a
// recording's place changes, and when the number of pins changes while no
// place filter narrows them (so choosing a pin does not move the map).
class RefitWatch {
public:
    bool shouldFit(std::int64_t placesRevision, std::size_t pinCount, bool filterSet);

private:
    bool seen_ = false;
    std::int64_t revision_ = 0;
    std::size_t pinCount_ = 0;
};

}  // namespace PlacesPanelValues

// The picker's line and buttons for the place chosen so far.
namespace PlacePicker {

struct Values {
    std::string label;        // the chosen place's text, or how to choose one
    bool canUse = false;      // "Use This Place": a place other than the first one
    bool showsClear = false;  // "Clear Place": only when there was a place

    bool operator==(const Values&) const = default;
};

Values values(const std::optional<GeoPoint>& initial, const std::optional<GeoPoint>& chosen);

}  // namespace PlacePicker

// The place editor's note under its search row.
namespace PlaceEditorNote {
// Shown when no search address is set: the map is the only way to place.
inline constexpr const char* searchOff = "Place search is off: no search address is set. Click the map instead.";
}  // namespace PlaceEditorNote

}  // namespace velk
