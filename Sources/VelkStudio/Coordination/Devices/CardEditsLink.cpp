// The application model as the host of card edits.

#include "VelkStudio/Coordination/Core/AppModelHosts.hpp"
#include "VelkStudio/Coordination/Core/AreaAccess.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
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
    DevicesCoordinator& drives() override { return model_.deviceDrives(); }
    void selectSidebar(const SidebarSelection& selection) override { model_.sidebar().selectSidebar(selection); }
};

void AppModel::makeCardEdits() {
    hosts_->cardEdits = std::make_unique<CardEditsLink>(*this);
    cardEdits_ = std::make_unique<CardEditsCoordinator>(*hosts_->cardEdits);
}

VELK_AREA_OF(CardEditsCoordinator, cardEdits)
}  // namespace velk
