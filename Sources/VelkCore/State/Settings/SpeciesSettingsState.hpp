#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <variant>

#include "VelkCore/Features/Places/LocationFinder.hpp"
#include "VelkCore/Features/Places/PlaceRules.hpp"
#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

class CancelToken;

// The default recording place while the Species settings tab edits it, the
// lookup of the current location, and the two request tokens that let late
// results be dropped: a map click's delayed save carries the change token,
// a lookup's answer the finding token, and every newer request raises them.
// It reads and writes no library: an edit that needs storing comes back as a
// `DeferredPlace::Save`, weighed against the stored place the caller passes
// in as `saved`. Main queue only; nothing here fails.
class SpeciesSettingsState {
public:
    struct Idle {
        bool operator==(const Idle&) const = default;
    };
    struct Finding {
        bool operator==(const Finding&) const = default;
    };
    struct Failed {
        LocationProblem problem;
        bool operator==(const Failed&) const = default;
    };
    using Phase = std::variant<Failed, Idle, Finding>;
    using Save = DeferredPlace::Save;
    using Token = std::int64_t;
    using Found = std::variant<GeoPoint, LocationProblem>;

    explicit SpeciesSettingsState(const std::optional<GeoPoint>& place = std::nullopt);
    SpeciesSettingsState(const SpeciesSettingsState&) = delete;
    SpeciesSettingsState& operator=(const SpeciesSettingsState&) = delete;
    ~SpeciesSettingsState();

    const Phase& phase() const { return phase_.get(); }
    const DeferredPlace& deferred() const { return deferred_.get(); }
    const std::optional<GeoPoint>& place() const { return deferred().place(); }
    bool isFinding() const { return std::holds_alternative<Finding>(phase()); }
    std::optional<LocationProblem> problem() const;
    // Whether a delayed save is registered (for tests and reports).
    bool hasPendingChange() const { return static_cast<bool>(pendingChange_); }

    // The tab came into view with the stored place: drops every late result.
    void show(const std::optional<GeoPoint>& place);
    // A place the user set on the map; the token its delayed save carries.
    Token click(const std::optional<GeoPoint>& place);
    // Registers the delayed save of the click that gave `token`; a stale one
    // is cancelled at once.
    void setPendingChange(std::shared_ptr<CancelToken> task, Token token);
    // Ends the pending edit: what to store, if anything. With a token (the
    // delayed save) only the latest click's token acts; without (the tab
    // leaving) it always does.
    std::optional<Save> flush(const std::optional<GeoPoint>& saved, std::optional<Token> token);
    // An edit stored at once (Clear, a found place).
    std::optional<Save> setNow(const std::optional<GeoPoint>& place, const std::optional<GeoPoint>& saved);

    // The new lookup's token; none while one runs.
    std::optional<Token> beginFinding();
    // A lookup's answer: applied only with the current token while finding.
    std::optional<Save> finishFinding(const Found& result, Token token, const std::optional<GeoPoint>& saved);
    void cancelFinding();
    // Shows a problem found elsewhere; a running lookup's answer is then stale.
    void showLocationProblem(LocationProblem problem);

private:
    void cancelPendingChange();
    void setPhase(Phase phase) { phase_.set(std::move(phase)); }

    Observed<Phase> phase_{Idle{}};
    Observed<DeferredPlace> deferred_;
    Token findingToken_ = 0;
    Token changeToken_ = 0;
    std::shared_ptr<CancelToken> pendingChange_;
};

}  // namespace velk
