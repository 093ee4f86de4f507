#pragma once

#include <memory>

#include "VelkStudio/Composition/Window/MenuValues.hpp"

namespace velk {

class AppModel;

// The menus' view of the application model, from the registered entries:
// what it has built so far can be performed, the rest stays disabled.
std::unique_ptr<MenuModel> makeAppModelMenus(AppModel& model);

}  // namespace velk
