/*
 * Moves a looping preview between playing, pausing and stopped, and answers each event with the
 * one action the owner must carry out. A Play is confirmed by soundStarted, soundEnded turns it
 * into a Wait, and pauseElapsed with that Wait's token plays the next piece. Tokens come from one
 * rising counter, so a late event from an earlier phase no longer matches.
 */
#include "VelkCore/Features/Recording/Split/SplitPreview.hpp"

#include <limits>
#include <utility>

namespace velk {

std::optional<std::int64_t> SplitPreview::token(std::int64_t fromPlayerID) {
    // -id must stay representable and positive.
    if (fromPlayerID <= -1 && fromPlayerID >= std::numeric_limits<std::int64_t>::min() + 2) return -fromPlayerID;
    return std::nullopt;
}

std::optional<std::int64_t> SplitPreview::playingPiece() const {
    if (const auto* p = std::get_if<Playing>(&phase_)) return p->piece;
    return std::nullopt;
}

std::int64_t SplitPreview::token() const {
    if (const auto* p = std::get_if<Playing>(&phase_)) return p->token;
    if (const auto* p = std::get_if<Pausing>(&phase_)) return p->token;
    // The counter is raised before use, so 0 is never handed out and here means stopped.
    return 0;
}

SplitPreview::Action SplitPreview::playFrom(std::int64_t piece) {
    const auto token = newToken();
    phase_ = Playing{piece, token, false};
    return Play{piece, token};
}

SplitPreview::Action SplitPreview::start(std::vector<TimeSpan> spans) {
    spans_ = std::move(spans);
    if (spans_.empty()) return None{};
    return playFrom(0);
}

SplitPreview::Action SplitPreview::play(std::int64_t piece) {
    if (piece < 0 || piece >= std::int64_t(spans_.size())) return None{};
    return playFrom(piece);
}

void SplitPreview::soundStarted(std::int64_t token) {
    if (auto* p = std::get_if<Playing>(&phase_); p && !p->sounding && p->token == token) p->sounding = true;
}

SplitPreview::Action SplitPreview::soundEnded() {
    const auto* p = std::get_if<Playing>(&phase_);
    // The player's end event carries no token, so an end that arrives before the current piece was
    // confirmed as sounding belongs to an earlier sound and is dropped.
    if (!p || !p->sounding) return None{};
    const auto count = spans_.empty() ? std::int64_t(1) : std::int64_t(spans_.size());
    const auto token = newToken();
    // With 3 pieces, the end of piece 2 gives (2 + 1) % 3 = 0 and the loop starts again.
    phase_ = Pausing{(p->piece + 1) % count, token};
    return Wait{token};
}

SplitPreview::Action SplitPreview::pauseElapsed(std::int64_t token) {
    const auto* p = std::get_if<Pausing>(&phase_);
    if (!p || p->token != token || p->next < 0 || p->next >= std::int64_t(spans_.size())) return None{};
    return playFrom(p->next);
}

SplitPreview::Action SplitPreview::stop() {
    if (!isRunning()) return None{};
    newToken();
    phase_ = Stopped{};
    return Stop{};
}

SplitPreview::Action SplitPreview::interrupted() {
    if (isRunning()) {
        newToken();
        phase_ = Stopped{};
    }
    // The sound is already gone, so there is nothing for the owner to stop.
    return None{};
}

std::int64_t SplitPreview::retarget(const std::vector<TimeSpan>& old, std::int64_t index) const {
    if (index < 0 || index >= std::int64_t(old.size())) return 0;
    // An old piece from 2 to 4 s has its middle at 3 s, so after a new cut at 2.5 s the piece
    // starting there is chosen.
    const double middle = (old[std::size_t(index)].start + old[std::size_t(index)].end) / 2;
    for (std::size_t i = 0; i < spans_.size(); ++i)
        if (spans_[i].start <= middle && middle < spans_[i].end) return std::int64_t(i);
    return 0;
}

SplitPreview::Action SplitPreview::cutsChanged(std::vector<TimeSpan> spans) {
    // The index held in the phase counts into the old list, so that list must outlive the swap.
    const std::vector<TimeSpan> old = std::exchange(spans_, std::move(spans));
    if (!isRunning()) return None{};
    if (spans_.empty()) {
        newToken();
        phase_ = Stopped{};
        return Stop{};
    }
    if (auto* p = std::get_if<Playing>(&phase_)) {
        if (p->piece >= 0 && p->piece < std::int64_t(old.size())) {
            const TimeSpan& was = old[std::size_t(p->piece)];
            for (std::size_t i = 0; i < spans_.size(); ++i) {
                // Only the index is renumbered; the token stays, so the player's events still
                // match.
                if (spans_[i] == was) {
                    // The same sound goes on undisturbed.
                    p->piece = std::int64_t(i);
                    return None{};
                }
            }
        }
        return playFrom(retarget(old, p->piece));
    }
    // Running but not playing leaves only a pause, so this get cannot throw.
    auto& pausing = std::get<Pausing>(phase_);
    // The running pause timer still ends this phase.
    pausing.next = retarget(old, pausing.next);
    return None{};
}

SplitPreview::Action SplitPreview::recordingChanged(std::vector<TimeSpan> spans) {
    spans_ = std::move(spans);
    if (!isRunning()) return None{};
    if (spans_.empty()) {
        newToken();
        phase_ = Stopped{};
        return Stop{};
    }
    // Old indexes mean nothing in another recording, and the new token makes a pending pause timer
    // harmless.
    return playFrom(0);
}

}  // namespace velk
