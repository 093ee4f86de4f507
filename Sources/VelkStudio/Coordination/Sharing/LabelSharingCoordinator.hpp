#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/State/ObservedField.hpp"
#include "VelkStudio/Composition/Values/ModelValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class HTTPTransport;
class LabelSharingHost;
class LibraryStore;

// The training export's choice of labels and the sharing of hand-made
// labels: whether it is on, the running share and its outcome, how many
// samples could be shared, and the prompt that offers it. Main queue only.
// Nothing is sent unless the user asks: a recount, turning sharing on and
// opening a library only count.
class LabelSharingCoordinator {
public:
    // Reads the stored choices; no side effect runs (nobody observes yet).
    // Shares go to `endpoint` through `transport`; none: the contribution
    // service over the live transport (only tests and tools give others).
    LabelSharingCoordinator(LabelSharingHost& host, std::optional<std::string> endpoint = std::nullopt,
                            std::shared_ptr<HTTPTransport> transport = nullptr);
    // Stops a running share and waits for it: it reads the open store.
    ~LabelSharingCoordinator();
    LabelSharingCoordinator(const LabelSharingCoordinator&) = delete;
    LabelSharingCoordinator& operator=(const LabelSharingCoordinator&) = delete;

    // Whether this build has a label service to share with; without one
    // nothing is ever sent and the views say sharing is not set up.
    bool sharingIsSetUp() const;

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
    // Stored; switching it on recounts the samples that could be shared.
    void setContributionEnabled(bool enabled);

    // Sharing is on, no share runs, indexing is not in the way and at least
    // one sample could be shared.
    bool canShareLabels() const;
    // Why "Share My Labels…" cannot start, whatever the toggle says; none
    // while a share runs or samples wait.
    std::optional<std::string> contributionHint() const;

    // Recounts the samples that could be shared, off the main queue; a newer
    // recount drops an older one, and a count for a library that is no longer
    // open is dropped too.
    void refreshContributionEligibility();
    // How often a recount was asked for.
    int eligibilityRefreshes() const { return eligibilityRefreshes_; }
    // Starts a share when `canShareLabels`; its sentence lands in
    // `contributionResult`.
    void shareLabels();
    // Offers sharing once, when enough labels wait and nothing else is on
    // screen; the count is read off the main queue.
    void maybePresentContributionPrompt();
    // How often the offer was considered.
    int promptChecks() const { return promptChecks_; }
    // The offer's share button: sharing on, the last result cleared, a share.
    void acceptContributionPrompt();
    // A sheet is open over one of the application's windows.
    bool anotherSheetIsOpen() const;
    // Asks a running share to stop before its next page or batch; it ends
    // with `contributionRunning` false and no result, the batches already
    // taken staying recorded.
    void cancelSharing();
    // Cancels a running share and waits for it, before its library goes.
    void stopSharing();

    // The recount's sentences.
    static constexpr std::string_view notOpenHint = "The library is not open.";
    static constexpr std::string_view indexingHint = "Available once indexing finishes.";
    static constexpr std::string_view nothingToShareHint =
            "Categorize at least one sound by hand or by folder or file name, then share it.";

private:
    struct ShareEnd;
    bool indexingIsRunning() const;
    // Every condition of the offer that can change while its count is read.
    bool promptMayShow() const;
    void finishShare(std::int64_t token, const ShareEnd& end);

    LabelSharingHost& host_;
    std::optional<std::string> endpoint_;
    std::shared_ptr<HTTPTransport> transport_;
    // Shared with the tasks, so a publish never reaches a coordinator that is gone.
    std::shared_ptr<LabelSharingCoordinator*> self_;
    Task recountTask_;
    std::int64_t recountToken_ = 0;
    Task shareTask_;
    std::int64_t shareToken_ = 0;
    int eligibilityRefreshes_ = 0;
    int promptChecks_ = 0;
};

VELK_AREA(LabelSharingCoordinator);

}  // namespace velk
