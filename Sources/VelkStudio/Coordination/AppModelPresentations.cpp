// What the root sheets, confirmations and prompts call on the model beyond
// the flows that exist: stand-ins that note their calls until the
// collections, tags, devices and updates coordination replace them.
#include <string>

#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Core/DevicesState.hpp"

namespace velk {

namespace {

std::string joined(const std::vector<std::int64_t>& ids) {
    std::string text;
    for (const auto id : ids) text += (text.empty() ? "" : ",") + std::to_string(id);
    return text;
}

}  // namespace

void AppModel::samplePackDismissed() {
    collections_->setSamplePackTarget(std::nullopt);
    notePlaceholder("samplePackDismissed");
}

void AppModel::createCollection(const std::string& name, const std::vector<std::int64_t>& seed,
                                std::optional<std::int64_t> parent) {
    notePlaceholder("createCollection " + name + " [" + joined(seed) + "]" +
                    (parent ? " in " + std::to_string(*parent) : std::string()));
}

void AppModel::submitDriveTask(DriveJob job, const DeviceDrive& drive) {
    (void)job;
    notePlaceholder("submitDriveTask normalize " + drive.id);
}

void AppModel::setUp(const DriveSetUpRequest& request) { notePlaceholder("setUp " + request.drive.id); }

void AppModel::cancelUpdateInstall() {
    // Whatever the install was doing, the sheet's reason to stay is gone.
    const auto state = updateActivity_.get().state;
    if (state == UpdateActivity::State::installing || state == UpdateActivity::State::ready)
        setUpdateActivity(UpdateActivity{});
    notePlaceholder("cancelUpdateInstall");
}

void AppModel::finishUpdateRestart() { notePlaceholder("finishUpdateRestart"); }

}  // namespace velk
