// velkdev loop REQUEST.json OUT: bounce a drum pattern and a melody into a
// tagged WAV loop, as "Export Loop…" does.
#include <nlohmann/json.hpp>

#include <fstream>

#include "Command.hpp"
#include "VelkCore/Features/Music/Loops/LoopExporter.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"

namespace {

using velkdev::Json;

// Turns a JSON request file into one exported WAV loop and reports what was written. drumsFrom and
// melodyFrom build the two patterns, loop adds the audio sources, the credits and the musical
// settings to a single request, and LoopExporter::write takes that request last. Optional fields
// fall back to defaults when their key is absent, while fields read with at() must be present or
// the parse throws. Errors leave as exceptions through the velkdev::single call that wraps loop.
velk::DrumPattern drumsFrom(const Json& json) {
    std::vector<velk::DrumTrack> tracks;
    for (const auto& item : json.value("tracks", Json::array())) {
        velk::DrumTrack track;
        track.id = item.value("id", std::string());
        track.sampleID = item.value("sampleID", std::int64_t{0});
        track.label = item.value("label", std::string());
        velk::DrumTrack::Hits hits;
        for (const auto& hit : item.value("hits", Json::array())) hits.push_back(hit.get<bool>());
        track.setHits(std::move(hits));
        track.volume = item.value("volume", 0.9f);
        track.muted = item.value("muted", false);
        track.solo = item.value("solo", false);
        tracks.push_back(std::move(track));
    }
    return velk::DrumPattern(std::move(tracks), json.value("swing", 0.0), json.value("bars", std::int64_t{1}));
}

// Works like drumsFrom, but a note's pitch, start and length have no default: a note without one
// of them throws instead of landing at a made-up place. Only the note's id and velocity may be
// left out.
velk::MelodyPattern melodyFrom(const Json& json) {
    std::vector<velk::MelodyTrack> tracks;
    for (const auto& item : json.value("tracks", Json::array())) {
        velk::MelodyTrack track;
        track.id = item.value("id", std::string());
        // A missing sampleID and an explicit null both leave the track without a sample. The
        // contains test must come first, because operator[] on a const object is undefined for an
        // absent key.
        if (item.contains("sampleID") && !item["sampleID"].is_null()) track.sampleID = item["sampleID"].get<std::int64_t>();
        track.label = item.value("label", std::string());
        track.rootNote = item.value("rootNote", velk::MelodyTrack::defaultRoot);
        for (const auto& n : item.value("notes", Json::array()))
            track.notes.push_back(velk::MelodyNote{n.value("id", std::string()), n.at("pitch").get<std::int64_t>(),
                                                   n.at("start").get<double>(), n.at("length").get<double>(),
                                                   n.value("velocity", 1.0f)});
        track.volume = item.value("volume", velk::MelodyTrack::defaultVolume);
        track.muted = item.value("muted", false);
        track.solo = item.value("solo", false);
        tracks.push_back(std::move(track));
    }
    return velk::MelodyPattern(std::move(tracks), json.value("bars", std::int64_t{1}));
}

// sourcesJSON returns text, so it is parsed back here; otherwise the result would carry the
// sources as one escaped string instead of nested JSON.
Json sourcesJson(const std::vector<velk::LoopExportSource>& sources) {
    return Json::parse(velk::LoopExporter::sourcesJSON(sources));
}

Json loop(const velkdev::Args& args) {
    if (args.size() != 2) throw std::runtime_error("Usage: velkdev loop REQUEST.json OUT");
    std::ifstream in(args[0]);
    if (!in) throw std::runtime_error("Cannot read " + args[0] + ".");
    const Json json = Json::parse(in);

    velk::LoopExportRequest request;
    // A request without "drums" passes an empty object, which drumsFrom turns into no tracks,
    // swing 0 and one bar. The melody falls back the same way, so either half can be left out.
    request.drums = drumsFrom(json.value("drums", Json::object()));
    request.melody = melodyFrom(json.value("melody", Json::object()));
    // Kept in a named variable because items() only refers to the object it walks. Called straight
    // on the temporary from value(), it would leave the loop reading a destroyed object under
    // C++20 rules.
    const Json audio = json.value("audio", Json::object());
    for (const auto& [id, entry] : audio.items()) {
        velk::SampleSource source{entry.at("path").get<std::string>()};
        if (entry.contains("trim") && !entry["trim"].is_null())
            source.trim = velk::SampleTrim::fromJson(entry["trim"].dump());
        // JSON object keys are text, so the sample id is converted back to the integer that tracks
        // use: "7" becomes 7. A key that does not start with a number throws.
        request.audio.emplace(std::stoll(id), std::move(source));
    }
    for (const auto& item : json.value("sources", Json::array())) {
        velk::LoopExportSource source;
        if (item.contains("sampleID") && !item["sampleID"].is_null()) source.sampleID = item["sampleID"].get<std::int64_t>();
        source.name = item.value("name", std::string());
        source.path = item.value("path", std::string());
        source.category = item.value("category", std::string());
        source.tags = item.value("tags", std::vector<std::string>());
        source.moods = item.value("moods", std::vector<std::string>());
        request.sources.push_back(std::move(source));
    }
    request.bpm = json.value("bpm", 120.0);
    // A key that is null or not a string is passed over and leaves request.key as it was, unlike
    // bpm and volume, where a value of the wrong type throws.
    if (json.contains("key") && json["key"].is_string()) request.key = json["key"].get<std::string>();
    request.volume = json.value("volume", 1.0);

    const auto result = velk::LoopExporter::write(request, args[1]);
    return Json{{"path", result.url.string()},       {"bars", result.bars},         {"seconds", result.seconds},
                {"frames", result.frames},           {"category", result.category}, {"keywords", result.keywords},
                {"sources", sourcesJson(result.sources)}};
}

VELKDEV_COMMAND("loop", "REQUEST.json OUT",
                "bounce drums and melody into a tagged 24-bit WAV loop (request: drums, melody, audio as "
                "{\"<id>\": {path, trim}}, sources, bpm, key, volume): path, bars, seconds, frames, category, "
                "keywords, sources",
                [](const velkdev::Args& args) { return velkdev::single([&] { return loop(args); }); });

}  // namespace
