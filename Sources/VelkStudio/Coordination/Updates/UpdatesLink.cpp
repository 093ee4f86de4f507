// The application model as the host of update checks and release notes.

#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallCoordinator.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesHost.hpp"

namespace velk {

// Finds the installing area at the moment of the call, so making this link asks nothing of that
// area.
class UpdatesLink final : public ModelLink<UpdatesHost> {
public:
    using ModelLink::ModelLink;
    void installUpdate(const ReleaseUpdate& update) override { area<UpdateInstallCoordinator>(model_).installUpdate(update); }
};

std::unique_ptr<UpdatesHost> makeUpdatesHost(AppModel& model) { return std::make_unique<UpdatesLink>(model); }

VELK_MADE_AREA(UpdatesCoordinator, 20, [](AppModel& model, AppModelOptions& options) {
    // `releases` and `now` may be empty here; the coordinator's constructor fills them in.
    // InstalledBuild::current() is evaluated even when the options name a build, as value_or takes
    // its fallback as a ready argument.
    return MadeAreas::hold<UpdatesCoordinator>(
        makeUpdatesHost(model),
        UpdatesCoordinator::Setup{options.installedBuild.value_or(InstalledBuild::current()), options.releases,
                                  options.now, options.resourceFolder});
})
}  // namespace velk
