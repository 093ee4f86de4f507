/*
 * Keeps an edited place apart from two kinds of late result, a click's delayed save and a location
 * lookup. A click or a new lookup raises its counter and hands the new value out; the caller
 * passes it back through setPendingChange, flush or finishFinding, where an outdated one changes
 * nothing. An edit that needs storing is returned for the caller to save. A found place ends in
 * setNow, so it also ends a click still waiting.
 */
#include "VelkCore/State/Settings/SpeciesSettingsState.hpp"

#include <utility>

#include "VelkCore/Support/Concurrency/CancelToken.hpp"

namespace velk {

SpeciesSettingsState::SpeciesSettingsState(const std::optional<GeoPoint>& place) : deferred_(DeferredPlace(place)) {}

SpeciesSettingsState::~SpeciesSettingsState() = default;

std::optional<LocationProblem> SpeciesSettingsState::problem() const {
    if (const auto* failed = std::get_if<Failed>(&phase())) return failed->problem;
    return std::nullopt;
}

void SpeciesSettingsState::cancelPendingChange() {
    if (!pendingChange_) return;
    pendingChange_->cancel();
    pendingChange_.reset();
}

void SpeciesSettingsState::show(const std::optional<GeoPoint>& place) {
    // Raising both makes an answer or save still under way stale.
    ++findingToken_;
    ++changeToken_;
    cancelPendingChange();
    setPhase(Idle{});
    deferred_.set(DeferredPlace(place));
}

SpeciesSettingsState::Token SpeciesSettingsState::click(const std::optional<GeoPoint>& place) {
    ++changeToken_;
    cancelPendingChange();
    deferred_.modify([&](DeferredPlace& deferred) { deferred.click(place); });
    return changeToken_;
}

void SpeciesSettingsState::setPendingChange(std::shared_ptr<CancelToken> task, Token token) {
    if (!task) return;
    // A newer click may come before the registration: if two clicks gave tokens 4 and 5, a task
    // arriving with 4 is cancelled and the one for 5 stays registered.
    if (token != changeToken_) {
        task->cancel();
        return;
    }
    cancelPendingChange();
    pendingChange_ = std::move(task);
}

std::optional<SpeciesSettingsState::Save> SpeciesSettingsState::flush(const std::optional<GeoPoint>& saved,
                                                                      std::optional<Token> token) {
    if (token && *token != changeToken_) return std::nullopt;
    // Raised even when nothing is pending, so the same token cannot flush twice.
    ++changeToken_;
    cancelPendingChange();
    if (!deferred_.untracked().hasPending()) return std::nullopt;
    return deferred_.modify([&](DeferredPlace& deferred) { return deferred.flush(saved); });
}

std::optional<SpeciesSettingsState::Save> SpeciesSettingsState::setNow(const std::optional<GeoPoint>& place,
                                                                       const std::optional<GeoPoint>& saved) {
    ++changeToken_;
    cancelPendingChange();
    DeferredPlace next = deferred_.untracked();
    std::optional<Save> save = next.setNow(place, saved);
    deferred_.set(std::move(next));
    return save;
}

std::optional<SpeciesSettingsState::Token> SpeciesSettingsState::beginFinding() {
    if (isFinding()) return std::nullopt;
    ++findingToken_;
    setPhase(Finding{});
    return findingToken_;
}

std::optional<SpeciesSettingsState::Save> SpeciesSettingsState::finishFinding(const Found& result, Token token,
                                                                              const std::optional<GeoPoint>& saved) {
    // The phase check drops a second answer with the same token, as finishing leaves the token
    // unchanged.
    if (token != findingToken_ || !std::holds_alternative<Finding>(phase_.untracked())) return std::nullopt;
    if (const auto* problem = std::get_if<LocationProblem>(&result)) {
        setPhase(Failed{*problem});
        return std::nullopt;
    }
    setPhase(Idle{});
    return setNow(std::get<GeoPoint>(result), saved);
}

void SpeciesSettingsState::cancelFinding() {
    // Outside a lookup nothing changes, so a shown problem stays.
    if (!std::holds_alternative<Finding>(phase_.untracked())) return;
    ++findingToken_;
    setPhase(Idle{});
}

void SpeciesSettingsState::showLocationProblem(LocationProblem problem) {
    ++findingToken_;
    setPhase(Failed{problem});
}

}  // namespace velk
