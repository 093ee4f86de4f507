/*
 * Decides whether a preview's playback marker is shown, hidden or left alone. The token last shown
 * is kept in showing, so a repeated report changes nothing; a stored plan supplies the position
 * when it concerns the same sample.
 */
#include "VelkCore/Features/Music/Effects/Live/EffectsPreviewMarker.hpp"

namespace velk {

namespace {

// Asks for a hide only if something was showing, so repeated stops give no further updates.
EffectsPreviewMarker::Update hidingShown(std::optional<std::string>& showing) {
    const bool shown = showing.has_value();
    showing.reset();
    return shown ? EffectsPreviewMarker::Update::hide() : EffectsPreviewMarker::Update::none();
}

}  // namespace

EffectsPreviewMarker::Update EffectsPreviewMarker::stop() {
    plan.reset();
    return hidingShown(showing);
}

EffectsPreviewMarker::Update EffectsPreviewMarker::receive(std::optional<std::int64_t> sampleID,
                                                           const std::optional<std::string>& token, double duration,
                                                           const std::optional<std::string>& error, double now) {
    // An error hides even when nothing was showing, and leaves the plan in place.
    if (error) {
        showing.reset();
        return Update::hide();
    }
    if (!sampleID || !token) return hidingShown(showing);
    // Showing again would restart the marker at the new time.
    if (token == showing) return Update::none();
    showing = token;
    if (plan && plan->sampleID == *sampleID) return Update::show(plan->state(now));
    // Another sample than the plan's: its whole length from the start, with
    // no moving playhead, since nothing says where in it playback is.
    PlaybackState state;
    state.playing = PlaybackState::Playing{*sampleID, now};
    state.startSeconds = 0;
    state.duration = duration;
    state.rate = 1;
    state.tracksPlayhead = false;
    state.looping = false;
    state.loopFrom = 0;
    state.loopGap = 0;
    return Update::show(state);
}

}  // namespace velk
