// The application model as the host of the pool outline.

#include "VelkStudio/Composition/Library/LibraryCache.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Devices/CardEditsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DeviceSendsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/PoolOutline/PoolOutlineCoordinator.hpp"
#include "VelkStudio/Coordination/PoolOutline/PoolOutlineHost.hpp"

namespace velk {

class PoolOutlineLink final : public ModelLink<PoolOutlineHost> {
public:
    using ModelLink::ModelLink;

    DevicesState& devices() override { return model_.devices(); }
    DevicesCoordinator& drives() override { return area<DevicesCoordinator>(model_); }
    CardEditsCoordinator& cardEdits() override { return area<CardEditsCoordinator>(model_); }
    DeviceSendsCoordinator& deviceSends() override { return area<DeviceSendsCoordinator>(model_); }
    bool isDriveSample(std::int64_t id) const override { return model_.cache().usbSampleIDs.contains(id); }
};

// Made after the drives, card edits and sends, which it reaches only when
// asked, and gone before them: at first it reads only the library and device
// states.
VELK_MADE_AREA(PoolOutlineCoordinator, 8, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<PoolOutlineCoordinator>(std::make_unique<PoolOutlineLink>(model));
})

}  // namespace velk
