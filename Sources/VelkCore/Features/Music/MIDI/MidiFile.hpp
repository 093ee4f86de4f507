#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// One note of a MIDI track, already on the step grid (a step is a sixteenth note).
struct MidiNote {
    std::int64_t pitch = 60;  // 0...127
    double start = 0;         // steps from the beginning of the track
    double length = 0.25;     // steps, at least 0.25
    float velocity = 1;       // note-on velocity / 127

    bool operator==(const MidiNote&) const = default;
};

struct MidiTrack {
    // Empty when the file names none; "Channel n" (1...16) when split by channel.
    std::string name;
    std::vector<MidiNote> notes;  // by start, then pitch

    // The largest start + length, 0 without notes.
    double endStep() const;

    bool operator==(const MidiTrack&) const = default;
};

struct MidiSong {
    std::vector<MidiTrack> tracks;  // only tracks holding notes
    std::optional<double> bpm;      // none when the file holds no usable tempo

    bool operator==(const MidiSong&) const = default;
};

class MidiError : public Error {
public:
    enum class Case { notMidi, unsupportedTiming, tooLarge };

    static MidiError notMidi();
    static MidiError unsupportedTiming();
    static MidiError tooLarge();

    Case errorCase() const noexcept { return case_; }

private:
    MidiError(Case c, const std::string& sentence) : Error(sentence), case_(c) {}

    Case case_;
};

// A reader of Standard MIDI Files written for the drum machine and the melody:
// header, track chunks, delta times, running status, notes, tempo and track
// names; everything else is skipped. The bytes come from outside, so after a
// valid header it is lenient: a truncated or malformed chunk or event ends the
// chunk walk or the track quietly, keeping what was read. The work is linear
// in the bytes and the memory bounded by the caps below.
namespace MidiFile {

// The file size limit the application passes (32 MiB).
inline constexpr std::int64_t maxBytes = 33554432;
inline constexpr double minBPM = 30;
inline constexpr double maxBPM = 300;
// Caps on what one file may make: notes (open ones included) and track
// chunks. A file past them keeps what was read before: no song the
// sequencers hold comes near, and a hostile file stays within memory.
inline constexpr std::int64_t maxNotes = 1'000'000;
inline constexpr std::int64_t maxTracks = 1024;

// Opens the file once, accepts only a regular file (anything else is
// notMidi, without blocking on a FIFO or reading a device), reads at most
// `maxBytes` + 1 bytes (one more is tooLarge) and parses them. Throws
// MidiError, or PosixError when the file cannot be opened or read.
MidiSong readSong(const std::filesystem::path& file, std::int64_t maxBytes = MidiFile::maxBytes,
                  bool splitChannels = true);
// readSong split by channel; its tracks.
std::vector<MidiTrack> read(const std::filesystem::path& file, std::int64_t maxBytes = MidiFile::maxBytes);

// Throws MidiError for a header it cannot read.
MidiSong parseSong(std::span<const std::uint8_t> bytes, bool splitChannels);
inline MidiSong parseSong(std::string_view bytes, bool splitChannels) {
    return parseSong(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), splitChannels);
}
// parseSong split by channel; its tracks.
std::vector<MidiTrack> parse(std::span<const std::uint8_t> bytes);

// Whether the file name ends in .mid or .midi, in any case.
bool isMidiFile(const std::filesystem::path& file);

}  // namespace MidiFile

}  // namespace velk
