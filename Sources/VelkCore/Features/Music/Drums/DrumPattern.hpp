#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace velk {

// One row of the drum machine: a library sample with an on/off flag for
// every sixteenth-note step of the pattern.
struct DrumTrack {
    // A track without a sound.
    static constexpr std::int64_t unassignedSampleID = 0;
    static constexpr std::size_t historyLimit = 20;

    std::string id;  // UUID text
    std::int64_t sampleID = unassignedSampleID;
    std::string label;
    std::vector<bool> hits;  // index = bar × 16 + step
    float volume = 0.9f;
    bool muted = false;
    bool solo = false;
    std::vector<std::int64_t> alternatives;
    bool locked = false;
    std::vector<std::int64_t> history;  // oldest first

    bool operator==(const DrumTrack&) const = default;
};

// What the drum machine plays: up to eight tracks, a length in bars and a
// swing (a signed fraction of one step; 0 is straight).
struct DrumPattern {
    static constexpr std::int64_t stepCount = 16;
    static constexpr std::size_t maxTracks = 8;
    static constexpr std::int64_t maxBars = 100000;

    std::vector<DrumTrack> tracks;
    double swing = 0;
    std::int64_t bars = 1;

    DrumPattern() = default;
    DrumPattern(std::vector<DrumTrack> tracks, double swing, std::int64_t bars)
        : tracks(std::move(tracks)), swing(swing), bars(clampedBars(bars)) {}

    static std::int64_t clampedBars(std::int64_t bars) { return std::clamp<std::int64_t>(bars, 1, maxBars); }
    std::int64_t totalSteps() const { return bars * stepCount; }
    bool isFull() const { return tracks.size() >= maxTracks; }
    const std::vector<DrumTrack>& trackList() const { return tracks; }

    bool operator==(const DrumPattern&) const = default;
};

}  // namespace velk
