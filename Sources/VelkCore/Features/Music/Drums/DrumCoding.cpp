// The JSON forms of the drum pattern and of a groove.
#include <nlohmann/json.hpp>

#include <cmath>
#include <string>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/Features/Music/MusicJson.hpp"
#include "VelkCore/Model/Records/RecordCoding.hpp"

namespace velk {
namespace {

using Json = MusicJson::Json;

Json trackObject(const DrumTrack& track) {
    Json json = Json::object();
    json["id"] = track.id;
    json["sampleID"] = track.sampleID;
    json["label"] = track.label;
    Json hits = Json::array();
    for (const bool hit : track.hits()) hits.push_back(hit);
    json["hits"] = std::move(hits);
    json["volume"] = MusicJson::finiteFloat(track.volume, "volume");
    json["muted"] = track.muted;
    json["solo"] = track.solo;
    json["alternatives"] = track.alternatives;
    json["locked"] = track.locked;
    json["history"] = track.history;
    return json;
}

DrumTrack trackFrom(const Json& json) {
    if (!json.is_object())
        throw RecordCodingError(RecordCodingError::Case::wrongType, "A drum track is not a JSON object.");
    DrumTrack track;
    track.id = MusicJson::uuid(MusicJson::requiredKey(json, "id"), "id");
    track.sampleID = MusicJson::integer(MusicJson::requiredKey(json, "sampleID"), "sampleID");
    track.label = MusicJson::text(MusicJson::requiredKey(json, "label"), "label");
    const Json& hits = MusicJson::requiredKey(json, "hits");
    if (!hits.is_array()) MusicJson::wrongType("hits", "a list of Booleans");
    DrumTrack::Hits steps;
    steps.reserve(hits.size());
    for (const auto& hit : hits) steps.push_back(MusicJson::boolean(hit, "hits"));
    track.setHits(std::move(steps));
    track.volume = static_cast<float>(MusicJson::number(MusicJson::requiredKey(json, "volume"), "volume"));
    track.muted = MusicJson::boolean(MusicJson::requiredKey(json, "muted"), "muted");
    track.solo = MusicJson::boolean(MusicJson::requiredKey(json, "solo"), "solo");
    track.alternatives = MusicJson::integers(MusicJson::requiredKey(json, "alternatives"), "alternatives");
    if (const Json* locked = MusicJson::optionalKey(json, "locked"))
        track.locked = MusicJson::boolean(*locked, "locked");
    if (const Json* history = MusicJson::optionalKey(json, "history"))
        track.history = MusicJson::integers(*history, "history");
    return track;
}

}  // namespace

std::string DrumPattern::toJson() const {
    Json json = Json::object();
    Json list = Json::array();
    for (const auto& track : tracks) list.push_back(trackObject(track));
    json["tracks"] = std::move(list);
    json["swing"] = MusicJson::finiteNumber(swing, "swing");
    json["bars"] = bars;
    return json.dump();
}

DrumPattern DrumPattern::fromJson(std::string_view bytes) {
    return MusicJson::drumPatternFrom(MusicJson::parsedObject(bytes, "drum pattern"));
}

DrumPattern MusicJson::drumPatternFrom(const Json& json) {
    if (!json.is_object()) MusicJson::wrongType("pattern", "a JSON object");
    const Json& list = MusicJson::requiredKey(json, "tracks");
    if (!list.is_array()) MusicJson::wrongType("tracks", "a list of tracks");
    std::vector<DrumTrack> tracks;
    tracks.reserve(list.size());
    for (const auto& item : list) tracks.push_back(trackFrom(item));
    const double swing = MusicJson::number(MusicJson::requiredKey(json, "swing"), "swing");
    const Json* bars = MusicJson::optionalKey(json, "bars");
    return DrumPattern(std::move(tracks), swing, bars ? MusicJson::integer(*bars, "bars") : 1);
}

std::string DrumPreset::toJson() const {
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    json["bpm"] = MusicJson::finiteNumber(bpm, "bpm");
    json["swingPercent"] = MusicJson::finiteNumber(swingPercent, "swingPercent");
    Json roles = Json::object();
    for (const auto& [role, list] : rhythms) roles[role] = list;
    json["rhythms"] = std::move(roles);
    json["isUser"] = isUser;
    return json.dump();
}

DrumPreset DrumPreset::fromJson(std::string_view bytes) {
    const Json json = MusicJson::parsedObject(bytes, "groove");
    DrumPreset preset;
    preset.id = MusicJson::text(MusicJson::requiredKey(json, "id"), "id");
    preset.name = MusicJson::text(MusicJson::requiredKey(json, "name"), "name");
    preset.bpm = MusicJson::number(MusicJson::requiredKey(json, "bpm"), "bpm");
    preset.swingPercent = MusicJson::number(MusicJson::requiredKey(json, "swingPercent"), "swingPercent");
    const Json& roles = MusicJson::requiredKey(json, "rhythms");
    if (!roles.is_object()) MusicJson::wrongType("rhythms", "an object of rhythm lists");
    for (const auto& [role, list] : roles.items()) {
        if (!list.is_array()) MusicJson::wrongType("rhythms", "an object of rhythm lists");
        auto& kept = preset.rhythms[role];
        for (const auto& rhythm : list) kept.push_back(MusicJson::text(rhythm, "rhythms"));
    }
    preset.isUser = MusicJson::boolean(MusicJson::requiredKey(json, "isUser"), "isUser");
    return preset;
}

}  // namespace velk
