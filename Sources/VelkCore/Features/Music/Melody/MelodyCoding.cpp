// The JSON form of the melody pattern.
#include <nlohmann/json.hpp>

#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/MusicJson.hpp"
#include "VelkCore/Model/Records/RecordCoding.hpp"

namespace velk {
namespace {

using Json = MusicJson::Json;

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

// Most notes of a track share a length and a velocity: the text of the
// last value is kept and written again while the value repeats.
template <class Number>
struct RepeatedNumberText {
    Number last = 0;
    std::string text;

    void append(std::string& out, Number value, void (*write)(std::string&, Number, const char*), const char* key) {
        if (text.empty() || std::memcmp(&value, &last, sizeof value) != 0) {
            text.clear();
            write(text, value, key);
            last = value;
        }
        out += text;
    }
};

// As std::to_string writes it, without a string made for each note.
void appendMelodyInteger(std::string& out, std::int64_t value) {
    char digits[24];
    const auto written = std::to_chars(digits, digits + sizeof digits, value);
    out.append(digits, written.ptr);
}

// A track's text with its notes written straight after one another: a
// long melody holds tens of thousands, and a JSON value for each would cost
// many times the text. Every value is written as dump() writes it.
void appendMelodyTrackText(std::string& out, const MelodyTrack& track, const MusicJson::TextParts& parts) {
    // The volume is checked before the notes, as it always was.
    std::string volume;
    MusicJson::appendFiniteFloat(volume, track.volume, "volume");
    out += "{\"id\":";
    MusicJson::appendText(out, track.id);
    if (track.sampleID) {
        out += ",\"sampleID\":";
        out += std::to_string(*track.sampleID);
    }
    out += ",\"label\":";
    MusicJson::appendText(out, track.label);
    out += ",\"rootNote\":";
    out += std::to_string(track.rootNote);
    out += ",\"notes\":[";
    RepeatedNumberText<double> length;
    RepeatedNumberText<float> velocity;
    for (std::size_t i = 0; i < track.notes.size(); ++i) {
        const MelodyNote& note = track.notes[i];
        if (i > 0) out += ',';
        out += "{\"id\":";
        MusicJson::appendText(out, note.id);
        out += ",\"pitch\":";
        appendMelodyInteger(out, note.pitch);
        out += ",\"start\":";
        MusicJson::appendFiniteNumber(out, note.start, "start");
        out += ",\"length\":";
        length.append(out, note.length, MusicJson::appendFiniteNumber, "length");
        out += ",\"velocity\":";
        velocity.append(out, note.velocity, MusicJson::appendFiniteFloat, "velocity");
        out += '}';
        if (parts && out.size() >= MusicJson::textPartSize) parts(out);
    }
    out += "],\"volume\":";
    out += volume;
    out += track.muted ? ",\"muted\":true" : ",\"muted\":false";
    out += track.solo ? ",\"solo\":true}" : ",\"solo\":false}";
}

}  // namespace

void MusicJson::appendMelodyPatternText(std::string& out, const MelodyPattern& pattern, const TextParts& parts) {
    // About a hundred bytes a note, so the text seldom moves while it grows;
    // in parts, room for one part.
    std::size_t notes = 0;
    for (const MelodyTrack& track : pattern.tracks) notes += track.notes.size();
    out.reserve(parts ? out.size() + textPartSize + 4096 : out.size() + notes * 112 + pattern.tracks.size() * 256 + 64);
    out += "{\"tracks\":[";
    for (std::size_t i = 0; i < pattern.tracks.size(); ++i) {
        if (i > 0) out += ',';
        appendMelodyTrackText(out, pattern.tracks[i], parts);
    }
    out += "],\"bars\":";
    out += std::to_string(pattern.bars);
    out += '}';
}

std::string MelodyPattern::toJson() const {
    std::string out;
    MusicJson::appendMelodyPatternText(out, *this);
    return out;
}

MelodyPattern MelodyPattern::fromJson(std::string_view bytes) {
    return MusicJson::melodyPatternFrom(MusicJson::parsedObject(bytes, "melody pattern"));
}

}  // namespace velk
