#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ModelLibrary.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"

namespace velk {
namespace {

// Every registered command has one owner: the model acts on it, the window
// runs it, or it names the later area it waits for (a submenu that only
// groups others has none).
TEST(MenuSweep, EveryCommandActsOnATestLibraryOrNamesItsLaterArea) {
    test::ModelLibrary library;
    library.addFiles({"kick.wav", "snare.wav"});
    AppModel& model = library.open();
    model.selectionState().select(library.idOf("kick"));
    const auto menus = makeAppModelMenus(model);

    ASSERT_FALSE(MenuRegistry::entries().empty());
    std::set<std::string> menusOnTheBar;
    for (const auto& menu : MenuRegistry::buildMenuBar(menus->menuFacts(), [](const std::string&) { return true; }))
        menusOnTheBar.insert(menu.title);
    for (const MenuEntry& entry : MenuRegistry::entries()) {
        SCOPED_TRACE(entry.id);
        EXPECT_TRUE(menusOnTheBar.contains(entry.menu));
        if (!entry.parent.empty()) {
            const MenuEntry* parent = MenuRegistry::find(entry.parent);
            ASSERT_NE(parent, nullptr);
            EXPECT_EQ(parent->kind, MenuItem::Kind::submenu);
        }
        const bool acts = entry.perform || entry.submenuEntries;
        EXPECT_EQ(int(acts) + int(entry.byWindow) + int(!entry.laterArea.empty()) + int(entry.groupsOnly), 1);
        if (!acts) {
            EXPECT_FALSE(menus->canPerform(entry.id));
            continue;
        }
        EXPECT_NO_THROW(menus->perform(entry.id, "7"));
        EXPECT_NO_THROW(menus->submenuEntries(entry.id));
        library.settle();
    }
}

}  // namespace
}  // namespace velk
