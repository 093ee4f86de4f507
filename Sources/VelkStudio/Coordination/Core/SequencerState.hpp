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

// Whether a sequencer's drawer is open. The sequencer coordination keeps the
// rest of its session beside this once it exists.
struct DrumSession {
    bool isOpen = false;
    bool operator==(const DrumSession&) const = default;
};
struct MelodySession {
    bool isOpen = false;
    bool operator==(const MelodySession&) const = default;
};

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

    const DrumSession& session() const { return session_.get(); }
    void setSession(DrumSession session) { session_.set(session); }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"pattern", &pattern_}, {"session", &session_}};
    }

private:
    Preferences& defaults_;
    Observed<DrumPattern> pattern_;
    Observed<DrumSession> session_;
    GroovesChanged groovesChanged_;
};

// The melody sequencer's state: the open melody's pattern, driven by the
// sequencer coordination (set by tests and tools until it is).
class MelodyState {
public:
    const MelodyPattern& pattern() const { return pattern_.get(); }
    void setPattern(MelodyPattern pattern) { pattern_.set(std::move(pattern)); }

    const MelodySession& session() const { return session_.get(); }
    void setSession(MelodySession session) { session_.set(session); }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"pattern", &pattern_}, {"session", &session_}};
    }

private:
    Observed<MelodyPattern> pattern_;
    Observed<MelodySession> session_;
};

}  // namespace velk
