// The application model as the host of the log of calls between areas.

#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasHost.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"

namespace velk {

class PendingAreasLink final : public ModelLink<PendingAreasHost> {
public:
    using ModelLink::ModelLink;

};

std::unique_ptr<PendingAreasHost> makePendingAreasHost(AppModel& model) {
    return std::make_unique<PendingAreasLink>(model);
}

VELK_AREA_OF(PendingAreasCoordinator, pendingAreas)
}  // namespace velk
