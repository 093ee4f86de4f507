// The JSON forms of the drum pattern and of a groove.
#include <nlohmann/json.hpp>

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/Model/Records/RecordCoding.hpp"

namespace velk {
namespace {

using Json = nlohmann::ordered_json;
using Case = RecordCodingError::Case;

[[noreturn]] void drumCodingFails(Case which, const std::string& sentence) { throw RecordCodingError(which, sentence); }

Json finiteDrumNumber(double value, const char* key) {
    if (!std::isfinite(value))
        drumCodingFails(Case::notFinite, std::string("The value of \"") + key + "\" is not a finite number.");
    return value;
}

// A 32-bit value written as its shortest text (0.9, not 0.8999999761581421),
// so that it reads back as the same float.
Json finiteDrumFloat(float value, const char* key) {
    if (!std::isfinite(value))
        drumCodingFails(Case::notFinite, std::string("The value of \"") + key + "\" is not a finite number.");
    char text[32];
    const auto written = std::to_chars(text, text + sizeof text, value);
    double wide = value;
    std::from_chars(text, written.ptr, wide);
    return wide;
}

Json parsedDrumObject(std::string_view text, const char* what) {
    Json json = Json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        drumCodingFails(Case::invalidJSON, std::string("The ") + what + " is not a JSON object.");
    return json;
}

const Json* optionalDrumKey(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

const Json& requiredDrumKey(const Json& object, const char* key) {
    const Json* found = optionalDrumKey(object, key);
    if (!found) drumCodingFails(Case::missingField, std::string("\"") + key + "\" is missing.");
    return *found;
}

[[noreturn]] void drumWrongType(const char* key, const char* kind) {
    drumCodingFails(Case::wrongType, std::string("\"") + key + "\" is not " + kind + ".");
}

bool drumBool(const Json& value, const char* key) {
    if (!value.is_boolean()) drumWrongType(key, "a Boolean");
    return value.get<bool>();
}

double drumNumber(const Json& value, const char* key) {
    if (!value.is_number()) drumWrongType(key, "a number");
    return value.get<double>();
}

// Whole numbers only; 3.0 counts as 3.
std::int64_t drumInteger(const Json& value, const char* key) {
    if (value.is_number_unsigned()) {
        const auto unsignedValue = value.get<std::uint64_t>();
        if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            drumWrongType(key, "a 64-bit integer");
        return static_cast<std::int64_t>(unsignedValue);
    }
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double number = value.get<double>();
        if (std::trunc(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            return static_cast<std::int64_t>(number);
    }
    drumWrongType(key, "a 64-bit integer");
}

std::string drumString(const Json& value, const char* key) {
    if (!value.is_string()) drumWrongType(key, "a text");
    return value.get<std::string>();
}

std::vector<std::int64_t> drumIntegers(const Json& value, const char* key) {
    if (!value.is_array()) drumWrongType(key, "a list of integers");
    std::vector<std::int64_t> out;
    out.reserve(value.size());
    for (const auto& item : value) out.push_back(drumInteger(item, key));
    return out;
}

// 8-4-4-4-12 hexadecimal digits in either case, kept upper case.
std::string drumUUID(const Json& value, const char* key) {
    std::string text = drumString(value, key);
    bool valid = text.size() == 36;
    for (std::size_t i = 0; valid && i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        valid = dash ? text[i] == '-' : std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
    }
    if (!valid) drumWrongType(key, "a UUID");
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

Json trackObject(const DrumTrack& track) {
    Json json = Json::object();
    json["id"] = track.id;
    json["sampleID"] = track.sampleID;
    json["label"] = track.label;
    Json hits = Json::array();
    for (const bool hit : track.hits()) hits.push_back(hit);
    json["hits"] = std::move(hits);
    json["volume"] = finiteDrumFloat(track.volume, "volume");
    json["muted"] = track.muted;
    json["solo"] = track.solo;
    json["alternatives"] = track.alternatives;
    json["locked"] = track.locked;
    json["history"] = track.history;
    return json;
}

DrumTrack trackFrom(const Json& json) {
    if (!json.is_object()) drumCodingFails(Case::wrongType, "A drum track is not a JSON object.");
    DrumTrack track;
    track.id = drumUUID(requiredDrumKey(json, "id"), "id");
    track.sampleID = drumInteger(requiredDrumKey(json, "sampleID"), "sampleID");
    track.label = drumString(requiredDrumKey(json, "label"), "label");
    const Json& hits = requiredDrumKey(json, "hits");
    if (!hits.is_array()) drumWrongType("hits", "a list of Booleans");
    DrumTrack::Hits steps;
    steps.reserve(hits.size());
    for (const auto& hit : hits) steps.push_back(drumBool(hit, "hits"));
    track.setHits(std::move(steps));
    track.volume = static_cast<float>(drumNumber(requiredDrumKey(json, "volume"), "volume"));
    track.muted = drumBool(requiredDrumKey(json, "muted"), "muted");
    track.solo = drumBool(requiredDrumKey(json, "solo"), "solo");
    track.alternatives = drumIntegers(requiredDrumKey(json, "alternatives"), "alternatives");
    if (const Json* locked = optionalDrumKey(json, "locked")) track.locked = drumBool(*locked, "locked");
    if (const Json* history = optionalDrumKey(json, "history")) track.history = drumIntegers(*history, "history");
    return track;
}

}  // namespace

std::string DrumPattern::toJson() const {
    Json json = Json::object();
    Json list = Json::array();
    for (const auto& track : tracks) list.push_back(trackObject(track));
    json["tracks"] = std::move(list);
    json["swing"] = finiteDrumNumber(swing, "swing");
    json["bars"] = bars;
    return json.dump();
}

DrumPattern DrumPattern::fromJson(std::string_view text) {
    const Json json = parsedDrumObject(text, "drum pattern");
    const Json& list = requiredDrumKey(json, "tracks");
    if (!list.is_array()) drumWrongType("tracks", "a list of tracks");
    std::vector<DrumTrack> tracks;
    tracks.reserve(list.size());
    for (const auto& item : list) tracks.push_back(trackFrom(item));
    const double swing = drumNumber(requiredDrumKey(json, "swing"), "swing");
    const Json* bars = optionalDrumKey(json, "bars");
    return DrumPattern(std::move(tracks), swing, bars ? drumInteger(*bars, "bars") : 1);
}

std::string DrumPreset::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    json["bpm"] = finiteDrumNumber(bpm, "bpm");
    json["swingPercent"] = finiteDrumNumber(swingPercent, "swingPercent");
    Json roles = Json::object();
    for (const auto& [role, list] : rhythms) roles[role] = list;
    json["rhythms"] = std::move(roles);
    json["isUser"] = isUser;
    return json.dump();
}

DrumPreset DrumPreset::fromJson(std::string_view text) {
    const Json json = parsedDrumObject(text, "groove");
    DrumPreset preset;
    preset.id = drumString(requiredDrumKey(json, "id"), "id");
    preset.name = drumString(requiredDrumKey(json, "name"), "name");
    preset.bpm = drumNumber(requiredDrumKey(json, "bpm"), "bpm");
    preset.swingPercent = drumNumber(requiredDrumKey(json, "swingPercent"), "swingPercent");
    const Json& roles = requiredDrumKey(json, "rhythms");
    if (!roles.is_object()) drumWrongType("rhythms", "an object of rhythm lists");
    for (const auto& [role, list] : roles.items()) {
        if (!list.is_array()) drumWrongType("rhythms", "an object of rhythm lists");
        auto& kept = preset.rhythms[role];
        for (const auto& rhythm : list) kept.push_back(drumString(rhythm, "rhythms"));
    }
    preset.isUser = drumBool(requiredDrumKey(json, "isUser"), "isUser");
    return preset;
}

}  // namespace velk
