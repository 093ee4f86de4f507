/*
 * Keeps one variant for the state of a search and moves the last good scores from state to state.
 * Starting or failing a search takes them out of the old state into the new one, success replaces
 * them, and blank text drops them. The readers look through the same variant, so the scores on
 * show and their query come from one result even while a newer query runs.
 */
#include "VelkCore/Features/Search/SoundSearchState.hpp"

#include <utility>

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

namespace {

std::string trimmed(std::string_view query) { return std::string(UnicodeText::trimmingWhitespaces(query)); }

}  // namespace

const SoundSearchResults* SoundSearchState::shown() const {
    if (const auto* ready = std::get_if<Ready>(&state_)) return &ready->results;
    if (const auto* running = std::get_if<Running>(&state_)) return running->previous ? &*running->previous : nullptr;
    if (const auto* failed = std::get_if<Failed>(&state_)) return failed->previous ? &*failed->previous : nullptr;
    return nullptr;
}

// Moves the results out and leaves the old case holding a moved-from value, so the caller has to
// assign a new state straight afterwards.
std::optional<SoundSearchResults> SoundSearchState::takePrevious() {
    if (auto* ready = std::get_if<Ready>(&state_)) return std::move(ready->results);
    if (auto* running = std::get_if<Running>(&state_)) return std::move(running->previous);
    if (auto* failed = std::get_if<Failed>(&state_)) return std::move(failed->previous);
    return std::nullopt;
}

const RowScores& SoundSearchState::scores() const {
    const auto* results = shown();
    return results ? results->scores : RowScores::empty();
}

std::string SoundSearchState::scoresQuery() const {
    const auto* results = shown();
    return results ? results->query : std::string();
}

std::optional<std::string> SoundSearchState::problem() const {
    if (const auto* failed = std::get_if<Failed>(&state_)) return failed->message;
    return std::nullopt;
}

std::optional<std::string> SoundSearchState::query() const {
    if (const auto* running = std::get_if<Running>(&state_)) return running->query;
    if (const auto* ready = std::get_if<Ready>(&state_)) return ready->results.query;
    if (const auto* failed = std::get_if<Failed>(&state_)) return failed->query;
    return std::nullopt;
}

void SoundSearchState::begin(std::string_view query) {
    std::string text = trimmed(query);
    if (text.empty()) {
        state_ = Idle{};
        return;
    }
    // The right side is built in full before the assignment destroys the old case, so the old
    // results survive the change. With "rain" ready, beginning "wind" gives query() "wind" while
    // scoresQuery() stays "rain".
    state_ = Running{std::move(text), takePrevious()};
}

void SoundSearchState::succeed(std::string_view query, RowScores scores) {
    state_ = Ready{{trimmed(query), std::move(scores)}};
}

void SoundSearchState::fail(std::string_view query, std::string message) {
    state_ = Failed{trimmed(query), std::move(message), takePrevious()};
}

}  // namespace velk
