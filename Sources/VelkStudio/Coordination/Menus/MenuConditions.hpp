#pragma once

#include "VelkStudio/Coordination/Menus/LibraryMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Menus/SelectionMenuFacts.hpp"

// Enabling rules many areas' menu entries share.
namespace velk::menus {

// The library takes changes: no restored library waits for a restart.
inline bool open(const MenuFacts& facts) { return !facts.get<LibraryMenuFacts>().frozen; }
// What is selected, focused and targeted.
inline const SelectionMenuFacts& selection(const MenuFacts& facts) { return facts.get<SelectionMenuFacts>(); }
// Something is targeted and the library takes changes.
inline bool edits(const MenuFacts& facts) { return !facts.get<SelectionMenuFacts>().targets.empty() && open(facts); }

}  // namespace velk::menus
