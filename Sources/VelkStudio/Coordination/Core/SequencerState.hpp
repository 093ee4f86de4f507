#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

class Preferences;

// The drum machine's state: its session and the user's grooves, which it
// writes to the settings it was made with. The sequencer coordination adds
// the pattern and the session document.
class DrumState {
public:
    using GroovesChanged = std::function<void()>;

    explicit DrumState(Preferences& defaults) : defaults_(defaults) {}

    Preferences& defaults() const { return defaults_; }
    // The single callback run after the user's grooves change.
    void onGroovesChanged(GroovesChanged callback) { groovesChanged_ = std::move(callback); }
    void groovesDidChange() {
        if (groovesChanged_) groovesChanged_();
    }

private:
    Preferences& defaults_;
    GroovesChanged groovesChanged_;
};

// The melody sequencer's state; the sequencer coordination adds its session.
class MelodyState {};

}  // namespace velk
