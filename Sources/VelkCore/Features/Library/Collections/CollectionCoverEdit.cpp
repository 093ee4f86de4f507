/*
 * Moves a cover change from Preparing through Saving to Idle, or from either busy phase to Failed.
 * The calls that report an answer return true only when both phase and token fit, and otherwise
 * leave the state untouched. Nothing here locks, so calls on one object must not overlap.
 */
#include "VelkCore/Features/Library/Collections/CollectionCoverEdit.hpp"

namespace velk {

bool CollectionCoverEdit::isBusy() const {
    return std::holds_alternative<Preparing>(phase) || std::holds_alternative<Saving>(phase);
}

std::optional<std::int64_t> CollectionCoverEdit::collectionID() const {
    // A failure still belongs to its collection although the edit is no longer busy.
    if (const auto* failure = std::get_if<Failed>(&phase)) return failure->collectionID;
    return busyCollectionID();
}

std::optional<std::int64_t> CollectionCoverEdit::busyCollectionID() const {
    if (const auto* preparing = std::get_if<Preparing>(&phase)) return preparing->collectionID;
    if (const auto* saving = std::get_if<Saving>(&phase)) return saving->collectionID;
    return std::nullopt;
}

std::optional<int> CollectionCoverEdit::currentToken() const {
    if (const auto* preparing = std::get_if<Preparing>(&phase)) return preparing->token;
    if (const auto* saving = std::get_if<Saving>(&phase)) return saving->token;
    return std::nullopt;
}

std::optional<std::string> CollectionCoverEdit::failureMessage() const {
    if (const auto* failure = std::get_if<Failed>(&phase)) return failure->message;
    return std::nullopt;
}

int CollectionCoverEdit::pick(std::int64_t collection) {
    // Raised even while busy: if pick 1 is pending and pick 2 follows, answers carrying 1 no
    // longer match.
    ++token;
    phase = Preparing{collection, token};
    return token;
}

bool CollectionCoverEdit::prepared(int answer) {
    const auto* preparing = std::get_if<Preparing>(&phase);
    if (!preparing || preparing->token != answer) return false;
    // The new phase is built in full before the assignment destroys the one `preparing` points
    // into.
    phase = Saving{preparing->collectionID, preparing->token};
    return true;
}

bool CollectionCoverEdit::failed(const std::string& message, int answer) {
    const std::optional<int> current = currentToken();
    if (!current || *current != answer) return false;
    // Failed is built before the assignment, so busyCollectionID still sees the busy phase; the
    // token check above guarantees it has a value.
    phase = Failed{message, *busyCollectionID()};
    return true;
}

bool CollectionCoverEdit::saved(int answer) {
    const auto* saving = std::get_if<Saving>(&phase);
    if (!saving || saving->token != answer) return false;
    phase = Idle{};
    return true;
}

void CollectionCoverEdit::dismissFailure() {
    if (std::holds_alternative<Failed>(phase)) phase = Idle{};
}

// The token is kept, so a late answer to an earlier pick cannot match the next one.
void CollectionCoverEdit::reset() { phase = Idle{}; }

}  // namespace velk
