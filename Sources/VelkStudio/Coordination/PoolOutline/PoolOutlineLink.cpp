// The application model as the host of the pool outline.

#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/AppModelHosts.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Devices/CardEditsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DeviceWritesCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/PoolOutline/PoolOutlineCoordinator.hpp"
#include "VelkStudio/Coordination/PoolOutline/PoolOutlineHost.hpp"

namespace velk {

class PoolOutlineLink final : public ModelLink<PoolOutlineHost> {
public:
    using ModelLink::ModelLink;

    DevicesState& devices() override { return model_.devices(); }
    DevicesCoordinator& drives() override { return model_.deviceDrives(); }
    CardEditsCoordinator& cardEdits() override { return model_.cardEdits(); }
    DeviceWritesCoordinator& deviceWrites() override { return model_.deviceWrites(); }
    bool isDriveSample(std::int64_t id) const override { return model_.cache().usbSampleIDs.contains(id); }
};

void AppModel::makePoolOutline() {
    hosts_->poolOutline = std::make_unique<PoolOutlineLink>(*this);
    poolOutline_ = std::make_unique<PoolOutlineCoordinator>(*hosts_->poolOutline);
}

VELK_AREA_OF(PoolOutlineCoordinator, poolOutline)
}  // namespace velk
