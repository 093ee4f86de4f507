// The application model as the host of the log of calls between areas.

#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasCoordinator.hpp"
#include "VelkStudio/Coordination/PendingAreas/PendingAreasHost.hpp"

namespace velk {

class PendingAreasLink final : public ModelLink<PendingAreasHost> {
public:
    using ModelLink::ModelLink;
};

// Made right after the status line and gone just before it: any area may note
// a call.
VELK_MADE_AREA(PendingAreasCoordinator, 0, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<PendingAreasCoordinator>(std::make_unique<PendingAreasLink>(model));
})

}  // namespace velk
