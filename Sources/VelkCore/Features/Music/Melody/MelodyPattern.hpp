#pragma once

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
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

// The melody: up to four tracks of notes on a grid of sixteen steps a bar.
struct MelodyPattern {
    static constexpr std::size_t maxTracks = 4;
    static constexpr std::int64_t maxBars = 100000;
    static constexpr std::int64_t stepsPerBar = 16;

    std::vector<MelodyTrack> tracks;
    std::int64_t bars = 1;

    MelodyPattern() = default;
    MelodyPattern(std::vector<MelodyTrack> tracks, std::int64_t bars)
        : tracks(std::move(tracks)), bars(std::clamp<std::int64_t>(bars, 1, maxBars)) {}

    // The end of the pattern in steps.
    std::int64_t stepCount() const { return bars * stepsPerBar; }

    bool operator==(const MelodyPattern&) const = default;
};

}  // namespace velk
