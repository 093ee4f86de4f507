#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velk {

// One note of a melody track; positions and lengths are in steps (a step is a
// sixteenth of a bar) and may fall between steps.
struct MelodyNote {
    static constexpr std::int64_t lowestPitch = 0;
    static constexpr std::int64_t highestPitch = 127;
    static constexpr double minLength = 0.25;

    std::string id;  // UUID text
    std::int64_t pitch = 60;
    double start = 0;
    double length = 1;
    float velocity = 1;

    double end() const { return start + length; }
    static std::int64_t clamped(std::int64_t pitch) { return std::clamp(pitch, lowestPitch, highestPitch); }

    bool operator==(const MelodyNote&) const = default;
};

// One melody track: a library sound played at the notes' pitches, shifted
// from the root note at which it sounds unchanged.
struct MelodyTrack {
    static constexpr std::int64_t defaultRoot = 60;
    static constexpr float defaultVolume = 0.9f;

    std::string id;  // UUID text
    std::optional<std::int64_t> sampleID;  // none: the track has no sound
    std::string label;
    std::int64_t rootNote = defaultRoot;
    std::vector<MelodyNote> notes;
    float volume = defaultVolume;
    bool muted = false;
    bool solo = false;

    bool operator==(const MelodyTrack&) const = default;
};

using MelodyNoteIDs = std::unordered_set<std::string>;

// The melody: up to four tracks of notes on a grid of sixteen steps a bar.
// Tracks are named by id; an id that names no track or note changes nothing.
// Every edit leaves the notes it touches inside the pattern, and removes the
// same-pitch notes they come to overlap. Floating-point clamps are plain
// comparisons, so a value that is not a number passes through them unchanged
// unless an operation says it is replaced.
struct MelodyPattern {
    static constexpr std::size_t maxTracks = 4;
    static constexpr std::int64_t maxBars = 100000;
    static constexpr std::int64_t stepsPerBar = 16;

    // What a selection's move applied.
    struct Movement {
        std::int64_t pitch = 0;
        double steps = 0;
        bool operator==(const Movement&) const = default;
    };

    // A note's place: track index, note index.
    struct Location {
        std::size_t track = 0;
        std::size_t note = 0;
        bool operator==(const Location&) const = default;
    };

    std::vector<MelodyTrack> tracks;
    std::int64_t bars = 1;

    MelodyPattern() = default;
    MelodyPattern(std::vector<MelodyTrack> tracks, std::int64_t bars)
        : tracks(std::move(tracks)), bars(clampedBars(bars)) {}

    static std::int64_t clampedBars(std::int64_t bars) { return std::clamp<std::int64_t>(bars, 1, maxBars); }
    // The end of the pattern in steps.
    std::int64_t stepCount() const { return bars * stepsPerBar; }

    // False, and nothing changes, when four tracks exist.
    bool addTrack(std::optional<std::int64_t> sampleID, std::string label, std::int64_t rootNote);
    void removeTrack(std::string_view id);
    // The track to select once `afterRemoving` is gone; ask before removing.
    std::optional<std::string> selection(std::string_view afterRemoving,
                                         const std::optional<std::string>& selected) const;

    // The note added, or none when the track is missing or the start lies at
    // or past the end.
    std::optional<MelodyNote> addNote(std::string_view track, std::int64_t pitch, double start, double length,
                                      float velocity);
    void removeNote(std::string_view track, std::string_view id);
    void removeNotes(std::string_view track, const MelodyNoteIDs& ids);
    void moveNote(std::string_view track, std::string_view id, std::int64_t pitch, double start);
    // The offsets applied, limited so no moved note leaves the pitches or the
    // pattern; (0, 0) changes nothing.
    Movement moveNotes(std::string_view track, const MelodyNoteIDs& ids, std::int64_t pitch, double steps);
    std::int64_t transpose(std::string_view track, const MelodyNoteIDs& ids, std::int64_t by);
    void resizeNote(std::string_view track, std::string_view id, double length);
    // A cleaned copy; of overlapping same-pitch notes the later start wins,
    // stored by start then pitch.
    void setNotes(std::string_view track, std::vector<MelodyNote> notes);
    void clearNotes();
    // Notes at or past the new end are dropped, the others cut at it.
    void setBars(std::int64_t bars);
    // Lengthens (never shortens) so the step position fits.
    void growBars(double toFit);

    // Tracks whose sound fails the test lose it; notes stay.
    MelodyPattern keepingSounds(const std::function<bool(std::int64_t)>& where) const;
    // Inside every limit, for a pattern read from outside; neither sorted nor
    // settled.
    MelodyPattern sanitized() const;
    // The same in place, for a copy already owned.
    void sanitize();
    // Whether sanitize() would leave every value as it is, bit for bit.
    bool isSanitized() const;

    std::optional<Location> locate(std::string_view track, std::string_view id) const;
    // Removes the track's other same-pitch notes that overlap the kept one.
    void settle(std::size_t track, std::string_view keeping);
    // The same for a set: kept notes that overlap one another all stay.
    void settle(std::size_t track, const MelodyNoteIDs& keeping);

    // "tracks" and "bars"; "sampleID" only when present. Throws
    // RecordCodingError for a number JSON cannot hold, or for a text that
    // does not read as a pattern; read values are kept as they stand.
    std::string toJson() const;
    static MelodyPattern fromJson(std::string_view json);

    bool operator==(const MelodyPattern&) const = default;

private:
    MelodyTrack* track(std::string_view id);
    const MelodyTrack* track(std::string_view id) const;
    std::optional<std::size_t> trackIndex(std::string_view id) const;
};

}  // namespace velk
