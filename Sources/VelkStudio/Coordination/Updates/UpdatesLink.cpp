// The application model as the host of update checks and release notes.

#include "VelkStudio/Coordination/Core/AppModelHosts.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallCoordinator.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesHost.hpp"

namespace velk {

class UpdatesLink final : public ModelLink<UpdatesHost> {
public:
    using ModelLink::ModelLink;
    void installUpdate(const ReleaseUpdate& update) override { model_.updateInstall().installUpdate(update); }
};

std::unique_ptr<UpdatesHost> makeUpdatesHost(AppModel& model) { return std::make_unique<UpdatesLink>(model); }

void AppModel::makeUpdates(const AppModelOptions& options) {
    hosts_->updates = makeUpdatesHost(*this);
    updates_ = std::make_unique<UpdatesCoordinator>(
        *hosts_->updates,
        UpdatesCoordinator::Setup{options.installedBuild.value_or(InstalledBuild::current()), options.releases,
                                  options.now, options.resourceFolder});
}

VELK_AREA_OF(UpdatesCoordinator, updates)
}  // namespace velk
