/*
 * Moves between idle and one task at a time, and gives each started task a token that later calls
 * must present. A bounce passes through the target choice first and takes over from it without
 * going idle. The generation rises at each start and at a cancel, but not when a task finishes or
 * is declined: there the idle phase itself turns the old token away.
 */
#include "VelkCore/Features/Music/Effects/EffectsActivity.hpp"

namespace velk {

std::optional<EffectsActivity::Counts> EffectsActivity::bounceProgress() const {
    if (const auto* bouncing = std::get_if<Bouncing>(&phase_)) return Counts{bouncing->saved, bouncing->total};
    return std::nullopt;
}

std::optional<EffectsActivity::Token> EffectsActivity::beginFromIdle(Phase next) {
    if (isBusy()) return std::nullopt;
    phase_ = next;
    return ++generation_;
}

std::optional<EffectsActivity::Token> EffectsActivity::beginLoadingEffect() { return beginFromIdle(LoadingEffect{}); }

std::optional<EffectsActivity::Token> EffectsActivity::beginChangingChain() { return beginFromIdle(ChangingChain{}); }

std::optional<EffectsActivity::Token> EffectsActivity::beginChoosingBounceTarget() {
    return beginFromIdle(ChoosingBounceTarget{});
}

std::optional<EffectsActivity::Token> EffectsActivity::beginBounce(std::int64_t total, Token after) {
    if (!isChoosingBounceTarget() || after != generation_) return std::nullopt;
    phase_ = Bouncing{0, total};
    // The choice's token is outdated at once: with 4 for the choice the bounce gets 5, and
    // finish(4) can no longer end it.
    generation_ = after + 1;
    return generation_;
}

bool EffectsActivity::declineBounceTarget(Token token) {
    if (!isChoosingBounceTarget() || token != generation_) return false;
    phase_ = Idle{};
    return true;
}

void EffectsActivity::markSaved(std::int64_t saved, Token token) {
    auto* bouncing = std::get_if<Bouncing>(&phase_);
    if (bouncing && token == generation_) bouncing->saved = saved;
}

bool EffectsActivity::finish(Token token) {
    if (!isBusy() || token != generation_) return false;
    phase_ = Idle{};
    return true;
}

std::optional<EffectsActivity::Counts> EffectsActivity::cancel() {
    if (isChoosingBounceTarget()) return std::nullopt;
    // Read before the phase is replaced, since the counts live inside the Bouncing value.
    const std::optional<Counts> counts = bounceProgress();
    phase_ = Idle{};
    ++generation_;
    return counts;
}

}  // namespace velk
