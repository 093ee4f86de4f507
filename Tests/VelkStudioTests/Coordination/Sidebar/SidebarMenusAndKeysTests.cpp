/*
 * Drives the sidebar's menu items and key presses against an opened library of two samples and
 * checks the state they leave behind. Menu items go through the sidebar coordinator, and their
 * effects are read from the layout, the saved preferences, the folder removal request or the
 * platform double. Keys take another path: the coordinator describes the current selection and
 * search in a key context, WindowKeys turns a press and that context into an action, and
 * KeyRegistry performs it. A context describes one moment, so it has to be taken again after the
 * selection or the search changes.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "../ModelRoot.hpp"
#include "VelkStudio/Composition/Library/SidebarValues.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Library/KeyRegistry.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using Action = SidebarMenuItem::Action;

SidebarMenuItem menuItem(Action action, SidebarSection section) {
    SidebarMenuItem item;
    item.action = action;
    item.section = section;
    return item;
}

KeyPress typed(std::string text) {
    KeyPress press;
    press.text = std::move(text);
    return press;
}

KeyPress escape() {
    KeyPress press;
    press.key = KeyPress::Key::escape;
    return press;
}

// The model belongs to the library, so the pointer is valid only as long as the fixture's library
// is.
struct SidebarMenus : ::testing::Test {
    ModelLibrary library;
    AppModel* model = nullptr;
    void SetUp() override {
        library.addFiles({"A.wav", "B.wav"});
        model = &library.open();
    }
};

TEST_F(SidebarMenus, MovingDownPassesAHiddenSectionForTheNextShownOne) {
    auto& sidebar = area<SidebarCoordinator>(*model);
    sidebar.runSidebarMenuItem(menuItem(Action::hide, SidebarSection::collections));
    // A single move has to put filters below folders. Merely trading places with the hidden
    // collections would leave the shown order as it was, and the user would see nothing happen.
    sidebar.runSidebarMenuItem(menuItem(Action::moveDown, SidebarSection::filters));
    const SidebarLayout& layout = sidebar.state().layout();
    EXPECT_EQ(layout.shown(sidebar.availableSidebarSections()),
              (std::vector<SidebarSection>{SidebarSection::folders, SidebarSection::filters}));
    EXPECT_EQ(layout.order.front(), SidebarSection::collections) << "the hidden section keeps its place";
    sidebar.runSidebarMenuItem(menuItem(Action::show, SidebarSection::collections));
    EXPECT_FALSE(sidebar.state().layout().isHidden(SidebarSection::collections));
}

TEST_F(SidebarMenus, CollapsingIsSavedAndSettingsChoosesTheSidebarTab) {
    auto& sidebar = area<SidebarCoordinator>(*model);
    // Running an item returns false here and true for the settings item below. The collapsed state
    // is loaded from the preferences and not from the coordinator, which proves that each toggle
    // is saved at once; the second toggle undoes the first.
    EXPECT_FALSE(sidebar.runSidebarMenuItem(menuItem(Action::toggleCollapsed, SidebarSection::tags)));
    EXPECT_TRUE(SidebarLayout::load(area<Preferences>(*model)).isCollapsed(SidebarSection::tags));
    sidebar.runSidebarMenuItem(menuItem(Action::toggleCollapsed, SidebarSection::tags));
    EXPECT_FALSE(SidebarLayout::load(area<Preferences>(*model)).isCollapsed(SidebarSection::tags));

    EXPECT_TRUE(sidebar.runSidebarMenuItem(menuItem(Action::settings, SidebarSection::tags)));
    EXPECT_EQ(test::environmentOf(*model).settingsTab(), SettingsTab::sidebar);
}

TEST_F(SidebarMenus, RemovingAFolderAsksWithWhatItHolds) {
    // An id that matches no folder leaves no request pending, so there is nothing to confirm.
    area<SidebarCoordinator>(*model).requestRootRemoval(library.rootID + 100);
    auto& folders = area<FoldersCoordinator>(*model);
    EXPECT_FALSE(folders.rootRemoval()) << "no such folder";
    area<SidebarCoordinator>(*model).runSidebarMenuItem(menuItem(Action::remove, SidebarSection::folders),
                                                        library.rootID);
    // The item only raises the question: the request names the folder and sums up its 2 samples, A
    // and B. These checks stop the test before an empty optional is read.
    ASSERT_TRUE(folders.rootRemoval());
    EXPECT_EQ(folders.rootRemoval()->root.id, library.rootID);
    ASSERT_TRUE(folders.rootRemoval()->summary);
    EXPECT_EQ(folders.rootRemoval()->summary->samples, 2);
}

TEST_F(SidebarMenus, OnlyAFolderIsShownInTheFileManager) {
    const std::filesystem::path root = library.data / "Sounds";
    area<SidebarCoordinator>(*model).runSidebarMenuItem(menuItem(Action::showInFileManager, SidebarSection::folders),
                                                        library.rootID);
    ASSERT_EQ(library.platform->shownFolders.size(), 1u);
    EXPECT_EQ(library.platform->shownFolders.front(), std::vector<std::filesystem::path>{root});
    // The folder replaced by a file of the same name: nothing is handed on.
    std::filesystem::remove_all(root);
    // The directory must be removed first, as a file cannot be written over it. The library still
    // knows the folder by its id, so the refusal depends on what is on disk at the time of the
    // call.
    test::writeFile(root, "#!/bin/sh\n");
    area<SidebarCoordinator>(*model).showRootInFileManager(library.rootID);
    EXPECT_EQ(library.platform->shownFolders.size(), 1u);
}

TEST_F(SidebarMenus, KeysActOnTheSelectionAndTheSearch) {
    const std::int64_t a = library.idOf("A"), b = library.idOf("B");
    auto& sidebar = area<SidebarCoordinator>(*model);
    // With no selection the context has no targets, and perform() returns false to say that the
    // key was not used.
    EXPECT_FALSE(KeyRegistry::perform(*model, WindowKeys::root(typed("f"), sidebar.sampleKeyContext()),
                                   nullptr))
            << "nothing selected: the key goes on";
    // Both samples are selected and one of them is the current one; the context reports the two
    // facts separately, so both are set.
    area<SelectionState>(*model).setIDs({a, b});
    area<SelectionState>(*model).setSelectedID(a);
    const KeyContext context = sidebar.sampleKeyContext();
    EXPECT_TRUE(context.hasActionTargets && context.hasSelectedSample && context.selectedIsKnown);
    EXPECT_TRUE(KeyRegistry::perform(*model, WindowKeys::root(typed("f"), context), nullptr));
    const SampleTable& table = area<LibraryDataCoordinator>(*model).sampleByID();
    EXPECT_TRUE(table[a]->favorite && table[b]->favorite);
    // Two samples changed by one key press make a single undo step.
    EXPECT_EQ(test::undoStepNames(*model), std::vector<std::string>{"Favorite 2 samples"});

    area<SearchCoordinator>(*model).setSearchText("rain");
    // Lets the search finish before the context is taken, so that Escape is judged with the search
    // text in place. The key then empties that text.
    library.settle();
    KeyContext searching = sidebar.sampleKeyContext();
    EXPECT_FALSE(searching.searchEmpty);
    EXPECT_TRUE(KeyRegistry::perform(*model, WindowKeys::searchEscape(escape(), searching), nullptr));
    EXPECT_EQ(area<LibraryState>(*model).searchTextValue(), "");
}

}  // namespace
}  // namespace velk
