// The JSON form of the melody pattern.
#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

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

namespace {

// A track's text with its notes written straight after one another: a
// long melody holds tens of thousands, and a JSON value for each would cost
// many times the text. Every piece is dumped as the value would be.
void appendMelodyTrackText(std::string& out, const MelodyTrack& track) {
    MelodyTrack bare = track;
    bare.notes.clear();
    const std::string fields = melodyTrackObject(bare).dump();
    constexpr std::string_view emptyNotes = "\"notes\":[]";
    const std::size_t at = fields.find(emptyNotes) + emptyNotes.size() - 1;
    out.append(fields, 0, at);
    for (std::size_t i = 0; i < track.notes.size(); ++i) {
        const MelodyNote& note = track.notes[i];
        if (i > 0) out += ',';
        out += "{\"id\":";
        out += Json(note.id).dump();
        out += ",\"pitch\":";
        out += std::to_string(note.pitch);
        out += ",\"start\":";
        out += MusicJson::finiteNumber(note.start, "start").dump();
        out += ",\"length\":";
        out += MusicJson::finiteNumber(note.length, "length").dump();
        out += ",\"velocity\":";
        out += MusicJson::finiteFloat(note.velocity, "velocity").dump();
        out += '}';
    }
    out.append(fields, at, std::string::npos);
}

}  // namespace

std::string MelodyPattern::toJson() const {
    std::string out = "{\"tracks\":[";
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (i > 0) out += ',';
        appendMelodyTrackText(out, tracks[i]);
    }
    out += "],\"bars\":";
    out += std::to_string(bars);
    out += '}';
    return out;
}

MelodyPattern MelodyPattern::fromJson(std::string_view bytes) {
    return MusicJson::melodyPatternFrom(MusicJson::parsedObject(bytes, "melody pattern"));
}

}  // namespace velk
