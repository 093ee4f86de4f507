#pragma once

#include <memory>
#include <string>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class AppModel;

// What the stand-ins of areas not built yet need of the application model.
class PendingAreasHost : public ModelHost {
public:
    // A restored library waits for the restart that opens it.
};

// The application model's side (PendingAreasLink.cpp).
std::unique_ptr<PendingAreasHost> makePendingAreasHost(AppModel& model);

}  // namespace velk
