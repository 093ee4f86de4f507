#pragma once

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

// What the log of calls between areas needs of the application model: the
// shared members only.
class PendingAreasHost : public ModelHost {
public:
};

}  // namespace velk
