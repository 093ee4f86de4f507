#pragma once

#include <memory>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class UpdateActivity;
class UpdateDownloader;
class UpdateInstaller;

// What installing an update needs of the application model beyond the
// shared members. The model implements it (UpdateInstallLink.cpp); tests
// may give a double.
class UpdateInstallHost : public ModelHost {
public:
    // The updater's state, which the checks share.
    virtual const UpdateActivity& updateActivity() const = 0;
    virtual void setUpdateActivity(UpdateActivity activity) = 0;
    virtual std::shared_ptr<UpdateDownloader> downloader() = 0;
    virtual std::shared_ptr<UpdateInstaller> installer() = 0;
};

}  // namespace velk
