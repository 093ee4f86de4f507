#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

namespace velk {

// What the effects drawer is busy with, one thing at a time, and the
// generation tokens that keep work started under an older state from
// changing a newer one. A plain value; a request that does not fit the
// phase or token changes nothing and says so by its result.
struct EffectsActivity {
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct LoadingEffect {
        bool operator==(const LoadingEffect&) const = default;
    };
    struct ChangingChain {
        bool operator==(const ChangingChain&) const = default;
    };
    struct ChoosingBounceTarget {
        bool operator==(const ChoosingBounceTarget&) const = default;
    };
    struct Bouncing {
        std::int64_t saved = 0;
        std::int64_t total = 0;
        bool operator==(const Bouncing&) const = default;
    };
    using Phase = std::variant<Idle, LoadingEffect, ChangingChain, ChoosingBounceTarget, Bouncing>;
    using Token = std::int64_t;
    using Counts = std::pair<std::int64_t, std::int64_t>;  // saved, total

    const Phase& phase() const { return phase_; }
    bool isBusy() const { return !std::holds_alternative<Idle>(phase_); }
    bool isBouncing() const { return std::holds_alternative<Bouncing>(phase_); }
    bool isChoosingBounceTarget() const { return std::holds_alternative<ChoosingBounceTarget>(phase_); }
    // False only while a bounce target is being chosen.
    bool canClose() const { return !isChoosingBounceTarget(); }
    std::optional<Counts> bounceProgress() const;

    // From idle only.
    std::optional<Token> beginLoadingEffect();
    std::optional<Token> beginChangingChain();
    std::optional<Token> beginChoosingBounceTarget();
    // Only from the target choice whose token is `after`.
    std::optional<Token> beginBounce(std::int64_t total, Token after);
    bool declineBounceTarget(Token token);
    void markSaved(std::int64_t saved, Token token);
    bool finish(Token token);
    // Ends what runs and outdates every token, except the target choice,
    // which only its own answer ends. Gives the bounce's counts.
    std::optional<Counts> cancel();

    bool operator==(const EffectsActivity&) const = default;

private:
    std::optional<Token> beginFromIdle(Phase next);

    Phase phase_ = Idle{};
    Token generation_ = 0;
};

}  // namespace velk
