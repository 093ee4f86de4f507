#include "VelkStudio/Coordination/Menus/UndoMenuEntries.hpp"

#include "VelkStudio/Coordination/Menus/LibraryMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Menus/MenuConditions.hpp"

namespace velk {

namespace {

using namespace MenuKeys;

// The titles stay while frozen; only the enabled state follows it.
std::string titled(const std::string& verb, const std::optional<std::string>& name) {
    return name ? verb + " " + *name : verb;
}

using menus::open;

void registerUndoMenus() {
    MenuRegistry::add({.id = "undo", .menu = "Edit", .group = 100, .order = 10,
                       .titled = [](const MenuFacts& facts) {
                           return titled("Undo", facts.get<UndoMenuFacts>().undoName);
                       },
                       .key = cmd("Z"), .enabled = open, .laterArea = "undo"});
    MenuRegistry::add({.id = "redo", .menu = "Edit", .group = 100, .order = 20,
                       .titled = [](const MenuFacts& facts) {
                           return titled("Redo", facts.get<UndoMenuFacts>().redoName);
                       },
                       .key = cmdShift("Z"), .enabled = open, .laterArea = "undo"});
}

}  // namespace

VELK_MENU_ENTRIES(registerUndoMenus);

}  // namespace velk
