// velkdev midi FILE [--split]: the song a MIDI file reads as; with --drums or
// --melody, the pattern its import makes and the notice.
#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Music/MIDI/DrumImport.hpp"
#include "VelkCore/Features/Music/MIDI/MelodyImport.hpp"
#include "VelkCore/Features/Music/MIDI/MidiFile.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"

namespace {

using velkdev::Json;

// Shows what a MIDI file becomes in the app, as a song summary, a drum pattern or a melody.
// runMidi checks the arguments, then takes one of three branches: --drums, --melody, or the plain
// song when neither is given. Both import branches return a pattern with its notice, null when
// there is none, while the song branch goes through midiSongJson. No branch writes anything back
// to a file.
Json midiNoticeJson(const std::optional<std::string>& notice) { return notice ? Json(*notice) : Json(nullptr); }

// "notes" is the number of notes, not the notes themselves. A song without a tempo reports null,
// which keeps it apart from one that states a tempo.
Json midiSongJson(const velk::MidiSong& song) {
    Json tracks = Json::array();
    for (const velk::MidiTrack& track : song.tracks)
        tracks.push_back(Json{{"name", track.name}, {"notes", track.notes.size()}, {"endStep", track.endStep()}});
    return Json{{"bpm", song.bpm ? Json(*song.bpm) : Json(nullptr)}, {"tracks", std::move(tracks)}};
}

// Leaving out --existing means starting from an empty pattern, but naming a file that cannot be
// read is an error. A mistyped path therefore cannot pass for an empty pattern.
velk::DrumPattern existingDrums(const velkdev::Options& options) {
    const auto file = options.value("--existing");
    if (!file) return velk::DrumPattern();
    const auto text = velk::FileBytes::read(*file);
    if (!text) throw std::runtime_error("Cannot read " + *file + ".");
    return velk::DrumPattern::fromJson(*text);
}

int runMidi(const velkdev::Args& args) {
    return velkdev::single([&] {
        if (args.empty() || args[0].starts_with("--")) throw std::runtime_error("A MIDI file is required.");
        const std::string file = args[0];
        // The first list holds flags that stand alone, the second the options that take a value.
        // An option has to be in the right list for the lookups below to find it as they expect.
        const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {"--split", "--drums", "--melody"},
                                       {"--existing", "--selected", "--sample", "--bars", "--root"});
        if (options.has("--drums") && options.has("--melody"))
            throw std::runtime_error("--drums and --melody exclude each other.");
        if (options.has("--drums")) {
            const velk::DrumPattern existing = existingDrums(options);
            // Kept as an optional because "no track selected" differs from any id, 0 included; it
            // is converted to an integer only when given.
            const auto selected = options.value("--selected");
            const auto result = velk::DrumImport::pattern(
                velk::DrumImport::read(file).tracks, existing,
                selected ? std::optional<std::int64_t>(options.integer(*selected)) : std::nullopt);
            // toJson gives text, so it is parsed again to nest the pattern as JSON inside the
            // answer.
            return Json{{"pattern", Json::parse(result.pattern.toJson())}, {"notice", midiNoticeJson(result.notice)}};
        }
        if (options.has("--melody")) {
            const auto sample = options.value("--sample");
            const auto bars = options.value("--bars");
            const auto root = options.value("--root");
            // Without options the import gets no sample, one bar and root 60, which is middle C in
            // MIDI numbering.
            const auto result = velk::MelodyImport::pattern(
                velk::MidiFile::read(file),
                sample ? std::optional<std::int64_t>(options.integer(*sample)) : std::nullopt,
                bars ? options.integer(*bars) : 1, root ? options.integer(*root) : 60);
            return Json{{"pattern", Json::parse(result.pattern.toJson())}, {"notice", midiNoticeJson(result.notice)}};
        }
        // Reached only without --drums and --melody, and the only place where --split is looked
        // at.
        return midiSongJson(velk::MidiFile::readSong(file, velk::MidiFile::maxBytes, options.has("--split")));
    });
}

VELKDEV_COMMAND("midi",
                "FILE [--split] | FILE --drums [--existing PATTERN.json] [--selected ID] | FILE --melody [--sample ID] "
                "[--bars N] [--root N]",
                "a MIDI file's song, or the drum pattern or melody its import makes", runMidi);

}  // namespace
