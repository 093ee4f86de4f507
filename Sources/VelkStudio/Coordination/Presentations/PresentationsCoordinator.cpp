// What the root sheets, confirmations and prompts call on the model beyond
// the flows that exist: stand-ins that note their calls until the tags,
// devices and updates coordination replace them.
#include "VelkStudio/Coordination/Presentations/PresentationsCoordinator.hpp"

#include <string>

#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkCore/Features/Updates/UpdateActivity.hpp"
#include "VelkStudio/Coordination/Presentations/PresentationsHost.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"

namespace velk {

void PresentationsCoordinator::samplePackDismissed() { host_.samplePacks().samplePackDismissed(); }

void PresentationsCoordinator::createCollection(const std::string& name, const std::vector<std::int64_t>& seed,
                                std::optional<std::int64_t> parent) {
    host_.collectionActions().createCollection(name, seed, parent);
}

void PresentationsCoordinator::cancelUpdateInstall() {
    // Whatever the install was doing, the sheet's reason to stay is gone.
    UpdateActivity activity = host_.updateActivity();
    if (activity.showsInstallDialog()) {
        activity.endInstall();
        host_.setUpdateActivity(std::move(activity));
    }
    host_.notePlaceholder("cancelUpdateInstall");
}

void PresentationsCoordinator::finishUpdateRestart() { host_.notePlaceholder("finishUpdateRestart"); }

}  // namespace velk
