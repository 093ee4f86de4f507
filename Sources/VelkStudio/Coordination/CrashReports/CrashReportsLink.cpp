// The application model as the crash-report offers' host.

#include "VelkStudio/Coordination/Core/ModelLink.hpp"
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

std::unique_ptr<CrashReportsHost> makeCrashReportsHost(AppModel& model) {
    return std::make_unique<CrashReportsLink>(model);
}

}  // namespace velk
