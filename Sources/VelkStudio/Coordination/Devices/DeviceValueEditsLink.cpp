// The application model as the host of per-sample device setting edits.

#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/AppModelHosts.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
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
    void apply(const LibraryEdit& edit) override { model_.libraryData().apply(edit); }
};

void AppModel::makeDeviceValueEdits() {
    hosts_->deviceValueEdits = std::make_unique<DeviceValueEditsLink>(*this);
    deviceValueEdits_ = std::make_unique<DeviceValueEditsCoordinator>(*hosts_->deviceValueEdits);
}

VELK_AREA_OF(DeviceValueEditsCoordinator, deviceValueEdits)
}  // namespace velk
