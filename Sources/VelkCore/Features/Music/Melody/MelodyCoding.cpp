// The JSON form of the melody pattern.
#include <nlohmann/json.hpp>

#include <string>

#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/MusicJson.hpp"
#include "VelkCore/Model/Records/RecordCoding.hpp"

namespace velk {
namespace {

using Json = MusicJson::Json;

Json melodyNoteObject(const MelodyNote& note) {
    Json json = Json::object();
    json["id"] = note.id;
    json["pitch"] = note.pitch;
    json["start"] = MusicJson::finiteNumber(note.start, "start");
    json["length"] = MusicJson::finiteNumber(note.length, "length");
    json["velocity"] = MusicJson::finiteFloat(note.velocity, "velocity");
    return json;
}

Json melodyTrackObject(const MelodyTrack& track) {
    Json json = Json::object();
    json["id"] = track.id;
    if (track.sampleID) json["sampleID"] = *track.sampleID;
    json["label"] = track.label;
    json["rootNote"] = track.rootNote;
    Json notes = Json::array();
    for (const MelodyNote& note : track.notes) notes.push_back(melodyNoteObject(note));
    json["notes"] = std::move(notes);
    json["volume"] = MusicJson::finiteFloat(track.volume, "volume");
    json["muted"] = track.muted;
    json["solo"] = track.solo;
    return json;
}

void requireMelodyObject(const Json& json, const char* what) {
    if (!json.is_object())
        throw RecordCodingError(RecordCodingError::Case::wrongType, std::string("A ") + what + " is not a JSON object.");
}

MelodyNote melodyNoteFrom(const Json& json) {
    requireMelodyObject(json, "melody note");
    MelodyNote note;
    note.id = MusicJson::uuid(MusicJson::requiredKey(json, "id"), "id");
    note.pitch = MusicJson::integer(MusicJson::requiredKey(json, "pitch"), "pitch");
    note.start = MusicJson::number(MusicJson::requiredKey(json, "start"), "start");
    note.length = MusicJson::number(MusicJson::requiredKey(json, "length"), "length");
    note.velocity = static_cast<float>(MusicJson::number(MusicJson::requiredKey(json, "velocity"), "velocity"));
    return note;
}

MelodyTrack melodyTrackFrom(const Json& json) {
    requireMelodyObject(json, "melody track");
    MelodyTrack track;
    track.id = MusicJson::uuid(MusicJson::requiredKey(json, "id"), "id");
    if (const Json* sample = MusicJson::optionalKey(json, "sampleID"))
        track.sampleID = MusicJson::integer(*sample, "sampleID");
    track.label = MusicJson::text(MusicJson::requiredKey(json, "label"), "label");
    track.rootNote = MusicJson::integer(MusicJson::requiredKey(json, "rootNote"), "rootNote");
    const Json& notes = MusicJson::requiredKey(json, "notes");
    if (!notes.is_array()) MusicJson::wrongType("notes", "a list of notes");
    track.notes.reserve(notes.size());
    for (const auto& item : notes) track.notes.push_back(melodyNoteFrom(item));
    track.volume = static_cast<float>(MusicJson::number(MusicJson::requiredKey(json, "volume"), "volume"));
    track.muted = MusicJson::boolean(MusicJson::requiredKey(json, "muted"), "muted");
    track.solo = MusicJson::boolean(MusicJson::requiredKey(json, "solo"), "solo");
    return track;
}

}  // namespace

MelodyPattern MusicJson::melodyPatternFrom(const Json& json) {
    requireMelodyObject(json, "melody pattern");
    const Json& list = MusicJson::requiredKey(json, "tracks");
    if (!list.is_array()) MusicJson::wrongType("tracks", "a list of tracks");
    MelodyPattern pattern;
    pattern.tracks.reserve(list.size());
    for (const auto& item : list) pattern.tracks.push_back(melodyTrackFrom(item));
    // As found: sanitized() is the step that clamps.
    pattern.bars = MusicJson::integer(MusicJson::requiredKey(json, "bars"), "bars");
    return pattern;
}

std::string MelodyPattern::toJson() const {
    Json json = Json::object();
    Json list = Json::array();
    for (const MelodyTrack& track : tracks) list.push_back(melodyTrackObject(track));
    json["tracks"] = std::move(list);
    json["bars"] = bars;
    return json.dump();
}

MelodyPattern MelodyPattern::fromJson(std::string_view bytes) {
    return MusicJson::melodyPatternFrom(MusicJson::parsedObject(bytes, "melody pattern"));
}

}  // namespace velk
