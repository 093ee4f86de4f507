// The application model as the host of the sharing of hand-made labels.

#include "VelkCore/Features/App/Contribution/ContributionLedger.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/CrashReports/CrashReportsCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingHost.hpp"
#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"

namespace velk {

// Answers each question from the live model at the time of the call and caches nothing, so the
// coordinator's second check before showing its prompt sees current values.
class LabelSharingLink final : public ModelLink<LabelSharingHost> {
public:
    using ModelLink::ModelLink;

    const IndexingState& indexing() const override { return model_.indexingState(); }
    bool welcomeIsOpen() const override { return area<FirstRunCoordinator>(model_).showWelcome(); }
    bool crashReportIsOffered() const override {
        return area<CrashReportsCoordinator>(model_).state().flow().offer() != nullptr;
    }
    std::string applicationVersion() const override { return model_.applicationVersion(); }
    // With no data folder set, the ledger's default location is used; otherwise the file sits
    // directly inside that folder. A standard exception thrown here is caught by `shareLabels`,
    // which shows its text as the result.
    std::filesystem::path ledgerFile() const override {
        if (model_.dataFolder().empty()) return ContributionLedgerStore::defaultURL();
        return model_.dataFolder() / ContributionLedger::fileName;
    }
};

// The caller owns the link, which works through `model`, so the model has to outlive it.
std::unique_ptr<LabelSharingHost> makeLabelSharingHost(AppModel& model) {
    return std::make_unique<LabelSharingLink>(model);
}

// The coordinator keeps only a reference to its host, so the host made here must live as long as
// the coordinator does.
VELK_MADE_AREA(LabelSharingCoordinator, 10, [](AppModel& model, AppModelOptions& options) {
    return MadeAreas::hold<LabelSharingCoordinator>(makeLabelSharingHost(model), options.contributionEndpoint,
                                                    options.contributionTransport);
})
}  // namespace velk
