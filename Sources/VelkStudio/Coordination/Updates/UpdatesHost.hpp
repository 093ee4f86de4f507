#pragma once

#include <memory>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class AppModel;

// What update checks and release notes need of the application model: the
// queue, the settings, the desktop and the error road, all shared.
class UpdatesHost : public ModelHost {};

// The application model's side (UpdatesLink.cpp).
std::unique_ptr<UpdatesHost> makeUpdatesHost(AppModel& model);

}  // namespace velk
