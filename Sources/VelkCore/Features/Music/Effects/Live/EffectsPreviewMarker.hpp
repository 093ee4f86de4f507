#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "VelkCore/Features/Music/Effects/EffectsPlaybackPlan.hpp"

namespace velk {

// Turns the live session's status messages into playhead updates: each
// playback (its token) is shown once, errors and the end of the preview hide
// it. A value owned by the main queue.
struct EffectsPreviewMarker {
    struct Update {
        enum class Kind { show, none, hide };
        Kind kind = Kind::none;
        std::optional<PlaybackState> state;  // with `show` only

        static Update show(PlaybackState state) { return {Kind::show, std::move(state)}; }
        static Update none() { return {}; }
        static Update hide() { return {Kind::hide, std::nullopt}; }

        bool operator==(const Update&) const = default;
    };

    std::optional<EffectsPlaybackPlan> plan;
    std::optional<std::string> showing;  // the shown playback's token

    void begin(EffectsPlaybackPlan newPlan) { plan = std::move(newPlan); }
    Update stop();
    // A status message's sample, playback token, duration and error; `now`
    // is the playback clock's time, where a shown playhead starts.
    Update receive(std::optional<std::int64_t> sampleID, const std::optional<std::string>& token, double duration,
                   const std::optional<std::string>& error, double now);

    bool operator==(const EffectsPreviewMarker&) const = default;
};

}  // namespace velk
