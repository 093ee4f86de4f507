// The JSON forms of the drum pattern and of a groove.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/Features/Music/MusicJson.hpp"
#include "VelkCore/Model/Records/RecordCoding.hpp"

namespace velk {
namespace {

using Json = MusicJson::Json;

constexpr std::string_view emptyHits = "\"hits\":[]";

// Every field but the steps, which stand as an empty list for
// appendDrumTrackText to fill.
Json trackObject(const DrumTrack& track) {
    Json json = Json::object();
    json["id"] = track.id;
    json["sampleID"] = track.sampleID;
    json["label"] = track.label;
    json["hits"] = Json::array();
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

// The track's compact JSON, its steps written straight as text: at 100,000
// bars a track holds 1.6 million of them, and a JSON tree of them costs
// thirty times the write of the file. The text is what dump() writes for the
// same tree. The first `"hits":[]` is the key's: in a text value the quotes
// are escaped.
// "true," / "false," for each of 8 steps, the lowest bit first.
struct DrumStepTexts {
    char text[256][48];
    unsigned char length[256];

    DrumStepTexts() {
        for (unsigned byte = 0; byte < 256; ++byte) {
            std::size_t at = 0;
            for (unsigned bit = 0; bit < 8; ++bit) {
                const std::string_view word = (byte >> bit) & 1u ? "true," : "false,";
                word.copy(text[byte] + at, word.size());
                at += word.size();
            }
            length[byte] = static_cast<unsigned char>(at);
        }
    }
};

// Writes steps `from` to `from + steps`, each followed by a comma, at
// `next`; `from` a multiple of 64. Eight steps at a time, a byte of a word.
char* writeDrumSteps(char* next, const DrumTrack::Hits& hits, std::size_t from, std::size_t steps) {
    static const DrumStepTexts texts;
    for (; steps >= 64; steps -= 64, from += 64) {
        std::uint64_t word = *hits.wordsAt(from);
        for (unsigned byte = 0; byte < 8; ++byte, word >>= 8) {
            const auto bits = static_cast<unsigned>(word & 0xffu);
            std::memcpy(next, texts.text[bits], sizeof texts.text[bits]);
            next += texts.length[bits];
        }
    }
    for (std::size_t at = from; at < from + steps; ++at) {
        const std::string_view word = hits[at] ? "true," : "false,";
        std::memcpy(next, word.data(), word.size());
        next += word.size();
    }
    return next;
}

void appendDrumHitsText(std::string& out, const DrumTrack::Hits& hits, const MusicJson::TextParts& parts) {
    // In runs of at most a part's worth of text, each handed on when there
    // are parts to hand.
    constexpr std::size_t run = MusicJson::textPartSize / 8;
    static_assert(run % 64 == 0);
    for (std::size_t done = 0; done < hits.size();) {
        const std::size_t steps = std::min(run, hits.size() - done);
        const std::size_t start = out.size();
        out.resize(start + steps * 6);
        char* end = writeDrumSteps(out.data() + start, hits, done, steps);
        out.resize(static_cast<std::size_t>(end - out.data()));
        done += steps;
        // No comma after the last step.
        if (done == hits.size()) out.pop_back();
        if (parts && out.size() >= MusicJson::textPartSize) parts(out);
    }
}

void appendDrumTrackText(std::string& out, const DrumTrack& track, const MusicJson::TextParts& parts) {
    const std::string fields = trackObject(track).dump();
    const std::size_t at = fields.find(emptyHits) + emptyHits.size() - 1;
    out.append(fields, 0, at);
    appendDrumHitsText(out, track.hits(), parts);
    out.append(fields, at, std::string::npos);
}

}  // namespace

void MusicJson::appendDrumPatternText(std::string& out, const DrumPattern& pattern, const TextParts& parts) {
    // Room for the steps at their longest, so the text never moves while it
    // grows; in parts, room for one part.
    std::size_t steps = 0;
    for (const auto& track : pattern.tracks) steps += track.hits().size();
    out.reserve(parts ? out.size() + 2 * textPartSize : out.size() + steps * 6 + pattern.tracks.size() * 512 + 64);
    out += "{\"tracks\":[";
    for (std::size_t i = 0; i < pattern.tracks.size(); ++i) {
        if (i > 0) out += ',';
        appendDrumTrackText(out, pattern.tracks[i], parts);
    }
    out += "],\"swing\":";
    out += Json(MusicJson::finiteNumber(pattern.swing, "swing")).dump();
    out += ",\"bars\":";
    out += std::to_string(pattern.bars);
    out += '}';
}

std::string DrumPattern::toJson() const {
    std::string out;
    MusicJson::appendDrumPatternText(out, *this);
    return out;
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
