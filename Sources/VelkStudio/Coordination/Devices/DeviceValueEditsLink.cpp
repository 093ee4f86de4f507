// The application model as the host of per-sample device setting edits.

#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Devices/DeviceValueEditsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DeviceValueEditsHost.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {

class DeviceValueEditsLink final : public ModelLink<DeviceValueEditsHost> {
public:
    using ModelLink::ModelLink;

    DevicesState& devices() override { return model_.devices(); }
    bool isDriveRow(std::int64_t id) const override { return model_.cache().usbSampleIDs.contains(id); }
    void apply(const LibraryEdit& edit) override { area<LibraryDataCoordinator>(model_).apply(edit); }
};

// Reaches the device state, the drive rows and the library only when a value is edited.
VELK_MADE_AREA(DeviceValueEditsCoordinator, 4, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<DeviceValueEditsCoordinator>(std::make_unique<DeviceValueEditsLink>(model));
})

}  // namespace velk
