/*
 * Holds one of three states and lets it move only from Idle to AskingPermission to Recording and
 * back to Idle, or from AskingPermission back to Idle when starting fails. Every change goes
 * through move, which does nothing unless the current state is the expected one.
 */
#pragma once

#include <variant>

namespace velk {

// What the record button shows.
class RecordingPhase {
public:
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct AskingPermission {
        bool operator==(const AskingPermission&) const = default;
    };
    struct Recording {
        float level = 0;
        double seconds = 0;
        bool operator==(const Recording&) const = default;
    };

    bool isStarting() const { return std::holds_alternative<AskingPermission>(state_); }
    bool isRecording() const { return std::holds_alternative<Recording>(state_); }
    float level() const { return isRecording() ? std::get<Recording>(state_).level : 0; }
    double seconds() const { return isRecording() ? std::get<Recording>(state_).seconds : 0; }

    bool beginStarting() { return move<Idle>(AskingPermission{}); }
    bool started() { return move<AskingPermission>(Recording{}); }
    void startFailed() { move<AskingPermission>(Idle{}); }
    // Reports after the phase ended are ignored.
    bool progress(float level, double seconds) { return move<Recording>(Recording{level, seconds}); }
    bool end() { return move<Recording>(Idle{}); }

    bool operator==(const RecordingPhase&) const = default;

private:
    // To is deduced from the argument, so callers name only From.
    template <typename From, typename To>
    bool move(To to) {
        if (!std::holds_alternative<From>(state_)) return false;
        state_ = to;
        return true;
    }
    // Idle must be given explicitly, since a variant otherwise starts as its first alternative,
    // here Recording.
    std::variant<Recording, Idle, AskingPermission> state_ = Idle{};
};

}  // namespace velk
