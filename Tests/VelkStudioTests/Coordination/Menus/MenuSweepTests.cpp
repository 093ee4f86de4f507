/*
 * Sweeps the menu and key registries entry by entry, so that a newly registered command or key is
 * checked without a test of its own. The menu sweep checks that ownership is unambiguous and that
 * performing an entry does not throw; the key sweeps check unique names, safe dispatch and that
 * two keys never claim one press among the combinations tried. A key registered here joins the
 * same registry, which means the sweeps cover it too, and its press counter is shared by all tests
 * in the process.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"
#include "VelkStudio/Composition/Library/KeyRegistry.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/AreaNames.hpp"

namespace velk {
namespace {

// Every registered command has one owner: the model acts on it, the window
// runs it, or it names the later area it waits for (a submenu that only
// groups others has none).
TEST(MenuSweep, EveryCommandActsOnATestLibraryOrNamesItsLaterArea) {
    test::ModelLibrary library;
    library.addFiles({"kick.wav", "snare.wav"});
    AppModel& model = library.open();
    // Commands that act on a sample get one to act on, so the sweep goes further than their
    // no-selection path.
    area<SelectionState>(model).select(library.idOf("kick"));
    const auto menus = makeAppModelMenus(model);

    ASSERT_FALSE(MenuRegistry::entries().empty());
    std::set<std::string> menusOnTheBar;
    // Every command is reported as performable here, so the set of menu titles does not depend on
    // what the model can do at the moment.
    for (const auto& menu : MenuRegistry::buildMenuBar(menus->menuFacts(), [](const std::string&) { return true; }))
        menusOnTheBar.insert(menu.title);
    for (const MenuEntry& entry : MenuRegistry::entries()) {
        SCOPED_TRACE(entry.id);
        EXPECT_TRUE(menusOnTheBar.contains(entry.menu));
        // A nested entry must name a registered parent of the submenu kind. The null check stops
        // the test before the parent is dereferenced.
        if (!entry.parent.empty()) {
            const MenuEntry* parent = MenuRegistry::find(entry.parent);
            ASSERT_NE(parent, nullptr);
            EXPECT_EQ(parent->kind, MenuItem::Kind::submenu);
        }
        const bool acts = entry.perform || entry.submenuEntries;
        // Adding the four flags as integers demands exactly one owner: an entry with both a
        // perform and byWindow gives 2, one with nothing set gives 0, and both fail.
        EXPECT_EQ(int(acts) + int(entry.byWindow) + int(!entry.laterArea.empty()) + int(entry.groupsOnly), 1);
        // A placeholder outlives its reason once its area is made.
        if (!entry.laterArea.empty()) {
            EXPECT_FALSE(AreaNames::registered(entry.laterArea)) << entry.laterArea;
        }
        // An entry the model does not act on must also be refused by canPerform; performing it is
        // then skipped.
        if (!acts) {
            EXPECT_FALSE(menus->canPerform(entry.id));
            continue;
        }
        // The same argument goes to every entry, whether or not it suits it. What is tested is
        // that neither call throws, not what the command does.
        EXPECT_NO_THROW(menus->perform(entry.id, "7"));
        EXPECT_NO_THROW(menus->submenuEntries(entry.id));
        library.settle();
    }
}

// An area of this test only: its key comes from this file alone.
int testKeyPresses = 0;
// The number returned by matches travels in the route as cueNumber and comes back to perform. A
// plain q gives 4, so performing its route raises the counter by 4.
void registerTestOnlyKeys() {
    KeyRegistry::add({.id = "testOnlyKey",
                      .scope = KeyScope::root,
                      .matches = [](const KeyPress& press, const KeyContext& context) -> std::optional<int> {
                          if (!KeyRules::letter(press, context, 'q')) return std::nullopt;
                          return 4;
                      },
                      .perform = [](AppModel&, const KeyRoute& route, SidebarNesting*) {
                          testKeyPresses += route.cueNumber;
                          return true;
                      }});
}
VELK_WINDOW_KEYS(registerTestOnlyKeys);

KeyPress pressOf(KeyPress::Key key, std::string text) {
    KeyPress press;
    press.key = key;
    press.text = std::move(text);
    return press;
}

// Every registered key has a name of its own and a rule, and either acts on
// a test library or is one only the window acts on.
TEST(KeySweep, EveryKeyActsOnATestLibraryOrIsTheWindows) {
    test::ModelLibrary library;
    library.addFiles({"kick.wav", "snare.wav"});
    AppModel& model = library.open();
    area<SelectionState>(model).select(library.idOf("kick"));

    ASSERT_FALSE(KeyRegistry::entries().empty());
    std::set<std::string> ids;
    for (const KeyEntry& entry : KeyRegistry::entries()) {
        SCOPED_TRACE(entry.id);
        // insert reports false for an id already in the set, which is how a duplicate name is
        // caught.
        EXPECT_TRUE(ids.insert(entry.id).second);
        // Compares addresses, so find must return the registry's own entry and not a copy or
        // another entry of the same name.
        EXPECT_EQ(KeyRegistry::find(entry.id), &entry);
        ASSERT_TRUE(entry.matches);
        const KeyRoute route{entry.id, 1};
        // A key without a perform belongs to the window: dispatching it must return false, not
        // call an empty function.
        if (!entry.perform) {
            EXPECT_FALSE(KeyRegistry::perform(model, route, nullptr));
            continue;
        }
        EXPECT_NO_THROW(KeyRegistry::perform(model, route, nullptr));
        library.settle();
    }
    EXPECT_FALSE(KeyRegistry::perform(model, KeyRoute{}, nullptr)) << "pass";
    EXPECT_FALSE(KeyRegistry::perform(model, KeyRoute{"noSuchKey"}, nullptr));
}

// The registry routes a press to the one key it is: no two keys of a scope
// may take the same press, whatever the window holds.
TEST(KeySweep, NoPressIsTwoKeys) {
    std::vector<KeyPress> presses;
    // The printable ASCII characters give 95 presses and the three named keys below make 98. With
    // 64 flag combinations each, that is 6272 presses.
    for (char c = 32; c < 127; ++c)
        presses.push_back(pressOf(c == ' ' ? KeyPress::Key::space : KeyPress::Key::other, std::string(1, c)));
    for (const auto key : {KeyPress::Key::left, KeyPress::Key::right, KeyPress::Key::escape})
        presses.push_back(pressOf(key, ""));
    std::vector<KeyPress> modified;
    for (const KeyPress& press : presses) {
        for (int flags = 0; flags < 64; ++flags) {
            KeyPress made = press;
            made.shift = flags & 1;
            made.ctrl = flags & 2;
            made.alt = flags & 4;
            made.meta = flags & 8;
            made.keypad = flags & 16;
            made.isRepeat = flags & 32;
            modified.push_back(made);
        }
    }
    std::vector<KeyContext> contexts;
    // Stepping by 7 samples 147 of the 1024 flag combinations to keep the triple loop affordable.
    // As 7 is odd, each flag still appears both set and clear; flags = 7, for instance, sets the
    // first three. A new context flag needs a higher limit here as well as its own bit.
    for (int flags = 0; flags < 1024; flags += 7) {
        KeyContext context;
        context.editingText = flags & 1;
        context.dialogOpen = flags & 2;
        context.windowIsActive = flags & 4;
        context.listFocused = flags & 8;
        context.searchFieldEditing = flags & 16;
        context.searchEmpty = flags & 32;
        context.hasActionTargets = flags & 64;
        context.hasSelectedSample = flags & 128;
        context.selectedIsKnown = flags & 256;
        context.selectedIsFieldRecording = flags & 512;
        contexts.push_back(context);
    }
    // Scopes are counted separately, so the same press may match one key in each of two scopes.
    for (const KeyScope scope : {KeyScope::root, KeyScope::sidebarArrow, KeyScope::searchEscape}) {
        for (const KeyPress& press : modified) {
            for (const KeyContext& context : contexts) {
                int matching = 0;
                for (const KeyEntry& entry : KeyRegistry::entries())
                    if (entry.scope == scope && entry.matches(press, context)) ++matching;
                ASSERT_LE(matching, 1) << "text \"" << press.text << "\"";
            }
        }
    }
}

TEST(KeySweep, AnAreasOwnKeyRoutesAndActs) {
    test::ModelLibrary library;
    AppModel& model = library.open();
    const KeyRoute route = WindowKeys::root(pressOf(KeyPress::Key::other, "q"), KeyContext{});
    EXPECT_EQ(route, (KeyRoute{"testOnlyKey", 4}));
    // The key sweep performs this key too, with cue number 1, so the counter may not be zero here;
    // the check is on the difference.
    const int before = testKeyPresses;
    EXPECT_TRUE(KeyRegistry::perform(model, route, nullptr));
    EXPECT_EQ(testKeyPresses, before + 4);
    // The same letter must be left to the text field while text is being edited.
    KeyContext typing;
    typing.editingText = true;
    EXPECT_TRUE(WindowKeys::root(pressOf(KeyPress::Key::other, "q"), typing).passes());
}

}  // namespace
}  // namespace velk
