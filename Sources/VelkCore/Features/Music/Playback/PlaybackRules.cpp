/*
 * Decides which play request counts, when a started sound has been heard, how long short sounds
 * pause, and how captured blocks join into one take. The pieces share no state and read no clock:
 * callers pass in times and events and act on the answers. A request or start handed out by begin
 * or start has to come back unchanged to settle or confirm, which compare it with what was stored.
 */
#include "VelkCore/Features/Music/Playback/PlaybackRules.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {

// Numbers begin at 1, so a default request with id 0 never matches one made here. Earlier requests
// stay in awaiting_ until they settle.
PlaybackRequest PlaybackOrder::begin(std::int64_t sampleID) {
    ++lastID_;
    newest_ = PlaybackRequest{lastID_, sampleID};
    awaiting_.insert(lastID_);
    return *newest_;
}

// Erasing the id makes each request settle once. After requests 1 and 2, settling 1 gives
// superseded, 2 gives current, and 2 again gives alreadySettled. After stop, an outstanding one
// gives superseded.
PlaybackOrder::Verdict PlaybackOrder::settle(const PlaybackEvent& event) {
    if (awaiting_.erase(event.request.id) == 0) return Verdict::alreadySettled;
    return newest_ == event.request ? Verdict::current : Verdict::superseded;
}

namespace PlaybackModes {

// These strings are what save stores, so load and fromRawValue must keep accepting them.
std::string_view rawValue(PlaybackMode mode) { return mode == PlaybackMode::loop ? "loop" : "oneShot"; }

std::optional<PlaybackMode> fromRawValue(std::string_view raw) {
    if (raw == "oneShot") return PlaybackMode::oneShot;
    if (raw == "loop") return PlaybackMode::loop;
    return std::nullopt;
}

PlaybackMode toggled(PlaybackMode mode) {
    return mode == PlaybackMode::loop ? PlaybackMode::oneShot : PlaybackMode::loop;
}

bool stopsSound(PlaybackMode from, PlaybackMode to) {
    return from == PlaybackMode::loop && to == PlaybackMode::oneShot;
}

PlaybackMode load(const Preferences& defaults) {
    return defaults.string(defaultsKey) == "loop" ? PlaybackMode::loop : PlaybackMode::oneShot;
}

void save(PlaybackMode mode, Preferences& defaults) {
    defaults.set(defaultsKey, std::string(rawValue(mode)));
}

}  // namespace PlaybackModes

// 1.2 s of material at rate 2 lasts 0.6 s, so it counts after 0.3 s. Zero, negative or NaN input
// fails the test and gives the full second.
double HeardGate::heardAfter(double playedSeconds, double rate) {
    if (playedSeconds > 0 && rate > 0) return std::min(playedSeconds / rate * 0.5, 1.0);
    return 1.0;
}

HeardGate::Start HeardGate::start(std::int64_t id, double delay, double now) {
    ++nextToken_;
    // NaN is tested apart because std::max would return it here. The token tells two starts of one
    // sample apart even when their deadlines are equal.
    const Start started{id, now + (std::isnan(delay) ? 0.0 : std::max(delay, 0.0)), nextToken_};
    starts_[id] = started;
    return started;
}

bool HeardGate::confirm(const Start& start, double now, bool stillAudible) {
    const auto found = starts_.find(start.id);
    // A replaced start fails here before anything is erased, so a late check for it cannot remove
    // the newer one.
    if (found == starts_.end() || !(found->second == start)) return false;
    if (!stillAudible) {
        starts_.erase(found);
        return false;
    }
    if (start.deadline <= now) {
        starts_.erase(found);
        return true;
    }
    // Too early: the entry stays, and the caller can ask again.
    return false;
}

std::set<std::int64_t> HeardGate::waiting() const {
    std::set<std::int64_t> ids;
    for (const auto& entry : starts_) ids.insert(entry.first);
    return ids;
}

namespace AutoplayGap {
// A sound of 0.4 s gets 0.5 s of silence; one of exactly 1 s, or with an unknown length of 0, gets
// none.
double forSample(double duration) {
    return duration > 0 && duration < shortSampleSeconds ? pauseSeconds : 0.0;
}
}  // namespace AutoplayGap

PlaybackRecording::PlaybackRecording(double sampleRate, int channels)
    : sampleRate_(sampleRate), samples_(std::size_t(std::max(channels, 1))) {}

// The first block fixes the time origin. At 48000 the tolerance is 96 frames: with 48000 held, a
// block at 1.001 s aims at 48048 and is simply joined on, one at 1.01 s follows 480 silent frames,
// and one at 0.99 s replaces the last 480.
void PlaybackRecording::append(const Channels& block, double seconds) {
    if (block.empty() || block.size() != samples_.size()) return;
    if (!startSeconds_) {
        startSeconds_ = seconds;
        samples_ = block;
        return;
    }
    const double targetFrame = std::round((seconds - *startSeconds_) * sampleRate_);
    const auto current = std::int64_t(samples_[0].size());
    const auto tolerance = std::int64_t(sampleRate_ * 0.002);
    std::int64_t position = current;
    // Tested before the cast, since converting NaN or infinity to an integer is undefined.
    if (!std::isfinite(targetFrame)) return;
    const auto target = std::int64_t(targetFrame);
    if (std::llabs(target - current) > tolerance) position = std::max<std::int64_t>(target, 0);
    // Growing fills the gap with silence and shrinking cuts the overlap; either way all channels
    // are equally long before the block is added.
    for (auto& channel : samples_) channel.resize(std::size_t(position), 0.0f);
    const std::size_t length = block[0].size();
    for (std::size_t c = 0; c < samples_.size(); ++c) {
        const std::size_t n = std::min(block[c].size(), length);
        samples_[c].insert(samples_[c].end(), block[c].begin(), block[c].begin() + std::ptrdiff_t(n));
    }
}

std::optional<PlaybackRecording::Channels> PlaybackRecording::loop(double start, double seconds) const {
    if (!startSeconds_) return std::nullopt;
    const double first = std::round(sampleRate_ * (start - *startSeconds_));
    const double count = std::round(seconds * sampleRate_);
    // The range is checked while still in doubles, before any iterator is formed. With the take
    // starting at 10 s and a rate of 48000, 0.25 s from 10.5 s needs frames 24000 to 36000.
    if (!std::isfinite(first) || !std::isfinite(count) || first < 0 || count <= 0 ||
        first + count > double(samples_[0].size()))
        return std::nullopt;
    Channels out;
    for (const auto& channel : samples_)
        out.emplace_back(channel.begin() + std::ptrdiff_t(first), channel.begin() + std::ptrdiff_t(first + count));
    return out;
}

}  // namespace velk
