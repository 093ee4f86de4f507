#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkStudio/Coordination/Settings/SettingsCoordinator.hpp"

namespace velk {

// Needs nothing of the model but its settings and its queue: no host.
void AppModel::makeSettings() { settings_ = std::make_unique<SettingsCoordinator>(preferences(), queue()); }

SettingsCoordinator& AppEnvironment::settings() const { return model.settings(); }

VELK_AREA_OF(SettingsCoordinator, settings)

}  // namespace velk
