// The application model as the host of the settings window's stored values.

#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Settings/SettingsCoordinator.hpp"
#include "VelkStudio/Coordination/Settings/SettingsHost.hpp"

namespace velk {

class SettingsLink final : public ModelLink<SettingsHost> {
public:
    using ModelLink::ModelLink;
};

// Reads the stored values once when made and reaches nothing but the settings
// and the queue.
VELK_MADE_AREA(SettingsCoordinator, 1, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<SettingsCoordinator>(std::make_unique<SettingsLink>(model));
})

}  // namespace velk
