#pragma once

#include <memory>
#include <string>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class AppModel;

// What the log of calls between areas needs of the application model: the
// shared members only.
class PendingAreasHost : public ModelHost {
public:
};

// The application model's side (PendingAreasLink.cpp).
std::unique_ptr<PendingAreasHost> makePendingAreasHost(AppModel& model);

}  // namespace velk
