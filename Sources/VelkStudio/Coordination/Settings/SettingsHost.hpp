#pragma once

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

// What the settings window's stored values need of the application model:
// its settings and its queue, both shared members (SettingsLink.cpp).
class SettingsHost : public ModelHost {};

}  // namespace velk
