/*
 * Turns a request to play a sample from a given second into a window of the file, a start inside
 * it and a usable rate, and then into a playhead state. forPlayback chooses the trim and edit,
 * while the constructor alone measures and caps the window, so a plan built directly keeps the
 * same bounds.
 */
#include "VelkCore/Features/Music/Effects/EffectsPlaybackPlan.hpp"

#include <algorithm>
#include <cmath>

namespace velk {

float EffectsPlaybackPlan::limitedRate(float rate) {
    // The negated comparison also catches NaN. Infinity gives 1 rather than 32, while 0.01 is
    // raised to 0.03125.
    if (!(rate > 0) || !std::isfinite(rate)) return 1;
    return std::clamp(rate, 1.0f / 32.0f, 32.0f);
}

EffectsPlaybackPlan::EffectsPlaybackPlan(std::int64_t sampleID, double fileDuration, std::optional<SampleTrim> region,
                                         std::optional<double> startAt, bool looping, float rate)
    : sampleID(sampleID), region(std::move(region)), looping(looping), rate(limitedRate(rate)) {
    double start = 0;
    double end = fileDuration;
    // Uses the member, because the parameter of the same name has already been moved from.
    if (this->region) {
        start = this->region->start;
        end = this->region->end;
        tracksPlayhead = this->region->edit.speedSemitones == 0 && !this->region->edit.reverse;
    }
    // Written so that a start or end that is not a number falls back.
    regionStart = start >= 0 ? start : 0;
    // A region of 100...500 ends at 400, and an end before the start leaves an empty window.
    regionEnd = std::isnan(end) ? regionStart : std::max(regionStart, std::min(regionStart + maxSeconds, end));
    const double wanted = startAt && !std::isnan(*startAt) ? *startAt : regionStart;
    this->startAt = std::min(regionEnd, std::max(regionStart, wanted));
}

EffectsPlaybackPlan EffectsPlaybackPlan::forPlayback(std::int64_t sampleID, double fileDuration,
                                                     const std::optional<SampleTrim>& activeTrim, double from,
                                                     bool fullFile, bool looping, float rate) {
    std::optional<SampleTrim> region;
    // From second 0 the active trim is used whatever its edit, and playback begins at the trim's
    // own start, since no start is passed on below.
    if (!fullFile && from == 0) {
        region = activeTrim;
    } else if (!fullFile && from > 0 && activeTrim && activeTrim->start <= from && from < activeTrim->end &&
               !activeTrim->edit.reverse && activeTrim->edit.speedSemitones == 0) {
        region = activeTrim;
    } else if (!fullFile && activeTrim && !activeTrim->edit.isNeutral()) {
        region = SampleTrim(from, fileDuration, 0, activeTrim->edit.clamped());
    } else if (from >= longStartSeconds) {
        // Without its own window, a start at 350 would be pulled back to 300, where the cap ends a
        // window that begins at 0.
        region = SampleTrim(from, fileDuration, 0);
    }
    return EffectsPlaybackPlan(sampleID, fileDuration, std::move(region),
                               from > 0 ? std::optional<double>(from) : std::nullopt, looping, rate);
}

PlaybackState EffectsPlaybackPlan::state(double startedAt) const {
    PlaybackState state;
    state.playing = PlaybackState::Playing{sampleID, startedAt};
    state.startSeconds = startAt;
    // This is the window's end in file seconds, not its length: 100...400 gives 400.
    state.duration = regionEnd;
    state.rate = static_cast<double>(rate);
    state.tracksPlayhead = tracksPlayhead;
    state.looping = looping;
    state.loopFrom = regionStart;
    state.loopGap = 0;
    return state;
}

}  // namespace velk
