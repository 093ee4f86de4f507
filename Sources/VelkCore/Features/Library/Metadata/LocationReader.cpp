/*
 * Finds where a recording was made from the text stored in its file. read sends WAV names through
 * their metadata chunks and a short list of media extensions through mediaMetadataEntries; other
 * files give nothing. Chunks and entries are tried in the order given, and the first that yields a
 * place ends the search. Markup goes through point, which prefers separate latitude and longitude
 * values and falls back to one value holding both.
 */
#include "VelkCore/Features/Library/Metadata/LocationReader.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Library/Metadata/FileMetadataReader.hpp"
#include "VelkCore/Features/Library/Metadata/MarkupMatcher.hpp"
#include "VelkCore/Support/Audio/ByteText.hpp"

namespace velk::LocationReader {

namespace {

// Longest markup value looked at, in code points.
constexpr std::size_t maxMarkupValue = 200;

constexpr std::uint32_t tagList = WavChunks::fourCC("LIST");
constexpr std::array<std::uint32_t, 4> markupTags{WavChunks::fourCC("_PMX"), WavChunks::fourCC("_pmx"),
                                                  WavChunks::fourCC("XMP "), WavChunks::fourCC("iXML")};

// contained may appear anywhere in a name, while a short name must equal a whole piece of it:
// "lat" as a mere substring would also match "translation".
struct NameRow {
    std::string_view contained;
    std::array<std::string_view, 3> shortNames;  // empty entries unused
};
constexpr NameRow latitudeNames{"latitude", {"lat"}};
constexpr NameRow latitudeRefNames{"latituderef", {"latref"}};
constexpr NameRow longitudeNames{"longitude", {"lon", "long", "lng"}};
constexpr NameRow longitudeRefNames{"longituderef", {"lonref", "longref"}};
constexpr std::array<std::string_view, 5> combinedNames{"gps", "location", "coordinates", "position", "geo"};

std::string lowered(std::string_view text) {
    std::string out(text);
    // Changes ASCII letters only, so the bytes of other UTF-8 characters pass through untouched.
    for (char& c : out) c = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    return out;
}

std::string uppered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    return out;
}

// "GPS_Lat" splits into "gps" and "lat" and matches latitudeNames through the second piece;
// "GPSLatitude" matches at once because it contains "latitude".
bool isName(std::string_view name, const NameRow& row) {
    const std::string lower = lowered(name);
    if (lower.find(row.contained) != std::string::npos) return true;
    std::size_t at = 0;
    // After a trailing separator, at equals the size; the empty piece there is skipped, and the
    // next step to size + 1 ends the loop.
    while (at <= lower.size()) {
        std::size_t end = lower.find_first_of("_:-. ", at);
        if (end == std::string::npos) end = lower.size();
        const std::string_view piece = std::string_view(lower).substr(at, end - at);
        if (!piece.empty()) {
            for (const auto shortName : row.shortNames) {
                if (!shortName.empty() && piece == shortName) return true;
            }
        }
        at = end + 1;
    }
    return false;
}

bool endsWith(std::string_view text, std::string_view tail) {
    // The size check comes first because the subtraction would wrap for a text shorter than the
    // tail.
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Element matches first, then attribute matches, each in text order.
std::vector<MarkupMatcher::Match> markupValues(std::string_view text) {
    auto values = MarkupMatcher::elements(text, maxMarkupValue);
    const auto attributes = MarkupMatcher::attributes(text, maxMarkupValue);
    values.insert(values.end(), attributes.begin(), attributes.end());
    return values;
}

// The first value of a coordinate row that reads as a number, signed by the
// first reference of the list unless it carries its own hemisphere letter.
std::optional<double> coordinate(const std::vector<MarkupMatcher::Match>& values, const NameRow& names,
                                 const NameRow& refNames) {
    for (const auto& value : values) {
        // "GPSLatitudeRef" contains "latitude" too, so names ending in "ref" are kept out of the
        // coordinates.
        if (!isName(value.name, names) || endsWith(lowered(value.name), "ref")) continue;
        const auto number = GeoParse::degrees(value.value);
        // A matching name whose value is not a number does not end the search; a later one may
        // still serve.
        if (!number) continue;
        // With a hemisphere letter in the value itself, the number is returned as
        // GeoParse::degrees gave it and no reference is consulted.
        if (uppered(value.value).find_first_of("NSEW") != std::string::npos) return number;
        for (const auto& ref : values) {
            if (!isName(ref.name, refNames)) continue;
            const std::string letter = uppered(ref.value);
            // Minus the absolute value, so the sign is never flipped twice: 33.9 and -33.9 with
            // the reference "S" both give -33.9.
            if (!letter.empty() && (letter[0] == 'S' || letter[0] == 'W')) return -std::fabs(*number);
            // Only the first reference counts, even if it is empty or names north or east; the
            // number then keeps its own sign.
            break;
        }
        return number;
    }
    return std::nullopt;
}

std::string_view asText(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

std::optional<GeoPoint> point(std::string_view markup) {
    const auto values = markupValues(markup);
    if (values.empty()) return std::nullopt;
    const auto latitude = coordinate(values, latitudeNames, latitudeRefNames);
    const auto longitude = coordinate(values, longitudeNames, longitudeRefNames);
    // Half a position is no use, so both must be found. If GeoPoint::make turns the pair down, the
    // combined values below still get their chance.
    if (latitude && longitude) {
        if (auto place = GeoPoint::make(*latitude, *longitude)) return place;
    }
    for (const auto& value : values) {
        const std::string lower = lowered(value.name);
        for (const auto name : combinedNames) {
            if (lower.find(name) == std::string::npos) continue;
            if (auto place = GeoParse::pair(value.value)) return place;
            // One matching name is enough: "GPSPosition" contains both "gps" and "position", and
            // parsing the same value again would give the same answer.
            break;
        }
    }
    return std::nullopt;
}

std::optional<GeoPoint> readWav(std::span<const std::uint8_t> bytes, const std::vector<WavChunk>& chunks) {
    for (const auto& chunk : chunks) {
        const auto payload = WavChunks::payload(bytes, chunk);
        // The payload's own size is checked as well as the chunk's stated size, because subspan
        // beyond the end is undefined and this function does no bounds check of its own
        // beforehand.
        if (chunk.tag == tagList && chunk.size >= 4 && payload.size() >= 4 && asText(payload.subspan(0, 4)) == "INFO") {
            for (const auto& entry : WavChunks::infoEntries(bytes, chunk)) {
                // In RIFF INFO lists these are the comment, the subject and the archival location.
                // Text in them that is not ISO 6709 is passed over.
                if (entry.id != "ICMT" && entry.id != "ISBJ" && entry.id != "IARL") continue;
                if (auto place = GeoParse::iso6709(entry.text)) return place;
            }
        } else if (std::find(markupTags.begin(), markupTags.end(), chunk.tag) != markupTags.end()) {
            // Skips only this chunk; later ones are still tried.
            if (!ByteText::utf8(payload)) continue;  // invalid text counts as none
            if (auto place = point(asText(payload))) return place;
        }
    }
    return std::nullopt;
}

std::optional<GeoPoint> readWav(const std::filesystem::path& url) {
    const auto chunks = WavChunks::readMetadataOnly(url);
    if (!chunks) return std::nullopt;
    return readWav(chunks->data, chunks->chunks);
}

std::optional<GeoPoint> read(const std::filesystem::path& url) {
    const std::string ext = FileMetadataReader::lowerExtension(url.native());
    if (FileMetadataReader::isWavExtension(ext)) return readWav(url);
    // Anything outside this list returns before the file is opened here.
    if (ext != "m4a" && ext != "mp4" && ext != "m4v" && ext != "mov" && ext != "caf" && ext != "aac") return std::nullopt;
    const auto entries = mediaMetadataEntries(url);
    if (!entries) return std::nullopt;
    for (const auto& entry : *entries) {
        // The container's key stands for both the identifier and the key.
        const std::string key = lowered(entry.key);
        const bool candidate = key.find("iso6709") != std::string::npos || key.find("location") != std::string::npos ||
                               key.find("xyz") != std::string::npos;
        if (!candidate) continue;
        // A candidate key whose value does not parse as a pair is passed over, and the loop goes
        // on to the next entry.
        if (auto place = GeoParse::pair(entry.value)) return place;
    }
    return std::nullopt;
}

}  // namespace velk::LocationReader
