#pragma once

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class DevicesCoordinator;
class DevicesState;
struct SidebarSelection;

// What the card edits need of the application model; its adaptor is
// CardEditsLink.cpp.
class CardEditsHost : public ModelHost {
public:
    virtual DevicesState& devices() = 0;
    // Drive lookups, refreshes and every drive's one write turn.
    virtual DevicesCoordinator& drives() = 0;
    virtual void selectSidebar(const SidebarSelection& selection) = 0;
};

}  // namespace velk
