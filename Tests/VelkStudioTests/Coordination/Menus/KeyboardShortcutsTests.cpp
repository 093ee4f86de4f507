// The shortcut table against the menus that really bind the keys.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "VelkStudio/Coordination/Menus/KeyboardShortcuts.hpp"

namespace velk {
namespace {

using KeyboardShortcuts::commandKeys;

// Returns the first shortcut whose group title and action both match exactly. A missing row
// throws, which fails the calling test with the action's name. The result refers into the table
// that groups() returns, so that table has to outlive the call.
const KeyboardShortcuts::Shortcut& row(const std::string& group, const std::string& action) {
    for (const auto& each : KeyboardShortcuts::groups())
        if (each.title == group)
            for (const auto& shortcut : each.shortcuts)
                if (shortcut.action == action) return shortcut;
    throw std::runtime_error("no row " + action);
}

TEST(KeyboardShortcutsTest, FourGroupsInOrder) {
    const auto& groups = KeyboardShortcuts::groups();
    std::vector<std::string> titles;
    std::vector<std::size_t> sizes;
    for (const auto& group : groups) {
        titles.push_back(group.title);
        sizes.push_back(group.shortcuts.size());
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"Listening", "Library", "Sample editor", "Drum machine and melody"}));
    // Adding or removing a shortcut changes these counts, so they must be updated together with
    // the table.
    EXPECT_EQ(sizes, (std::vector<std::size_t>{4, 11, 6, 9}));
    EXPECT_FALSE(groups[1].note.has_value());
    EXPECT_EQ(groups[0].note, "Unless typing in a field.");
}

TEST(KeyboardShortcutsTest, MenuRowsShowTheKeysTheMenusBind) {
    struct Case {
        std::string group, action, keys;
    };
    // The first six rows compare the table with the keys looked up by command, so they follow a
    // rebinding. The later rows spell the keys out, which catches a mistake shared by the table
    // and the lookup. Where a row covers several commands, their keys are joined by two spaces, as
    // in "Ctrl+Z  Ctrl+Shift+Z".
    const std::vector<Case> cases = {
        {"Library", "Search", commandKeys("find")},
        {"Library", "Find Duplicates\u2026", commandKeys("findDuplicates")},
        {"Library", "Library, Map, Places",
         commandKeys("showLibrary") + "  " + commandKeys("showMap") + "  " + commandKeys("showPlaces")},
        {"Library", "Split Recording\u2026", commandKeys("split")},
        {"Sample editor", "Zoom in timeline", commandKeys("zoomIn")},
        {"Drum machine and melody", "Undo or redo", commandKeys("undo") + "  " + commandKeys("redo")},
        // The desktop remap shows: Ctrl+Meta belongs to the window manager.
        {"Library", "Show in File Manager", "Ctrl+Alt+R"},
        {"Library", "Find Duplicates\u2026", "Ctrl+Shift+F"},
        {"Library", "Library, Map, Places", "Ctrl+1  Ctrl+2  Ctrl+3"},
        {"Drum machine and melody", "Undo or redo", "Ctrl+Z  Ctrl+Shift+Z"},
        {"Sample editor", "Show or hide sample editor", "Ctrl+Shift+S"},
        {"Listening", "Play from cue", "1 \u2013 9"},
        {"Library", "Extend selection", "Shift+\u2191  Shift+\u2193"},
    };
    for (const auto& c : cases) EXPECT_EQ(row(c.group, c.action).keys, c.keys) << c.action;
}

TEST(KeyboardShortcutsTest, NoMacModifierSymbols) {
    for (const auto& group : KeyboardShortcuts::groups())
        for (const auto& shortcut : group.shortcuts)
            for (const char* mac : {"\u2318", "\u21E7", "\u2325", "\u2303"})
                EXPECT_EQ(shortcut.keys.find(mac), std::string::npos) << shortcut.keys;
    // An unknown command throws instead of giving empty text, so a misspelt id in the cases above
    // fails loudly.
    EXPECT_THROW(commandKeys("noSuchCommand"), std::logic_error);
}

}  // namespace
}  // namespace velk
