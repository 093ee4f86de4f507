#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Music/Playback/PlaybackRules.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

class Preferences;

// Playback mode and the preview being tracked. The mode is read from the
// settings when made; the playback coordination adds the heard timers.
class PlaybackStore {
public:
    explicit PlaybackStore(const Preferences& defaults) : mode_(PlaybackModes::load(defaults)) {}

    PlaybackMode mode() const { return mode_.get(); }
    void setMode(PlaybackMode mode) { mode_.set(mode); }
    // The sample whose preview plays and is tracked.
    std::optional<std::int64_t> preview() const { return preview_.get(); }
    void setPreview(std::optional<std::int64_t> id) { preview_.set(id); }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"mode", &mode_}, {"preview", &preview_}};
    }

private:
    Observed<PlaybackMode> mode_;
    Observed<std::optional<std::int64_t>> preview_;
};

}  // namespace velk
