#pragma once

#include <cstdint>
#include <optional>

namespace velk {

// Whether the library is opening, ready, refreshing or failed, and the one
// claim to open it: a stale or foreign open can never complete the phase.
class LibraryPhase {
public:
    enum class State : std::uint8_t { opening, ready, refreshing, failed };

    LibraryPhase() = default;
    explicit LibraryPhase(State state) : state(state) {}

    State state = State::opening;

    bool isOpening() const { return state == State::opening; }
    bool isReady() const { return state == State::ready; }
    bool isRefreshing() const { return state == State::refreshing; }
    bool isFailed() const { return state == State::failed; }

    // The claim to open under; none while ready or refreshing, or while
    // another open holds the claim.
    std::optional<std::int64_t> beginOpening();
    // Completes an open made under `token`; false for any other token.
    bool opened(std::int64_t token);
    void failed();
    bool beginRefreshing();
    void finishedRefreshing();

    bool operator==(const LibraryPhase&) const = default;

private:
    std::int64_t claim_ = 0;  // 0: no claim
};

}  // namespace velk
