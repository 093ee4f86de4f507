#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Coordination/Core/ModelValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class LabelSharingHost;

// The training export's choice of labels and the sharing of hand-made
// labels: whether it is on, the running share and its outcome, how many
// samples could be shared, and the prompt that offers it. Main queue only.
class LabelSharingCoordinator {
public:
    // Reads the stored choices; no side effect runs (nobody observes yet).
    explicit LabelSharingCoordinator(LabelSharingHost& host);
    LabelSharingCoordinator(const LabelSharingCoordinator&) = delete;
    LabelSharingCoordinator& operator=(const LabelSharingCoordinator&) = delete;

    // Settings keys kept here.
    static constexpr std::string_view exportManualOnlyKey = "developer.exportManualOnly";
    static constexpr std::string_view contributionKey = "contribution.enabled";

    VELK_OBSERVED_LIST()
private:
    // Their setters write the setting, so they are declared by hand.
    Observed<bool> exportManualLabelsOnly_;
    [[no_unique_address]] ObservedList::Registration exportManualLabelsOnlyEntry_{
            observedList_, "exportManualLabelsOnly", exportManualLabelsOnly_};
    Observed<bool> contributionEnabled_;
    [[no_unique_address]] ObservedList::Registration contributionEnabledEntry_{
            observedList_, "contributionEnabled", contributionEnabled_};

public:
    bool exportManualLabelsOnly() const { return exportManualLabelsOnly_.get(); }
    bool contributionEnabled() const { return contributionEnabled_.get(); }
    VELK_OBSERVED_FIELD(bool, contributionRunning, setContributionRunning)
    VELK_OBSERVED_FIELD(std::optional<ContributionResult>, contributionResult, setContributionResult, Notify::always)
    VELK_OBSERVED_FIELD(std::int64_t, contributionEligibleCount, setContributionEligibleCount)
    VELK_OBSERVED_FIELD(bool, showContributionPrompt, setShowContributionPrompt)
    VELK_OBSERVED_FIELD(std::int64_t, contributionPromptCount, setContributionPromptCount)

    // Stored; every assignment writes the setting.
    void setExportManualLabelsOnly(bool manualOnly);
    // Stored; switching it on asks how many samples could be shared.
    void setContributionEnabled(bool enabled);

    // How many samples could be shared; the sharing area builds it (until
    // then the call is noted).
    void refreshContributionEligibility();
    // How often the eligibility was asked for.
    int eligibilityRefreshes() const;
    // Offers sharing once enough labels were made (until then noted).
    void maybePresentContributionPrompt();

private:
    LabelSharingHost& host_;
};

VELK_AREA(LabelSharingCoordinator);

}  // namespace velk
