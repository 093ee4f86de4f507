#pragma once

#include <functional>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

class Preferences;

// The drum machine's state: the open document's pattern, its session and
// the user's grooves, which it writes to the settings it was made with. The
// sequencer coordination drives the pattern; until it does, whoever holds
// the state (tests, tools) sets it.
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

    // The drum pattern of the open drum document.
    const DrumPattern& pattern() const { return pattern_.get(); }
    void setPattern(DrumPattern pattern) { pattern_.set(std::move(pattern)); }
    // The drum panel is shown (its session's flag, kept under "drum.open").
    static constexpr std::string_view openKey = "drum.open";
    bool isOpen() const { return open_.get(); }
    void setOpen(bool open) { open_.set(open); }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"pattern", &pattern_}, {"isOpen", &open_}};
    }

private:
    Preferences& defaults_;
    Observed<DrumPattern> pattern_;
    Observed<bool> open_;
    GroovesChanged groovesChanged_;
};

// The melody sequencer's state: the open melody's pattern, driven by the
// sequencer coordination (set by tests and tools until it is).
class MelodyState {
public:
    const MelodyPattern& pattern() const { return pattern_.get(); }
    void setPattern(MelodyPattern pattern) { pattern_.set(std::move(pattern)); }
    // The melody panel is shown (its session's flag, kept under "melody.open").
    static constexpr std::string_view openKey = "melody.open";
    bool isOpen() const { return open_.get(); }
    void setOpen(bool open) { open_.set(open); }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"pattern", &pattern_}, {"isOpen", &open_}};
    }

private:
    Observed<MelodyPattern> pattern_;
    Observed<bool> open_;
};

}  // namespace velk
