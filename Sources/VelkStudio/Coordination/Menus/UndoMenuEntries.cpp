/*
 * Supplies the Undo and Redo items of the Edit menu, whose titles name the step they would act on.
 * A facts reader copies the newest step names from the undo list, the titles are built from those
 * copies, and choosing an item goes straight to the undo coordinator. The titles therefore depend
 * on the facts alone and never touch the list itself.
 */
#include "VelkStudio/Coordination/Menus/UndoMenuEntries.hpp"

#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Menus/LibraryMenuEntries.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Menus/MenuConditions.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace velk {

namespace {

using namespace MenuKeys;

// The titles stay while frozen; only the enabled state follows it.
std::string titled(const std::string& verb, const std::optional<std::string>& name) {
    // A step named "Trim" gives "Undo Trim"; without a name the bare verb remains.
    return name ? verb + " " + *name : verb;
}

using menus::open;

void registerUndoMenus() {
    MenuRegistry::addFactsReader([](MenuFacts& facts, AppModel& model) {
        auto& steps = facts.edit<UndoMenuFacts>();
        const auto& list = area<UndoCoordinator>(model).undoList();
        // Names only: the steps' actions stay where they are.
        if (!list.undoable().empty()) steps.undoName = list.undoable().back().name;
        // The last entry is the one named in the title. Calling back() on an empty list is
        // undefined, so an empty list writes no name.
        if (!list.redoable().empty()) steps.redoName = list.redoable().back().name;
    });
    MenuRegistry::add({.id = "undo", .menu = "Edit", .group = 100, .order = 10,
                       .titled = [](const MenuFacts& facts) {
                           // The title is a function of the facts and not a fixed text, since it
                           // changes with the newest step.
                           return titled("Undo", facts.get<UndoMenuFacts>().undoName);
                       },
                       .key = cmd("Z"), .enabled = open,
                       .perform = [](AppModel& model, const std::string&) {
                           area<UndoCoordinator>(model).undoLastEdit();
                       }});
    MenuRegistry::add({.id = "redo", .menu = "Edit", .group = 100, .order = 20,
                       .titled = [](const MenuFacts& facts) {
                           return titled("Redo", facts.get<UndoMenuFacts>().redoName);
                       },
                       .key = cmdShift("Z"), .enabled = open,
                       .perform = [](AppModel& model, const std::string&) {
                           area<UndoCoordinator>(model).redoLastEdit();
                       }});
}

}  // namespace

VELK_MENU_ENTRIES(registerUndoMenus);

}  // namespace velk
