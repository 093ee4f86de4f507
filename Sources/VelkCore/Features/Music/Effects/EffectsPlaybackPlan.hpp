#pragma once

#include <cstdint>
#include <optional>

#include "VelkCore/Features/Music/Playback/SamplePlayer.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"

namespace velk {

// What the plug-in host plays of a sample when it is heard through the
// effect chain: a window of the file of at most five minutes (the host
// decodes the same window), where playback starts in it, whether it loops,
// the rate, and whether a moving playhead may be drawn.
struct EffectsPlaybackPlan {
    // The longest window a plan covers, in seconds.
    static constexpr double maxSeconds = 300;
    // Below this start second a plain sound is played from a window that
    // begins at 0, which still holds at least three minutes after the start.
    static constexpr double longStartSeconds = 119;

    std::int64_t sampleID = 0;
    std::optional<SampleTrim> region;  // none: the whole file
    double regionStart = 0;
    double regionEnd = 0;
    double startAt = 0;
    bool looping = false;
    float rate = 1;
    bool tracksPlayhead = true;

    // The window of `region` (the whole file without one), capped at
    // maxSeconds; `startAt` (the window's start when none) placed inside it.
    EffectsPlaybackPlan(std::int64_t sampleID, double fileDuration, std::optional<SampleTrim> region,
                        std::optional<double> startAt, bool looping, float rate);

    // A plan for playing from second `from`: the active trim is kept while
    // the start lies in it and the edit keeps the file's timeline; an edit
    // that changes the sound plays from `from` to the end with that edit.
    static EffectsPlaybackPlan forPlayback(std::int64_t sampleID, double fileDuration,
                                           const std::optional<SampleTrim>& activeTrim, double from, bool fullFile,
                                           bool looping, float rate);

    // The playhead of this plan started at `startedAt`.
    PlaybackState state(double startedAt) const;

    // Finite positive rates are kept within 1/32...32; any other gives 1.
    static float limitedRate(float rate);

    bool operator==(const EffectsPlaybackPlan&) const = default;
};

}  // namespace velk
