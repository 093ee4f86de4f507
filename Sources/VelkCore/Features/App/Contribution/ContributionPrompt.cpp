/*
 * Decides whether to ask about sharing and remembers that the question was shown; an absent flag
 * reads as not shown.
 */
#include "VelkCore/Features/App/Contribution/ContributionPrompt.hpp"

#include "VelkCore/Support/State/Preferences.hpp"

namespace velk::ContributionPrompt {

bool shouldAsk(std::int64_t eligibleCount, bool enabled, bool alreadyShown) {
    // The threshold is included: 19 eligible labels do not ask, 20 do.
    return !enabled && !alreadyShown && eligibleCount >= threshold;
}

bool shouldAsk(std::int64_t eligibleCount, bool enabled, const Preferences& defaults) {
    return shouldAsk(eligibleCount, enabled, defaults.boolValue(shownKey).value_or(false));
}

void rememberShown(Preferences& defaults) { defaults.set(shownKey, true); }

}  // namespace velk::ContributionPrompt
