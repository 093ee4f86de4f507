#pragma once

// What every song read from any bytes, and every pattern imported from it,
// must satisfy: shared by the mutation test and the fuzz target. Each check
// returns the first fault found as a sentence, or an empty text.

#include <cmath>
#include <string>

#include "VelkCore/Features/Music/MIDI/DrumImport.hpp"
#include "VelkCore/Features/Music/MIDI/MelodyImport.hpp"
#include "VelkCore/Features/Music/MIDI/MidiFile.hpp"

namespace velk::test {

inline std::string midiSongFault(const MidiSong& song) {
    if (song.bpm) {
        const double bpm = *song.bpm;
        if (!(bpm >= MidiFile::minBPM && bpm <= MidiFile::maxBPM)) return "bpm out of range";
        if (std::abs(bpm * 10 - std::round(bpm * 10)) > 1e-6) return "bpm with more than one decimal";
    }
    for (const MidiTrack& track : song.tracks) {
        if (track.notes.empty()) return "a track without notes";
        for (std::size_t i = 0; i < track.notes.size(); ++i) {
            const MidiNote& n = track.notes[i];
            if (n.pitch < 0 || n.pitch > 127) return "pitch out of range";
            if (!std::isfinite(n.start) || n.start < 0) return "start not finite or negative";
            if (!std::isfinite(n.length) || n.length < 0.25) return "length not finite or below 0.25";
            if (!(n.velocity >= 0 && n.velocity <= 1)) return "velocity out of range";
            if (i > 0) {
                const MidiNote& p = track.notes[i - 1];
                if (p.start > n.start || (p.start == n.start && p.pitch > n.pitch)) return "notes out of order";
            }
        }
    }
    return {};
}

inline std::string drumImportFault(const DrumImportResult& result) {
    const DrumPattern& p = result.pattern;
    if (p.tracks.size() > DrumPattern::maxTracks) return "too many drum rows";
    if (p.bars < 1 || p.bars > DrumPattern::maxBars) return "drum bars out of range";
    for (const DrumTrack& row : p.tracks)
        if (static_cast<std::int64_t>(row.hits().size()) != p.totalSteps()) return "drum steps not the pattern's";
    return {};
}

inline std::string melodyImportFault(const MelodyImportResult& result) {
    const MelodyPattern& p = result.pattern;
    if (p.tracks.size() > MelodyPattern::maxTracks) return "too many melody tracks";
    if (p.bars < 1 || p.bars > MelodyPattern::maxBars) return "melody bars out of range";
    const auto end = static_cast<double>(p.stepCount());
    for (const MelodyTrack& track : p.tracks) {
        for (std::size_t i = 0; i < track.notes.size(); ++i) {
            const MelodyNote& n = track.notes[i];
            if (n.pitch < 0 || n.pitch > 127) return "melody pitch out of range";
            if (!(n.start >= 0 && n.start < end)) return "melody note outside the pattern";
            // A note cut at the end of the pattern may be shorter than the shortest note.
            if (!(n.length > 0 && n.end() <= end)) return "melody note length out of range";
            if (!(n.velocity >= 0 && n.velocity <= 1)) return "melody velocity out of range";
            if (i > 0 && (track.notes[i - 1].start > n.start ||
                          (track.notes[i - 1].start == n.start && track.notes[i - 1].pitch > n.pitch)))
                return "melody notes out of order";
        }
    }
    return {};
}

// Parses the bytes split and unsplit and imports each song both ways,
// checking after every call; MidiError is the only refusal allowed.
inline std::string midiBytesFault(std::span<const std::uint8_t> bytes) {
    for (const bool split : {true, false}) {
        MidiSong song;
        try {
            song = MidiFile::parseSong(bytes, split);
        } catch (const MidiError&) {
            return {};
        }
        if (auto fault = midiSongFault(song); !fault.empty()) return fault;
        DrumPattern existing({}, 0.1, 2);
        existing.addTrack(11, "Kick", std::nullopt);
        if (auto fault = drumImportFault(DrumImport::pattern(song.tracks, existing, 99)); !fault.empty())
            return fault;
        if (auto fault = melodyImportFault(MelodyImport::pattern(song.tracks, 5, 2, 60)); !fault.empty())
            return fault;
    }
    return {};
}

}  // namespace velk::test
