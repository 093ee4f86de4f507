/*
 * Moves one phase value between opening, ready, refreshing and failed, completing an open only
 * when its token equals the current claim.
 */
#include "VelkCore/Features/Library/List/Filtering/LibraryPhase.hpp"

namespace velk {

std::optional<std::int64_t> LibraryPhase::beginOpening() {
    switch (state) {
        case State::ready:
        case State::refreshing:
            return std::nullopt;
        case State::failed:
            state = State::opening;
            return ++claim_;
        case State::opening:
            // A new phase is already opening with claim 0, so the first caller gets token 1 and a
            // second caller gets none.
            if (claim_ != 0) return std::nullopt;
            claim_ = 1;
            return claim_;
    }
    return std::nullopt;
}

bool LibraryPhase::opened(std::int64_t token) {
    if (state != State::opening || claim_ == 0 || token != claim_) return false;
    state = State::ready;
    claim_ = 0;
    return true;
}

void LibraryPhase::failed() {
    state = State::failed;
    claim_ = 0;
}

bool LibraryPhase::beginRefreshing() {
    if (state != State::ready) return false;
    state = State::refreshing;
    return true;
}

void LibraryPhase::finishedRefreshing() {
    // A failure during the refresh stays failed.
    if (state == State::refreshing) state = State::ready;
}

}  // namespace velk
