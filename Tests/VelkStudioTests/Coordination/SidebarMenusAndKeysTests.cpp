#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ModelLibrary.hpp"
#include "VelkStudio/Composition/SidebarValues.hpp"
#include "VelkCore/Features/Library/Library/Sidebar/SidebarLayout.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Coordination/Keys/KeyRegistry.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"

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

struct SidebarMenus : ::testing::Test {
    ModelLibrary library;
    AppModel* model = nullptr;
    void SetUp() override {
        library.addFiles({"A.wav", "B.wav"});
        model = &library.open();
    }
};

TEST_F(SidebarMenus, MovingDownPassesAHiddenSectionForTheNextShownOne) {
    model->sidebar().runSidebarMenuItem(menuItem(Action::hide, SidebarSection::collections));
    // A step of one place in the full order could merely swap filters with the hidden collections,
    // and the user would see nothing move. The move therefore counts shown sections, so filters
    // ends up after folders.
    model->sidebar().runSidebarMenuItem(menuItem(Action::moveDown, SidebarSection::filters));
    const SidebarLayout& layout = model->sidebar().state().layout();
    EXPECT_EQ(layout.shown(model->sidebar().availableSidebarSections()),
              (std::vector<SidebarSection>{SidebarSection::folders, SidebarSection::filters}));
    EXPECT_EQ(layout.order.front(), SidebarSection::collections) << "the hidden section keeps its place";
    model->sidebar().runSidebarMenuItem(menuItem(Action::show, SidebarSection::collections));
    EXPECT_FALSE(model->sidebar().state().layout().isHidden(SidebarSection::collections));
}

TEST_F(SidebarMenus, CollapsingIsSavedAndSettingsChoosesTheSidebarTab) {
    // The result is false for an item handled in place and true for the settings item below, which
    // also picks the tab that the settings are to show.
    EXPECT_FALSE(model->sidebar().runSidebarMenuItem(menuItem(Action::toggleCollapsed, SidebarSection::tags)));
    // Loading a new layout from the preferences proves that the change was written, which the
    // coordinator's own state could not show.
    EXPECT_TRUE(SidebarLayout::load(model->preferences()).isCollapsed(SidebarSection::tags));
    model->sidebar().runSidebarMenuItem(menuItem(Action::toggleCollapsed, SidebarSection::tags));
    EXPECT_FALSE(SidebarLayout::load(model->preferences()).isCollapsed(SidebarSection::tags));

    EXPECT_TRUE(model->sidebar().runSidebarMenuItem(menuItem(Action::settings, SidebarSection::tags)));
    EXPECT_EQ(model->environment().settingsTab(), SettingsTab::sidebar);
}

TEST_F(SidebarMenus, RemovingAFolderAsksWithWhatItHolds) {
    // An id that belongs to no folder must leave no removal pending, or the user would be asked
    // about nothing.
    model->sidebar().requestRootRemoval(library.rootID + 100);
    EXPECT_FALSE(model->folders().rootRemoval()) << "no such folder";
    model->sidebar().runSidebarMenuItem(menuItem(Action::remove, SidebarSection::folders), library.rootID);
    ASSERT_TRUE(model->folders().rootRemoval());
    EXPECT_EQ(model->folders().rootRemoval()->root.id, library.rootID);
    ASSERT_TRUE(model->folders().rootRemoval()->summary);
    // The count matches A.wav and B.wav from SetUp.
    EXPECT_EQ(model->folders().rootRemoval()->summary->samples, 2);
}

TEST_F(SidebarMenus, OnlyAFolderIsShownInTheFileManager) {
    const std::filesystem::path root = library.data / "Sounds";
    model->sidebar().runSidebarMenuItem(menuItem(Action::showInFileManager, SidebarSection::folders), library.rootID);
    ASSERT_EQ(library.platform->shownFolders.size(), 1u);
    EXPECT_EQ(library.platform->shownFolders.front(), std::vector<std::filesystem::path>{root});
    // The folder replaced by a file of the same name: nothing is handed on.
    std::filesystem::remove_all(root);
    // The folder has to be gone first, since a file cannot be created where a directory stands.
    // The count below stays at the one folder shown earlier.
    test::writeFile(root, "#!/bin/sh\n");
    model->sidebar().showRootInFileManager(library.rootID);
    EXPECT_EQ(library.platform->shownFolders.size(), 1u);
}

TEST_F(SidebarMenus, KeysActOnTheSelectionAndTheSearch) {
    const std::int64_t a = library.idOf("A"), b = library.idOf("B");
    EXPECT_FALSE(KeyRegistry::perform(*model, WindowKeys::root(typed("f"), model->sidebar().sampleKeyContext()),
                                   nullptr))
            << "nothing selected: the key goes on";
    // The context looks at both the set of selected ids and the single selected id, so the test
    // fills both before asking for it.
    model->selectionState().setIDs({a, b});
    model->selectionState().setSelectedID(a);
    const KeyContext context = model->sidebar().sampleKeyContext();
    EXPECT_TRUE(context.hasActionTargets && context.hasSelectedSample && context.selectedIsKnown);
    EXPECT_TRUE(KeyRegistry::perform(*model, WindowKeys::root(typed("f"), context), nullptr));
    // The expected text lists the lower id first. Taking min and max keeps the test independent of
    // the order in which the two files got their ids.
    EXPECT_EQ(library.placeholderCount("toggleFavorite " + std::to_string(std::min(a, b)) + "," +
                                       std::to_string(std::max(a, b))),
              1);

    model->search().setSearchText("rain");
    library.settle();
    // The context is a copy of the moment it was taken. The earlier one knows nothing of the
    // search text, so a new one is needed before Escape can clear it.
    KeyContext searching = model->sidebar().sampleKeyContext();
    EXPECT_FALSE(searching.searchEmpty);
    EXPECT_TRUE(KeyRegistry::perform(*model, WindowKeys::searchEscape(escape(), searching), nullptr));
    EXPECT_EQ(model->library().searchTextValue(), "");
}

}  // namespace
}  // namespace velk
