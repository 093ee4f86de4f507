/*
 * These tests drive menu commands for favourites, tags, cues, collections and file actions against
 * a model opened over a small test library. The fixture rebuilds the menu bar from the model's
 * current facts on each lookup, so titles, presence and enabled state are read as they stand at
 * that moment. A command then goes through the menu model's perform, and the result is checked in
 * the state of the area that owns it, not in the menu alone. A sample usually has to be chosen
 * first, because most of these commands act on the selection.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/Window/MenuValues.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"

namespace velk {
namespace {

using IDs = std::vector<std::int64_t>;

// Searches depth first, testing an item before its submenu, so the first match in menu order wins.
// The result points into the given vector and is valid only while that vector lives; null means no
// item has the command.
const MenuItem* findItem(const std::vector<MenuItem>& items, const std::string& command) {
    for (const auto& item : items) {
        if (item.command == command) return &item;
        if (const MenuItem* inner = findItem(item.items, command)) return inner;
    }
    return nullptr;
}

// The window's menu bar over a library of a WAV and an AIFF file.
struct LibraryActionMenus : ::testing::Test {
    test::ModelLibrary library;
    AppModel* model = nullptr;
    std::unique_ptr<MenuModel> menus;

    void SetUp() override {
        library.addFiles({"kick.wav", "pad.aif"});
        model = &library.open();
        menus = makeAppModelMenus(*model);
    }
    // The bar is a local rebuilt on each call, so the found item is returned by value; a pointer
    // from findItem would dangle once this returns. An item held from before a command does not
    // change with it, so call this again to see the new state.
    std::optional<MenuItem> item(const std::string& command) {
        const auto bar =
            MenuRegistry::buildMenuBar(menus->menuFacts(), [&](const std::string& c) { return menus->canPerform(c); });
        for (const auto& menu : bar)
            if (const MenuItem* found = findItem(menu.items, command)) return *found;
        return std::nullopt;
    }
    // False covers two cases, an item that is disabled and one that is not on the bar. A test that
    // cares which must check item() as well.
    bool enabled(const std::string& command) {
        const auto found = item(command);
        return found && found->enabled;
    }
    // Looks the record up afresh, so a check made after a command does not rely on a reference
    // taken before it.
    const SampleRecord& record(const std::string& name) {
        return *area<LibraryDataCoordinator>(*model).sampleByID()[library.idOf(name)];
    }
    void choose(const std::string& name) { area<SelectionState>(*model).select(library.idOf(name)); }
};

// What acts on samples waits for one; Write Tags also for a file that keeps
// them; New Collection needs none.
TEST_F(LibraryActionMenus, ItemsFollowTheChosenSample) {
    struct Case {
        const char* command;
        bool withNone, withWav, withAiff;
    };
    // The columns are the expected enabled state with nothing chosen, with the WAV and with the
    // AIFF. The writeTags row reads false, true, false: choosing the AIFF must turn it off again,
    // while the other sample commands stay on for both files.
    const Case cases[] = {
        {"newCollection", true, true, true},      {"toggleFavorite", false, true, true},
        {"toggleHidden", false, true, true},      {"addTag", false, true, true},
        {"useKeywordsAsTags", false, true, true}, {"writeTags", false, true, false},
        {"addCueAtMarker", false, true, true},    {"copyTo", false, true, true},
        {"showInFileManager", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        // Without this check a missing item would pass as a disabled one, since enabled() returns
        // false for both.
        EXPECT_TRUE(item(c.command).has_value());
        EXPECT_EQ(enabled(c.command), c.withNone);
    }
    choose("kick");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(enabled(c.command), c.withWav);
    }
    choose("pad");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(enabled(c.command), c.withAiff);
    }
}

// Favourite and hide switch the chosen sample and their titles follow.
TEST_F(LibraryActionMenus, FavouriteAndHideSwitchTheChosenSample) {
    choose("kick");
    // The title names what the next perform will do, so it must change after each switch. The
    // second sample is checked too, to show that the command touches the chosen one alone.
    EXPECT_EQ(item("toggleFavorite")->title, "Add to Favorites");
    menus->perform("toggleFavorite", "");
    EXPECT_TRUE(record("kick").favorite);
    EXPECT_FALSE(record("pad").favorite);
    EXPECT_EQ(item("toggleFavorite")->title, "Remove from Favorites");
    menus->perform("toggleFavorite", "");
    EXPECT_FALSE(record("kick").favorite);

    EXPECT_EQ(item("toggleHidden")->title, "Hide from Library");
    menus->perform("toggleHidden", "");
    EXPECT_TRUE(record("kick").hidden);
    EXPECT_FALSE(record("pad").hidden);
}

// The tag, cue and collection items open what the right-click menu and the
// sidebar open.
TEST_F(LibraryActionMenus, TheItemsReachTheirOperations) {
    choose("kick");
    const IDs kick{library.idOf("kick")};
    menus->perform("addTag", "");
    EXPECT_EQ(area<EditorState>(*model).tagPromptTargets(), kick);
    menus->perform("writeTags", "");
    EXPECT_EQ(area<EditorState>(*model).tagWriteTargets(), kick);

    // A set start marker is used up by the cue it places.
    area<EditorState>(*model).setStartMarkerFrame(100);
    menus->perform("addCueAtMarker", "");
    EXPECT_EQ(area<EditorState>(*model).startMarkerFrame(), std::nullopt);

    // A parent is set beforehand so that the last check proves the command clears it; had it
    // started empty, that check would pass without the command doing anything. The seed must be a
    // present but empty list, which differs from no seed at all.
    area<CollectionsState>(*model).setNewCollectionParent(7);
    menus->perform("newCollection", "");
    EXPECT_EQ(area<CollectionsState>(*model).newCollectionSeed(), std::optional<IDs>(IDs{}));
    EXPECT_EQ(area<CollectionsState>(*model).newCollectionParent(), std::nullopt);
}

// Remove from This Collection is there only while a collection is shown,
// and takes the chosen sample out of it.
TEST_F(LibraryActionMenus, RemovingFromACollectionShowsWhileOneIsChosen) {
    auto& collections = area<CollectionsCoordinator>(*model);
    collections.createCollection("Drums", {library.idOf("kick")}, std::nullopt);
    // Both waits come before the records are read, and the size check guards the front() call that
    // takes the new collection's id.
    collections.waitForWork();
    library.settle();
    const auto& records = area<CollectionsState>(*model).records();
    ASSERT_EQ(records.size(), 1u);
    const std::int64_t drums = records.front().id;
    choose("kick");
    // The sample already belongs to the collection here, yet the item is absent: what counts is
    // the collection being shown, not membership.
    EXPECT_FALSE(item("removeFromCollection").has_value());
    area<SidebarCoordinator>(*model).selectSidebar(SidebarSelection{SidebarSelection::Collection{drums}});
    library.settle();
    ASSERT_EQ(area<CollectionsState>(*model).selectionValue(), std::optional<std::int64_t>(drums));
    // Chosen again after the sidebar switch, so the checks below do not depend on whether the
    // earlier selection survived it.
    choose("kick");
    ASSERT_TRUE(item("removeFromCollection").has_value());
    EXPECT_TRUE(item("removeFromCollection")->enabled);
    EXPECT_EQ(area<CollectionsState>(*model).members().count(), 1);
    menus->perform("removeFromCollection", "");
    collections.waitForWork();
    library.settle();
    // The count was 1 before the command, so 0 shows that the collection's member list was
    // refreshed as well.
    EXPECT_EQ(area<CollectionsState>(*model).members().count(), 0);
}

// Copy To… opens the export sheet over the chosen sample; Show in File
// Manager shows its file.
TEST_F(LibraryActionMenus, TheDeviceItemsActOnTheChosenSample) {
    choose("pad");
    menus->perform("copyTo", "");
    EXPECT_EQ(area<SamplePackCoordinator>(*model).exportIDs(), std::optional<IDs>(IDs{library.idOf("pad")}));
    EXPECT_TRUE(area<SamplePackCoordinator>(*model).showExport());

    menus->perform("showInFileManager", "");
    // The list gains one entry per request, each holding the paths shown together; the size check
    // must pass before the first entry is read.
    ASSERT_EQ(library.platform->shownFiles.size(), 1u);
    EXPECT_EQ(library.platform->shownFiles[0], std::vector<std::filesystem::path>{record("pad").url()});
}

}  // namespace
}  // namespace velk
