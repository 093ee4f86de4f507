/*
 * Reads a sample's own recording place from its row, and reads and writes the library's default
 * place as one text in meta. Both readers pass their numbers through GeoPoint::make, which decides
 * whether they form a place. setDefaultLocation writes the format that defaultLocation parses, so
 * the two must change together.
 */
#include "VelkCore/Storage/Store/Areas/Places/LibraryPlaces.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryDerivations.hpp"
#include "VelkCore/Storage/Store/StoreMeta.hpp"

namespace velk {

namespace {

constexpr std::string_view defaultLocationKey = "bird_default_location";

}  // namespace

std::optional<GeoPoint> LibraryPlaces::location(std::int64_t sampleID) {
    return readOrEmpty("a recording place", [&]() -> std::optional<GeoPoint> {
        const auto places = db_.query("SELECT latitude, longitude FROM samples WHERE id = ?", {sampleID},
                                       [](Row& row) -> std::optional<GeoPoint> {
            const std::optional<double> latitude = row.optDouble(0);
            const std::optional<double> longitude = row.optDouble(1);
            // Half a place is no place: both columns must be set.
            if (!latitude || !longitude) return std::nullopt;
            return GeoPoint::make(*latitude, *longitude);
        });
        // An unknown sample id gives no row and so no place.
        return places.empty() ? std::nullopt : places.front();
    });
}

std::optional<GeoPoint> LibraryPlaces::defaultLocation() {
    const std::optional<std::string> text = meta_.meta(defaultLocationKey);
    if (!text) return std::nullopt;
    // Collects the numbers between the commas. "52.5,13.4" gives two and makes a place; "52.5"
    // gives one and the empty text none, so both mean no default place.
    std::vector<double> numbers;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        if (!piece.empty()) {
            if (const std::optional<double> number = NumberText::parseDouble(piece)) numbers.push_back(*number);
        }
        // The last piece has no comma after it. Without this exit, npos + 1 would wrap to 0,
        // nothing would be removed and the loop would not end.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (numbers.size() != 2) return std::nullopt;
    return GeoPoint::make(numbers[0], numbers[1]);
}

void LibraryPlaces::setDefaultLocation(const std::optional<GeoPoint>& point) {
    std::string text;
    if (point) {
        text = NumberText::shortest(point->latitude());
        text += ",";
        text += NumberText::shortest(point->longitude());
    }
    // The empty text is "no default place". A place that cannot be stored
    // stays what it was: the setting is a convenience, not worth a report.
    try {
        db_.run("INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
                 {defaultLocationKey, std::string_view(text)});
    } catch (const DBError&) {
    }
}

}  // namespace velk
