/*
 * Works out the map region, pin sizes, labels and button states for places as plain values. All of
 * it depends on the arguments alone except RefitWatch, which compares each call with the one
 * before and so should be asked just once per update.
 */
#include "VelkStudio/Composition/Places/PlacesPanelValues.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Support/Text/Plural.hpp"

namespace velk {

namespace PlacesPanelValues {

std::optional<Region> fit(const std::vector<PlaceCluster>& pins) {
    if (pins.empty()) return std::nullopt;
    // The limits start inverted, so the first pin replaces all four.
    double south = 90, north = -90, west = 180, east = -180;
    for (const PlaceCluster& pin : pins) {
        south = std::min(south, pin.center.latitude());
        north = std::max(north, pin.center.latitude());
        west = std::min(west, pin.center.longitude());
        east = std::max(east, pin.center.longitude());
    }
    // Latitudes 50 and 52 give a centre of 51 and a span of 2.8. A single pin has no spread and
    // gets the 0.05 minimum.
    return Region{(south + north) / 2, (west + east) / 2, std::clamp((north - south) * 1.4, 0.05, 170.0),
                  std::clamp((east - west) * 1.4, 0.05, 350.0)};
}

Region around(const GeoPoint& place) { return {place.latitude(), place.longitude(), 4, 4}; }

double pinDiameter(std::size_t count) {
    // Zero counts as one, since its logarithm would be minus infinity. Eight recordings give 25
    // points, and 64 reach the limit of 34.
    const double n = static_cast<double>(std::max<std::size_t>(count, 1));
    return std::min(3 * std::log2(n) + 16, 34.0);
}

std::optional<std::string> pinLabel(std::size_t count) {
    if (count < 2) return std::nullopt;
    return std::to_string(count);
}

std::string recordingsPhrase(std::int64_t count) { return Plural::count(count, "%lld recording", "%lld recordings"); }

std::string summary(const std::vector<PlaceCluster>& pins) {
    std::int64_t recordings = 0;
    for (const PlaceCluster& pin : pins) recordings += static_cast<std::int64_t>(pin.count());
    return recordingsPhrase(recordings) + " in " +
           Plural::count(static_cast<std::int64_t>(pins.size()), "%lld place", "%lld places");
}

bool RefitWatch::shouldFit(std::int64_t placesRevision, std::size_t pinCount, bool filterSet) {
    const bool first = !seen_;
    const bool moved = seen_ && placesRevision != revision_;
    const bool recounted = seen_ && pinCount != pinCount_ && !filterSet;
    // Stored even when the answer is no, so a count that changed under a filter is not reported
    // later if it stays the same.
    seen_ = true;
    revision_ = placesRevision;
    pinCount_ = pinCount;
    return first || moved || recounted;
}

}  // namespace PlacesPanelValues

namespace PlacePicker {

Values values(const std::optional<GeoPoint>& initial, const std::optional<GeoPoint>& chosen) {
    Values out;
    out.label = chosen ? chosen->text() : "Click the map to drop a pin.";
    // With no initial place, any chosen one differs from it and can be used.
    out.canUse = chosen && chosen != initial;
    out.showsClear = initial.has_value();
    return out;
}

}  // namespace PlacePicker

}  // namespace velk
