#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"

#include <algorithm>

#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingHost.hpp"

namespace velk {

LabelSharingCoordinator::LabelSharingCoordinator(LabelSharingHost& host) : host_(host) {
    // Read in this order.
    exportManualLabelsOnly_.set(host_.preferences().boolValue(exportManualOnlyKey).value_or(false));
    contributionEnabled_.set(host_.preferences().boolValue(contributionKey).value_or(false));
}

void LabelSharingCoordinator::setExportManualLabelsOnly(bool manualOnly) {
    exportManualLabelsOnly_.set(manualOnly);
    host_.preferences().set(exportManualOnlyKey, manualOnly);
}

void LabelSharingCoordinator::setContributionEnabled(bool enabled) {
    contributionEnabled_.set(enabled);
    host_.preferences().set(contributionKey, enabled);
    if (enabled) refreshContributionEligibility();
}

void LabelSharingCoordinator::refreshContributionEligibility() {
    host_.notePlaceholder("refreshContributionEligibility");
}

int LabelSharingCoordinator::eligibilityRefreshes() const {
    const auto& calls = host_.placeholderCalls();
    return static_cast<int>(std::count(calls.begin(), calls.end(), "refreshContributionEligibility"));
}

void LabelSharingCoordinator::maybePresentContributionPrompt() {
    host_.notePlaceholder("maybePresentContributionPrompt");
}

}  // namespace velk
