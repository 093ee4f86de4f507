#pragma once

#include <memory>

#include "VelkStudio/Composition/MenuValues.hpp"

namespace velk {

class AppModel;
class SelectionState;

// The menus' view of the application model: what it has built so far can
// be performed, the rest stays disabled.
std::unique_ptr<MenuModel> makeAppModelMenus(AppModel& model);

// The selection-dependent inputs for a selection held outside the model:
// focus, action targets and what the menus need of their records.
void describeSelection(MenuInputs& inputs, AppModel& model, const SelectionState& selection);

}  // namespace velk
