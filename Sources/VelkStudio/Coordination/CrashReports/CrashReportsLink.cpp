// The application model as the crash-report offers' host.

#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/CrashReports/CrashReportsCoordinator.hpp"
#include "VelkStudio/Coordination/CrashReports/CrashReportsHost.hpp"
#include "VelkStudio/Coordination/Sharing/LabelSharingCoordinator.hpp"

namespace velk {

class CrashReportsLink final : public ModelLink<CrashReportsHost> {
public:
    using ModelLink::ModelLink;

    std::optional<std::filesystem::path> dataFolder() const override {
        if (model_.dataFolder().empty()) return std::nullopt;
        return model_.dataFolder();
    }
    std::string applicationVersion() const override { return model_.applicationVersion(); }
    void maybePresentContributionPrompt() override { area<LabelSharingCoordinator>(model_).maybePresentContributionPrompt(); }
};

// Offers reports only once the main window is ready; the endpoint is the
// build's or the test's.
VELK_MADE_AREA(CrashReportsCoordinator, 1, [](AppModel& model, AppModelOptions& options) {
    return MadeAreas::hold<CrashReportsCoordinator>(std::make_unique<CrashReportsLink>(model), options.crashReportEndpoint);
})

}  // namespace velk
