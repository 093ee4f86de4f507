#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/MIDI/MidiFile.hpp"

namespace velk {

struct DrumImportResult {
    DrumPattern pattern;
    // What was left out, for the status line; none when nothing was.
    std::optional<std::string> notice;
};

// A new drum pattern from a MIDI file's tracks: one row per track, a hit on
// the nearest step of every note whatever its pitch.
namespace DrumImport {

// Reads like MidiFile::readSong with the 32 MiB limit, never split by
// channel, so every track becomes at most one row.
MidiSong read(const std::filesystem::path& file);

// The first eight tracks as rows. A row takes the sound of the existing
// pattern's row at its place, else the selected sample; the existing swing
// stays. Notes whose start is damaged or past 100000 bars are left out.
DrumImportResult pattern(const std::vector<MidiTrack>& from, const DrumPattern& existing,
                         std::optional<std::int64_t> selectedSampleID);

}  // namespace DrumImport

}  // namespace velk
