/*
 * Checks and formats coordinates, reads them from free text, and gathers placed samples into map
 * pins. Text runs through small matchers that return a match length, with 0 for no match;
 * degrees() and iso6709() build on them, pair() combines both, and GeoPoint::make() has the last
 * word on ranges. Grouping sorts the samples by id, merges them greedily on a grid of cells, and
 * starts over with a larger radius while there are too many pins. Nothing is kept between calls.
 */
#include "VelkCore/Model/Records/Places.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <utility>

#include "VelkCore/Model/Records/RecordHash.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

// MARK: GeoPoint

std::optional<GeoPoint> GeoPoint::make(double latitude, double longitude) {
    // Written as a negated "within range" because comparisons with NaN are false; the reversed
    // test would let NaN through.
    if (!(std::fabs(latitude) <= 90.0 && std::fabs(longitude) <= 180.0)) return std::nullopt;
    return GeoPoint(latitude, longitude);
}

std::optional<GeoPoint> GeoPoint::wrapping(double latitude, double longitude) {
    if (std::fabs(longitude) <= 180.0) return make(latitude, longitude);
    // Shifts to a 0 to 360 scale and back: 190 becomes 370, then 10, then -170. fmod() keeps the
    // sign of its input, so -190 gives -10, which needs the extra turn to reach 350 and end as
    // 170. An infinite longitude turns into NaN here and is refused by make().
    double wrapped = std::fmod(longitude + 180.0, 360.0);
    if (wrapped < 0.0) wrapped += 360.0;
    if (!(std::fabs(latitude) <= 90.0)) return std::nullopt;
    return make(latitude, wrapped - 180.0);
}

std::string GeoPoint::text() const {
    return NumberText::fixed(latitude_, 4) + ", " + NumberText::fixed(longitude_, 4);
}

std::string GeoPoint::geoURI() const {
    return "geo:" + NumberText::fixed(latitude_, 6) + "," + NumberText::fixed(longitude_, 6);
}

std::string GeoPoint::webMapURL() const {
    // The same rounded texts serve the marker and the map centre, so the two agree exactly.
    const std::string lat = NumberText::fixed(latitude_, 6);
    const std::string lon = NumberText::fixed(longitude_, 6);
    return std::string(webMapAddress) + "?mlat=" + lat + "&mlon=" + lon + "#map=15/" + lat + "/" + lon;
}

std::size_t GeoPoint::hashValue() const { return hashFields(latitude_, longitude_); }

// MARK: GeoParse

namespace GeoParse {
namespace {

bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

// Only the fixed ASCII letters matter to these readers.
std::string asciiUpper(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return out;
}

// Counts the digits in a row from `i`; 0 when `i` is at or past the end.
std::size_t digitsFrom(std::string_view text, std::size_t i) {
    std::size_t end = i;
    while (end < text.size() && isDigit(text[end])) ++end;
    return end - i;
}

// Length of a match of [-+]?\d+(?:\.\d+)? starting exactly at `i`, or 0.
std::size_t numberAt(std::string_view text, std::size_t i) {
    std::size_t p = i;
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) ++p;
    const std::size_t whole = digitsFrom(text, p);
    if (whole == 0) return 0;
    p += whole;
    // A point counts only with a digit after it: "12.5" matches 4 characters, "12." just 2, which
    // leaves the point to the caller.
    if (p + 1 < text.size() && text[p] == '.') {
        const std::size_t fraction = digitsFrom(text, p + 1);
        if (fraction > 0) p += 1 + fraction;
    }
    return p - i;
}

std::optional<double> readDouble(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    return NumberText::parseDouble(text);
}

// Length of a match of [+-]\d{1,maxDigits}(?:\.\d+)? at `i`, or 0. The digit
// run is greedy and anything but a sign or a point after it ends the match,
// which is all a backtracking engine would find as well.
std::size_t signedGroupAt(std::string_view text, std::size_t i, std::size_t maxDigits) {
    if (i >= text.size() || (text[i] != '+' && text[i] != '-')) return 0;
    // Caps the digits instead of failing on a longer run. In "+4042-07400" the latitude match is
    // "+40"; the next character is "4" and not a sign, so iso6709() refuses the text rather than
    // misread it.
    const std::size_t whole = std::min(digitsFrom(text, i + 1), maxDigits);
    if (whole == 0) return 0;
    std::size_t p = i + 1 + whole;
    if (p + 1 < text.size() && text[p] == '.') {
        const std::size_t fraction = digitsFrom(text, p + 1);
        if (fraction > 0) p += 1 + fraction;
    }
    return p - i;
}

void eraseAll(std::string& text, std::string_view what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.erase(at, what.size());
}

// The pieces are views into `text`, which must outlive them. With empty pieces dropped,
// "40.7;-74.0/" still gives two.
std::vector<std::string_view> splitDroppingEmpty(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || separators.find(text[i]) != std::string_view::npos) {
            if (i > start) pieces.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    return pieces;
}

// Empty pieces count here, so "1, , 2" has three pieces and fails the check for two in pair().
std::vector<std::string_view> splitKeepingEmpty(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

}  // namespace

// Splits the text into numbers and leftovers, then accepts it if the leftovers consist of known
// marks alone. "40 42 46 N" gives 40 + 42/60 + 46/3600, about 40.7128. The result is not limited
// to 90 or 180; that is left to GeoPoint::make().
std::optional<double> degrees(std::string_view input) {
    const std::string_view text = UnicodeText::trimmingWhitespacesAndNewlines(input);
    if (text.empty()) return std::nullopt;

    const std::string upper = asciiUpper(text);
    char hemisphere = 0;
    int letters = 0;
    for (char ch : upper) {
        if (ch == 'N' || ch == 'S' || ch == 'E' || ch == 'W') {
            hemisphere = ch;
            ++letters;
        }
    }
    // One coordinate has at most one hemisphere letter, so "40N 74W" is refused here and has to be
    // split first.
    if (letters > 1) return std::nullopt;

    std::vector<double> numbers;
    std::string rest;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = numberAt(text, i);
        if (length == 0) {
            // Multi-byte marks such as the degree sign arrive byte by byte and are whole again in
            // `rest` before the erasing below.
            rest += text[i];
            ++i;
            continue;
        }
        const auto value = readDouble(text.substr(i, length));
        if (!value) return std::nullopt;
        numbers.push_back(*value);
        i += length;
    }
    if (numbers.empty() || numbers.size() > 3) return std::nullopt;

    rest = asciiUpper(rest);
    for (std::string_view allowed : {" ", ",", "\u00B0", "'", "\"", "\u2032", "\u2033", "N", "S", "E", "W", ":", ";"})
        eraseAll(rest, allowed);
    if (!rest.empty()) return std::nullopt;

    // Minutes and seconds are added to the magnitude and the sign comes last; adding them to -33
    // directly would move the value towards zero.
    double value = std::fabs(numbers[0]);
    if (numbers.size() >= 2) {
        if (!(numbers[1] >= 0.0 && numbers[1] < 60.0)) return std::nullopt;
        value += numbers[1] / 60.0;
    }
    if (numbers.size() >= 3) {
        if (!(numbers[2] >= 0.0 && numbers[2] < 60.0)) return std::nullopt;
        value += numbers[2] / 3600.0;
    }
    // The text is checked for a minus as well, since "-0 30" reads as -0.0, which is not below
    // zero, yet must give -0.5. The conditions are joined by "or", so "-33 S" is negated once and
    // stays -33.
    if (numbers[0] < 0.0 || text.front() == '-' || hemisphere == 'S' || hemisphere == 'W') value = -value;
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::optional<GeoPoint> iso6709(std::string_view input) {
    const std::string_view text = UnicodeText::trimmingWhitespaces(input);
    // For "+40.7128-074.0060/" the matches are 8 and 9 characters long. Whatever follows the
    // longitude is not looked at.
    const std::size_t latitudeLength = signedGroupAt(text, 0, 2);
    if (latitudeLength == 0) return std::nullopt;
    const std::size_t longitudeLength = signedGroupAt(text, latitudeLength, 3);
    if (longitudeLength == 0) return std::nullopt;
    const auto latitude = readDouble(text.substr(0, latitudeLength));
    const auto longitude = readDouble(text.substr(latitudeLength, longitudeLength));
    if (!latitude || !longitude) return std::nullopt;
    return GeoPoint::make(*latitude, *longitude);
}

std::optional<GeoPoint> pair(std::string_view text) {
    // The signed form goes first because its trailing "/" is also a separator in the split below.
    if (auto point = iso6709(text)) return point;
    auto pieces = splitDroppingEmpty(text, ";/");
    if (pieces.size() != 2) pieces = splitKeepingEmpty(text, ", ");
    if (pieces.size() != 2) return std::nullopt;
    const auto latitude = degrees(pieces[0]);
    const auto longitude = degrees(pieces[1]);
    if (!latitude || !longitude) return std::nullopt;
    return GeoPoint::make(*latitude, *longitude);
}

}  // namespace GeoParse

// MARK: PlaceGrouping

namespace PlaceGrouping {
namespace {

// A pin in the making: the running mean position of its members, of which there is at least one.
struct Building {
    double lat;
    double lon;
    std::vector<PlacedSample> members;
};

using Cell = std::pair<std::int64_t, std::int64_t>;  // row, column

// floor() rather than a plain cast, which would round towards zero and put both sides of the
// equator into row 0.
Cell cellOf(const GeoPoint& point, double radius) {
    return {static_cast<std::int64_t>(std::floor(point.latitude() / radius)),
            static_cast<std::int64_t>(std::floor(point.longitude() / radius))};
}

// One greedy pass: each sample joins the first building found within the radius, not the nearest,
// or starts its own.
std::vector<Building> merge(const std::vector<PlacedSample>& input, double radius) {
    std::vector<PlacedSample> points = input;
    // The running means depend on the order of arrival; sorting by id makes the result independent
    // of the input order as long as ids are unique.
    std::stable_sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.id < b.id; });

    std::vector<Building> buildings;
    std::map<Cell, std::vector<std::size_t>> registered;
    const double radiusSquared = radius * radius;
    for (const PlacedSample& sample : points) {
        const double latitude = sample.point.latitude();
        const double longitude = sample.point.longitude();
        const Cell cell = cellOf(sample.point, radius);
        // A degree of longitude shrinks with the cosine of the latitude: at 60 degrees a
        // difference of 0.008 counts as 0.004. The floor of 0.05 keeps the factor from vanishing
        // near the poles.
        const double k = std::max(std::cos(latitude * std::numbers::pi / 180.0), 0.05);

        // Points into `buildings`, so it must not be used after a push_back, which may move the
        // elements; the branch that uses it adds none.
        Building* taker = nullptr;
        for (std::int64_t row = cell.first - 1; row <= cell.first + 1 && !taker; ++row) {
            for (std::int64_t column = cell.second - 1; column <= cell.second + 1 && !taker; ++column) {
                const auto found = registered.find({row, column});
                if (found == registered.end()) continue;
                for (std::size_t index : found->second) {
                    Building& building = buildings[index];
                    const double dLat = building.lat - latitude;
                    const double dLon = k * (building.lon - longitude);
                    if (dLat * dLat + dLon * dLon <= radiusSquared) {
                        taker = &building;
                        break;
                    }
                }
            }
        }
        if (taker) {
            // Weights the old mean by its member count: three members at 10.0 and a new one at
            // 10.004 give 10.001.
            const auto n = static_cast<double>(taker->members.size());
            taker->lat = (latitude + taker->lat * n) / (n + 1.0);
            taker->lon = (longitude + taker->lon * n) / (n + 1.0);
            taker->members.push_back(sample);
        } else {
            // A building stays registered in the cell of its first point.
            registered[cell].push_back(buildings.size());
            buildings.push_back(Building{latitude, longitude, {sample}});
        }
    }
    return buildings;
}

}  // namespace

std::vector<PlaceCluster> group(const std::vector<PlacedSample>& points, int maxPins) {
    if (points.empty()) return {};
    double radius = baseCell;
    std::vector<Building> buildings = merge(points, radius);
    // The radius grows from 0.01 to 0.025, 0.0625 and so on, and each round merges the original
    // points anew. The loop ends once the radius reaches 90 even if there are still too many pins,
    // so `maxPins` is a goal and not a guarantee; zero or less still yields at least one pin.
    while (buildings.size() > static_cast<std::size_t>(std::max(maxPins, 0)) && radius < 90.0) {
        radius *= 2.5;
        buildings = merge(points, radius);
    }

    std::vector<PlaceCluster> clusters;
    clusters.reserve(buildings.size());
    for (const Building& building : buildings) {
        std::vector<std::int64_t> ids;
        ids.reserve(building.members.size());
        for (const auto& member : building.members) ids.push_back(member.id);
        // The pin id below takes ids.front(), so the sort must come first and the move of `ids`
        // last.
        std::sort(ids.begin(), ids.end());
        const GeoPoint center = GeoPoint::make(building.lat, building.lon).value_or(building.members.front().point);
        // Appended rather than "p" + text: GCC 12 warns falsely (-Wrestrict) on the latter.
        std::string id = "p";
        id += NumberText::integer(ids.front());
        clusters.push_back(PlaceCluster{std::move(id), center, std::move(ids)});
    }
    std::stable_sort(clusters.begin(), clusters.end(), [](const PlaceCluster& a, const PlaceCluster& b) {
        if (a.count() != b.count()) return a.count() > b.count();
        // Ties compare ids as text, so "p10" comes before "p9"; the order is fixed but not
        // numeric.
        return a.id < b.id;
    });
    return clusters;
}

}  // namespace PlaceGrouping

}  // namespace velk
