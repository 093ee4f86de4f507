// The application model as the host of card edits.

#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Core/ModelLink.hpp"
#include "VelkStudio/Coordination/Devices/CardEditsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/CardEditsHost.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"

namespace velk {

class CardEditsLink final : public ModelLink<CardEditsHost> {
public:
    using ModelLink::ModelLink;

    DevicesState& devices() override { return model_.devices(); }
    DevicesCoordinator& drives() override { return area<DevicesCoordinator>(model_); }
    void selectSidebar(const SidebarSelection& selection) override {
        area<SidebarCoordinator>(model_).selectSidebar(selection);
    }
};

// After the drives and gone before them: an edit holds a drive's turn until
// its work ends.
VELK_MADE_AREA(CardEditsCoordinator, 4, [](AppModel& model, AppModelOptions&) {
    return MadeAreas::hold<CardEditsCoordinator>(std::make_unique<CardEditsLink>(model));
})

}  // namespace velk
