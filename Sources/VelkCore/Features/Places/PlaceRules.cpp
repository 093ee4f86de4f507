/*
 * Holds the decisions behind choosing a place: rounding a location fix, recentring after a pin
 * moves, wording a search result and telling when a place needs saving. PinFollow and
 * DeferredPlace carry state from one call to the next, and asking them for an answer also clears
 * that state.
 */
#include "VelkCore/Features/Places/PlaceRules.hpp"

#include <cmath>

#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

std::optional<GeoPoint> LocationFix::place() const {
    // The negated test refuses NaN as well as infinite and negative accuracies.
    if (!(std::isfinite(accuracy) && accuracy >= 0.0)) return std::nullopt;
    constexpr double scale = 10000.0;  // 10^decimals
    // std::round rounds halves away from zero.
    return GeoPoint::make(std::round(latitude * scale) / scale, std::round(longitude * scale) / scale);
}

std::optional<GeoPoint> PinFollow::recenterTarget(const std::optional<GeoPoint>& after) {
    const std::optional<GeoPoint> spot = clickedSpot_;
    // Cleared before the comparison, so one click holds back at most one recentring.
    clickedSpot_.reset();
    if (!after || (spot && *spot == *after)) return std::nullopt;
    return after;
}

namespace PlaceSearch {

std::optional<std::string> query(std::string_view from) {
    const std::string_view trimmed = UnicodeText::trimmingWhitespacesAndNewlines(from);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

std::string searchingNote() { return "Searching\u2026"; }

PlaceSearchOutcome outcome(std::string_view query, const std::vector<PlaceCandidate>& candidates) {
    if (!candidates.empty()) {
        const PlaceCandidate& first = candidates.front();
        // Only the first candidate is considered. A point without a name is returned with no note.
        if (auto point = GeoPoint::wrapping(first.latitude, first.longitude)) {
            if (!first.name) return {point, std::nullopt};
            return {point, "Found " + *first.name + "."};
        }
    }
    const std::string_view trimmed = UnicodeText::trimmingWhitespacesAndNewlines(query);
    return {std::nullopt, "Nothing found for \u201C" + std::string(trimmed) + "\u201D."};
}

PlaceSearchOutcome unreachable() { return {std::nullopt, "The place search could not be reached."}; }

}  // namespace PlaceSearch

void DeferredPlace::show(const std::optional<GeoPoint>& place) {
    place_ = place;
    hasPending_ = false;
}

void DeferredPlace::click(const std::optional<GeoPoint>& place) {
    place_ = place;
    hasPending_ = true;
}

std::optional<DeferredPlace::Save> DeferredPlace::flush(const std::optional<GeoPoint>& saved) {
    if (!hasPending_) return std::nullopt;
    hasPending_ = false;
    // Clicking away and back to the saved place leaves nothing to save. A Save holding an empty
    // place differs from no Save: it records that the place was removed.
    if (place_ == saved) return std::nullopt;
    return Save{place_};
}

std::optional<DeferredPlace::Save> DeferredPlace::setNow(const std::optional<GeoPoint>& place,
                                                         const std::optional<GeoPoint>& saved) {
    place_ = place;
    // Drops a waiting click, so a later flush won't save again.
    hasPending_ = false;
    if (place == saved) return std::nullopt;
    return Save{place};
}

}  // namespace velk
