#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/Features/Music/Drums/DrumSteps.hpp"

namespace velk {

// One row of the drum machine: a library sample with an on/off flag for
// every sixteenth-note step of the pattern.
//
// The steps are shared between copies: the drum state copies the whole
// pattern at every toggle and keeps a hundred undo steps of it, and at
// 100,000 bars a track holds 1.6 million steps. An edit replaces a track's
// steps whole, so a copy never sees another's change; the new steps share
// every block of the old ones but the one the edit changed.
struct DrumTrack {
    using Hits = DrumSteps;

    // A track without a sound.
    static constexpr std::int64_t unassignedSampleID = 0;
    static constexpr std::size_t historyLimit = 20;
    static constexpr float newTrackVolume = 0.9f;

    std::string id;  // UUID text, upper case
    std::int64_t sampleID = unassignedSampleID;
    std::string label;

    // index = bar × 16 + step
    const Hits& hits() const { return hits_ ? *hits_ : noHits(); }
    void setHits(Hits hits) { hits_ = std::make_shared<const Hits>(std::move(hits)); }
    // Steps that other tracks may hold too (a cleared pattern's rests).
    void shareHits(std::shared_ptr<const Hits> hits) { hits_ = std::move(hits); }
    // Whether two tracks hold the very same steps (not merely equal ones).
    bool sharesHitsWith(const DrumTrack& other) const { return hits_ == other.hits_; }
    bool anyHit() const;

    float volume = newTrackVolume;
    bool muted = false;
    bool solo = false;
    std::vector<std::int64_t> alternatives;
    bool locked = false;
    std::vector<std::int64_t> history;  // oldest first

    // Field by field; shared steps compare equal without reading them.
    bool operator==(const DrumTrack& other) const;

private:
    static const Hits& noHits();

    std::shared_ptr<const Hits> hits_;
};

// What the drum machine plays: up to eight tracks, a length in bars and a
// swing (a signed fraction of one step; 0 is straight). Every edit keeps each
// track's steps exactly `totalSteps` long; a track is named by its id, and an
// id that names no track changes nothing.
struct DrumPattern {
    static constexpr std::int64_t stepCount = 16;
    static constexpr std::size_t maxTracks = 8;
    static constexpr std::int64_t maxBars = 100000;
    static constexpr double maxSwing = 0.5;
    // The tempo a groove made from a pattern may carry.
    static constexpr double minGrooveBPM = 20;
    static constexpr double maxGrooveBPM = 300;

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

    // False, and nothing changes, when the pattern is full. With `starter`
    // the track gets a first rhythm: the groove's for its role (counting the
    // tracks of that role already there), else its category's.
    bool addTrack(std::int64_t sampleID, std::string label, const std::optional<std::string>& category,
                  std::vector<std::int64_t> alternatives = {}, bool starter = true,
                  const std::optional<DrumPreset>& preset = std::nullopt, std::optional<std::int64_t> at = std::nullopt);
    // A step outside the pattern is ignored.
    void toggle(std::string_view track, std::int64_t step);
    void toggleMuted(std::string_view track);
    void toggleSolo(std::string_view track);
    void toggleLocked(std::string_view track);
    // As given; sanitized() clamps.
    void setVolume(float volume, std::string_view track);
    void setLabel(std::string label, std::string_view track);
    void addAlternative(std::int64_t sampleID, std::string_view track);
    // Remembers the sample replaced (the last 20); the same sample changes nothing.
    void replaceSample(std::string_view track, std::int64_t with);
    // The last remembered sample, now the track's; none with no history.
    std::optional<std::int64_t> restorePreviousSample(std::string_view track);
    void clearHits();
    void removeTrack(std::string_view id);
    // Clamped to 1...100000; steps that still fit are kept, new ones are off.
    void setBars(std::int64_t bars);
    void setSwing(double swing) { this->swing = swing; }
    // At most 8 tracks, steps fitted to the length, volumes within 0...1
    // (0.9 when not a number), histories of 20, swing within ±0.5.
    DrumPattern sanitized() const;

    // Row titles: category display names, numbered "#n" where several tracks
    // carry the same label.
    std::vector<std::string> displayLabels() const;

    // Every track gets the groove's bar for its role and occurrence, repeated
    // over the pattern; the swing becomes the groove's.
    void apply(const DrumPreset& preset);
    // A user groove of every track's first bar; none without a name or
    // without any step on.
    std::optional<DrumPreset> makePreset(std::string_view name, std::string id, double bpm) const;

    // "tracks", "swing" and "bars"; throws RecordCodingError for a number
    // JSON cannot hold, or for a text that does not read as a pattern.
    std::string toJson() const;
    static DrumPattern fromJson(std::string_view json);

    bool operator==(const DrumPattern&) const = default;

private:
    DrumTrack* track(std::string_view id);
    // One bar repeated over the whole pattern.
    DrumTrack::Hits repeated(const std::vector<bool>& bar) const;
};

}  // namespace velk
