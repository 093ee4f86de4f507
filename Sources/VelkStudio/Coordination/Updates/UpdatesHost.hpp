#pragma once

#include <memory>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class AppModel;
struct ReleaseUpdate;

// What update checks and release notes need of the application model: the
// queue, the settings, the desktop and the error road, all shared, and the
// installation.
class UpdatesHost : public ModelHost {
public:
    // "Update" in the prompt: the installation starts.
    virtual void installUpdate(const ReleaseUpdate& update) = 0;
};

// The application model's side (UpdatesLink.cpp).
std::unique_ptr<UpdatesHost> makeUpdatesHost(AppModel& model);

}  // namespace velk
