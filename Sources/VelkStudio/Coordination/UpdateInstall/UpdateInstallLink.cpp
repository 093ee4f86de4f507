// The application model as the host of installing updates.

#include <utility>

#include "VelkStudio/Coordination/AppModelOptions.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallCoordinator.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallHost.hpp"
#include "VelkStudio/Coordination/UpdateInstall/UpdateInstallWork.hpp"
#include "VelkStudio/Coordination/Updates/UpdatesCoordinator.hpp"

namespace velk {

// Joins the installation to the model: the updater's state is read from and written to the updates
// area, while the downloader and the installer are kept here and handed out on request. The
// registration at the end chooses both workers, builds this link around them and gives it to the
// coordinator as its host.
class UpdateInstallLink final : public ModelLink<UpdateInstallHost> {
public:
    UpdateInstallLink(AppModel& model, std::shared_ptr<UpdateDownloader> downloader,
                      std::shared_ptr<UpdateInstaller> installer)
        : ModelLink(model), downloader_(std::move(downloader)), installer_(std::move(installer)) {}

    const UpdateActivity& updateActivity() const override { return area<UpdatesCoordinator>(model_).updateActivity(); }
    void setUpdateActivity(UpdateActivity activity) override { area<UpdatesCoordinator>(model_).setUpdateActivity(std::move(activity)); }
    // Returns a shared pointer, so a running task holds its own share of the worker.
    std::shared_ptr<UpdateDownloader> downloader() override { return downloader_; }
    std::shared_ptr<UpdateInstaller> installer() override { return installer_; }

private:
    std::shared_ptr<UpdateDownloader> downloader_;
    std::shared_ptr<UpdateInstaller> installer_;
};

VELK_MADE_AREA(UpdateInstallCoordinator, 130, [](AppModel& model, AppModelOptions& options) {
    // A downloader given in the options wins over the live one, and the same goes for the
    // installer below, each on its own. The pointer is moved out, so the options no longer hold it
    // afterwards.
    auto downloader = options.updateDownloader ? std::move(options.updateDownloader) : liveUpdateDownloader();
    auto installer = options.updateInstaller ? std::move(options.updateInstaller) : liveUpdateInstaller();
    return MadeAreas::hold<UpdateInstallCoordinator>(
        std::make_unique<UpdateInstallLink>(model, std::move(downloader), std::move(installer)));
})
}  // namespace velk
