#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

class Preferences;

// One play request: its place in the order and the sound it asked for.
struct PlaybackRequest {
    std::uint64_t id = 0;
    std::int64_t sampleID = 0;
    bool operator==(const PlaybackRequest&) const = default;
};

// What became of a request's decode.
struct PlaybackEvent {
    enum class Kind { decoded, failed };
    Kind kind = Kind::decoded;
    PlaybackRequest request;

    static PlaybackEvent decoded(PlaybackRequest r) { return {Kind::decoded, r}; }
    static PlaybackEvent failed(PlaybackRequest r) { return {Kind::failed, r}; }
    bool operator==(const PlaybackEvent&) const = default;
};

// Which of several overlapping play requests is the current one, so a slow
// decode that finishes after a newer request never starts a sound.
class PlaybackOrder {
public:
    enum class Verdict { current, superseded, alreadySettled };

    const std::optional<PlaybackRequest>& current() const { return newest_; }
    PlaybackRequest begin(std::int64_t sampleID);
    // No request is current any more; outstanding ones still settle once.
    void stop() { newest_.reset(); }
    bool isCurrent(const PlaybackRequest& request) const { return newest_ == request; }
    // Decoded or failed alike: the caller decides what a current failure means.
    Verdict settle(const PlaybackEvent& event);

    bool operator==(const PlaybackOrder&) const = default;

private:
    std::uint64_t lastID_ = 0;
    std::optional<PlaybackRequest> newest_;
    std::set<std::uint64_t> awaiting_;
};

// Playing a sound once or looping it; kept in the settings.
enum class PlaybackMode { oneShot, loop };

namespace PlaybackModes {
inline constexpr std::string_view defaultsKey = "playback.mode";
std::string_view rawValue(PlaybackMode mode);
std::optional<PlaybackMode> fromRawValue(std::string_view raw);
inline constexpr PlaybackMode allCases[] = {PlaybackMode::oneShot, PlaybackMode::loop};
PlaybackMode toggled(PlaybackMode mode);
// Only switching looping off stops what plays.
bool stopsSound(PlaybackMode from, PlaybackMode to);
// `loop` only for exactly "loop"; anything else or nothing is `oneShot`.
PlaybackMode load(const Preferences& defaults);
void save(PlaybackMode mode, Preferences& defaults);
}  // namespace PlaybackModes

// When a started sound counts as heard (what the play history records).
class HeardGate {
public:
    struct Start {
        std::int64_t id = 0;
        double deadline = 0;  // seconds on the caller's clock
        std::uint64_t token = 0;
        bool operator==(const Start&) const = default;
    };

    // Half the real playing time, never more than a second.
    static double heardAfter(double playedSeconds, double rate);

    // Replaces any earlier start of the same sample.
    Start start(std::int64_t id, double delay, double now);
    // True once, for the start still in place, when its deadline has come
    // and it is still audible; an inaudible start is dropped.
    bool confirm(const Start& start, double now, bool stillAudible);
    void stop(std::int64_t id) { starts_.erase(id); }
    void stopAll() { starts_.clear(); }
    std::set<std::int64_t> waiting() const;

    bool operator==(const HeardGate&) const = default;

private:
    std::map<std::int64_t, Start> starts_;
    std::uint64_t nextToken_ = 0;
};

// The silence very short sounds get between loop passes when the selection
// plays automatically.
namespace AutoplayGap {
inline constexpr double shortSampleSeconds = 1.0;
inline constexpr double pauseSeconds = 0.5;
double forSample(double duration);
}  // namespace AutoplayGap

// Timed blocks of captured output joined into one continuous take: small
// clock jitter is absorbed, gaps stay silent, overlaps overwrite.
class PlaybackRecording {
public:
    using Channels = std::vector<std::vector<float>>;

    PlaybackRecording(double sampleRate, int channels);

    // One block (one array per channel) whose first frame played at `seconds`.
    void append(const Channels& block, double seconds);
    // `seconds` of the take from host-clock second `start`; nothing when any
    // of it lies outside what was captured.
    std::optional<Channels> loop(double start, double seconds) const;

    double sampleRate() const { return sampleRate_; }
    const Channels& samples() const { return samples_; }
    std::optional<double> startSeconds() const { return startSeconds_; }

private:
    double sampleRate_;
    Channels samples_;
    std::optional<double> startSeconds_;
};

}  // namespace velk
