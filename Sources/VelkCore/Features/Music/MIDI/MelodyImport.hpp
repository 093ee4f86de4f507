#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/MIDI/MidiFile.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"

namespace velk {

struct MelodyImportResult {
    MelodyPattern pattern;
    // What was left out, for the status line; none when nothing was.
    std::optional<std::string> notice;
};

// A new melody from a MIDI file's tracks.
namespace MelodyImport {

// The first four tracks, each with `sampleID` and `rootNote`. The pattern is
// `bars` long (1...100000), longer when the notes need it, never past 100000
// bars; the melody's own note rules clean what is imported.
MelodyImportResult pattern(const std::vector<MidiTrack>& from, std::optional<std::int64_t> sampleID,
                           std::int64_t bars, std::int64_t rootNote);

}  // namespace MelodyImport

}  // namespace velk
