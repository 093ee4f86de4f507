// The application model as the host of installing updates.

#include <utility>

#include "VelkStudio/Coordination/Core/AppModelHosts.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallCoordinator.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallHost.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallWork.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"

namespace velk {

class UpdateInstallLink final : public ModelLink<UpdateInstallHost> {
public:
    UpdateInstallLink(AppModel& model, std::shared_ptr<UpdateDownloader> downloader,
                      std::shared_ptr<UpdateInstaller> installer)
        : ModelLink(model), downloader_(std::move(downloader)), installer_(std::move(installer)) {}

    const UpdateActivity& updateActivity() const override { return model_.updates().updateActivity(); }
    void setUpdateActivity(UpdateActivity activity) override { model_.updates().setUpdateActivity(std::move(activity)); }
    std::shared_ptr<UpdateDownloader> downloader() override { return downloader_; }
    std::shared_ptr<UpdateInstaller> installer() override { return installer_; }

private:
    std::shared_ptr<UpdateDownloader> downloader_;
    std::shared_ptr<UpdateInstaller> installer_;
};

void AppModel::makeUpdateInstall(std::shared_ptr<UpdateDownloader> downloader,
                                 std::shared_ptr<UpdateInstaller> installer) {
    if (!downloader) downloader = liveUpdateDownloader();
    if (!installer) installer = liveUpdateInstaller();
    hosts_->updateInstall = std::make_unique<UpdateInstallLink>(*this, std::move(downloader), std::move(installer));
    updateInstall_ = std::make_unique<UpdateInstallCoordinator>(*hosts_->updateInstall);
}

VELK_AREA_OF(UpdateInstallCoordinator, updateInstall)
}  // namespace velk
