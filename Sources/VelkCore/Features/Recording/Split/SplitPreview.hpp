#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

// Plays the pieces of the recording shown in the split sheet one after
// another, with a short pause between them, looping. Plays nothing itself:
// every operation returns what the owner must do, under a token; player and
// timer events with a stale token are ignored.
class SplitPreview {
public:
    struct Playing {
        std::int64_t piece = 0;
        std::int64_t token = 0;
        bool sounding = false;
        bool operator==(const Playing&) const = default;
    };
    struct Pausing {
        std::int64_t next = 0;
        std::int64_t token = 0;
        bool operator==(const Pausing&) const = default;
    };
    struct Stopped {
        bool operator==(const Stopped&) const = default;
    };
    using Phase = std::variant<Playing, Pausing, Stopped>;

    // Play that piece under the player id playerID(token).
    struct Play {
        std::int64_t piece = 0;
        std::int64_t token = 0;
        bool operator==(const Play&) const = default;
    };
    // Wait pauseSeconds, then call pauseElapsed(token).
    struct Wait {
        std::int64_t token = 0;
        bool operator==(const Wait&) const = default;
    };
    struct Stop {
        bool operator==(const Stop&) const = default;
    };
    struct None {
        bool operator==(const None&) const = default;
    };
    using Action = std::variant<Play, Wait, Stop, None>;

    static constexpr double pauseSeconds = 0.3;
    static constexpr double maxPieceSeconds = 300;

    // Always negative, so it never meets a library sample's id.
    static std::int64_t playerID(std::int64_t token) { return -token; }
    // The token of a preview player id; nothing for ids the preview never uses.
    static std::optional<std::int64_t> token(std::int64_t fromPlayerID);

    const Phase& phase() const { return phase_; }
    const std::vector<TimeSpan>& spans() const { return spans_; }
    const std::vector<TimeSpan>& currentSpans() const { return spans_; }
    bool isRunning() const { return !std::holds_alternative<Stopped>(phase_); }
    std::optional<std::int64_t> playingPiece() const;
    std::int64_t token() const;

    Action start(std::vector<TimeSpan> spans);
    Action play(std::int64_t piece);
    void soundStarted(std::int64_t token);
    Action soundEnded();
    Action pauseElapsed(std::int64_t token);
    Action stop();
    // The player stopped the sound on its own.
    Action interrupted();
    // New pieces for the same recording: the preview stays where it was.
    Action cutsChanged(std::vector<TimeSpan> spans);
    // The sheet shows another recording.
    Action recordingChanged(std::vector<TimeSpan> spans);

private:
    std::int64_t newToken() { return ++lastToken_; }
    Action playFrom(std::int64_t piece);
    // The first piece holding the middle of old piece `index`, else 0.
    std::int64_t retarget(const std::vector<TimeSpan>& old, std::int64_t index) const;

    Phase phase_ = Stopped{};
    std::vector<TimeSpan> spans_;
    std::int64_t lastToken_ = 0;
};

}  // namespace velk
