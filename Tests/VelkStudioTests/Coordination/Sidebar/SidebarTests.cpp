#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/DriveFixtures.hpp"
#include "../ModelLibrary.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarLayout.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarNesting.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/FileTags/FileTagsCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using Selection = SidebarSelection;

Selection smart(SmartFilter filter) { return Selection{Selection::Smart{filter}}; }

struct OpenLibrary : ::testing::Test {
    ModelLibrary library;
    AppModel* model = nullptr;
    std::string rootFolder;
    void SetUp() override {
        library.addFiles({"A.wav", "B.wav"});
        model = &library.open();
        rootFolder = std::to_string(library.rootID) + "|";
    }
    // A collection made in the library and listed: one that is gone would
    // be dropped from the inputs.
    std::int64_t madeCollection(const std::string& name) {
        const auto id = area<AppServices>(*model).store->collections().createCollection(name, std::nullopt, 1).id;
        area<CollectionsCoordinator>(*model).reloadCollections();
        return id;
    }
};

// ---- The chosen row -----------------------------------------------------------

// Each kind of row reads back as itself, whatever was chosen before it.
TEST_F(OpenLibrary, EachSelectionReadsBackAndReplacesThePrevious) {
    // A tag nothing carries is dropped from the inputs.
    ASSERT_TRUE(area<FileTagsCoordinator>(*model).applyTags(
        {FileTagsCoordinator::TagEntry{"rain", {library.idOf("A")}}}, true));
    const std::int64_t rain = madeCollection("Rain");
    const std::vector<Selection> selections = {
            Selection{Selection::Tag{"rain"}},
            Selection{Selection::Folder{rootFolder}},
            Selection{Selection::Collection{rain}},
            Selection{Selection::Category{"Kick"}},
            Selection{Selection::Mood{"Dark"}},
            Selection{UsbSelection{"CARD", UsbSelection::PoolFolder{{"Drums"}}}},
            smart(SmartFilter::favorites),
            smart(SmartFilter::all),
    };
    for (const Selection& first : selections) {
        for (const Selection& second : selections) {
            area<SidebarCoordinator>(*model).selectSidebar(first);
            area<SidebarCoordinator>(*model).selectSidebar(second);
            EXPECT_EQ(area<SidebarCoordinator>(*model).sidebarSelection(), second)
                << first.debugTag() << " then " << second.debugTag();
        }
    }
}

// Choosing a row clears the other sidebar filters but keeps the search text
// and the descriptor filter's other parts; a new collection reloads them.
TEST_F(OpenLibrary, ASelectionKeepsTheSearchAndTheOtherFilters) {
    DescriptorFilter filter;
    filter.setBPM(90, 130);
    filter.setMoods({"Dark", "Calm"});
    auto& libraryState = area<LibraryState>(*model);
    libraryState.setDescriptorFilter(filter);
    area<SearchCoordinator>(*model).setSearchText("kick");
    const std::int64_t rain = madeCollection("Rain");
    // Each reload of the collections moves the revision on.
    const auto reloads = libraryState.inputs().collectionRevision;

    // Two moods are no single row: the smart list stands for them.
    auto& sidebar = area<SidebarCoordinator>(*model);
    EXPECT_EQ(sidebar.sidebarSelection(), smart(SmartFilter::all));

    sidebar.selectSidebar(Selection{Selection::Collection{rain}});
    const LibraryInputs& inputs = libraryState.inputs();
    EXPECT_EQ(inputs.collectionID, rain);
    EXPECT_TRUE(inputs.descriptor.currentMoods().empty());
    EXPECT_EQ(inputs.descriptor.currentBPMMin(), 90);
    EXPECT_EQ(libraryState.searchTextValue(), "kick");
    EXPECT_EQ(libraryState.inputs().collectionRevision, reloads + 1);

    sidebar.selectSidebar(Selection{Selection::Collection{rain}});
    EXPECT_EQ(libraryState.inputs().collectionRevision, reloads + 1);
    sidebar.selectSidebar(smart(SmartFilter::hidden));
    EXPECT_EQ(libraryState.inputs().collectionRevision, reloads + 2);
    EXPECT_EQ(libraryState.inputs().collectionID, std::nullopt);
}

// The list is built again from the new row at once.
TEST_F(OpenLibrary, ASelectionRebuildsTheList) {
    area<LibraryActionsCoordinator>(*model).hide({library.idOf("A")});
    EXPECT_EQ(library.listedNames(), std::vector<std::string>{"B"});
    area<SidebarCoordinator>(*model).selectSidebar(smart(SmartFilter::hidden));
    EXPECT_EQ(library.listedNames(), std::vector<std::string>{"A"});
}

// ---- Sections and smart lists -------------------------------------------------

TEST_F(OpenLibrary, SectionsShowOnlyWithSomethingInThem) {
    using S = SidebarSection;
    LibraryView view;
    auto& libraryData = area<LibraryDataCoordinator>(*model);
    libraryData.setLibraryView(view);
    auto& sidebar = area<SidebarCoordinator>(*model);
    EXPECT_EQ(sidebar.availableSidebarSections(),
              (std::set<S>{S::filters, S::collections, S::folders}));

    auto& devices = area<DevicesState>(*model);
    devices.setOtherDrives({test::mountedDrive("/media/stick", "STICK")});
    view.moodCounts = {LibraryCount{"Dark", 1}};
    libraryData.setLibraryView(view);
    EXPECT_EQ(sidebar.availableSidebarSections(),
              (std::set<S>{S::filters, S::collections, S::moods, S::usbDrives, S::folders}));

    devices.setOtherDrives({});
    devices.setDrives({test::deviceDrive("CARD", "CARD")});
    view.categoryCounts = {LibraryCount{"Kick", 2}};
    view.tagCounts = {LibraryCount{"rain", 1}};
    libraryData.setLibraryView(view);
    EXPECT_EQ(sidebar.availableSidebarSections().size(), 7u);
}

// While a search runs the sidebar lists what the matches hold: a search
// that matches nothing leaves no smart list but "All", no category and no
// folder, smart lists and sections alike; a chosen category stays, at 0.
TEST(SidebarWhileSearching, WhatHoldsNoMatchLeavesTheSidebar) {
    struct Case {
        std::optional<std::string> category;
        std::vector<LibraryCount> categories;
    };
    for (const Case& c : {Case{std::nullopt, {}}, Case{"Kick", {LibraryCount{"Kick", 0}}}}) {
        SCOPED_TRACE(c.category.value_or("nothing chosen"));
        ModelLibrary library;
        library.addFiles({"Kicks/kick1.wav", "snare roll.wav"});
        AppModel& model = library.open();
        auto& data = area<LibraryDataCoordinator>(model);
        auto& sidebar = area<SidebarCoordinator>(model);
        if (c.category) sidebar.selectSidebar(Selection{Selection::Category{*c.category}});
        library.settle();
        ASSERT_TRUE(sidebar.availableSidebarSections().contains(SidebarSection::categories));
        ASSERT_EQ(data.visibleFolderTree().size(), 1u);

        area<SearchCoordinator>(model).setSearchText("deep punchy bass drum");
        library.settle();
        ASSERT_TRUE(library.listedNames().empty());
        EXPECT_EQ(sidebar.visibleSmartFilters(), std::vector<SmartFilter>{SmartFilter::all});
        EXPECT_EQ(data.libraryView().categoryCounts, c.categories);
        EXPECT_EQ(sidebar.availableSidebarSections().contains(SidebarSection::categories), !c.categories.empty());
        EXPECT_TRUE(data.libraryView().moodCounts.empty());
        EXPECT_TRUE(data.visibleFolderTree().empty());

        if (c.category) continue;
        // A search that finds something narrows the sidebar to what it found.
        area<SearchCoordinator>(model).setSearchText("snare");
        library.settle();
        EXPECT_EQ(library.listedNames(), std::vector<std::string>{"snare roll"});
        EXPECT_EQ(data.libraryView().categoryCounts, (std::vector<LibraryCount>{LibraryCount{"Snare", 1}}));
        ASSERT_EQ(data.visibleFolderTree().size(), 1u);
        EXPECT_EQ(data.visibleFolderTree()[0].count, 1);
    }
}

TEST_F(OpenLibrary, SmartListsFollowTheirCountsAndTheChoice) {
    using F = SmartFilter;
    LibraryView view;
    view.hiddenCount = 0;
    view.smartCounts = std::map<F, std::int64_t>{{F::mostUsed, 0}, {F::neverUsed, 4}, {F::favorites, 1}};

    struct Case {
        F selected;
        std::vector<F> listed;
    };
    const std::vector<Case> cases = {
            // Hidden goes with its last sample even while chosen.
            {F::hidden, {F::all, F::neverUsed, F::favorites}},
            // A chosen list with nothing in it stays.
            {F::mostUsed, {F::all, F::mostUsed, F::neverUsed, F::favorites}},
            // A list the counts leave out is not listed.
            {F::all, {F::all, F::neverUsed, F::favorites}},
    };
    for (const Case& item : cases) {
        area<SidebarCoordinator>(*model).selectSidebar(smart(item.selected));
        area<LibraryDataCoordinator>(*model).setLibraryView(view);
        EXPECT_EQ(area<SidebarCoordinator>(*model).visibleSmartFilters(), item.listed) << toString(item.selected);
    }

    view.smartCounts.reset();  // not counted: every list but Hidden
    view.hiddenCount = 2;
    area<LibraryDataCoordinator>(*model).setLibraryView(view);
    EXPECT_EQ(area<SidebarCoordinator>(*model).visibleSmartFilters(),
              std::vector<F>(std::begin(allSmartFilters), std::end(allSmartFilters)));
}

// Hiding the section of the chosen row falls back to "All Samples"; hiding
// another section leaves the choice alone. The layout is saved either way.
TEST_F(OpenLibrary, HidingASectionMovesAChoiceInsideItToAllSamples) {
    const Selection folder{Selection::Folder{rootFolder}};
    const Selection collection{Selection::Collection{madeCollection("Rain")}};

    area<SidebarCoordinator>(*model).selectSidebar(collection);
    area<SidebarCoordinator>(*model).setSidebar(SidebarSection::folders, true);
    EXPECT_EQ(area<SidebarCoordinator>(*model).sidebarSelection(), collection);
    EXPECT_TRUE(area<SidebarCoordinator>(*model).state().layout().isHidden(SidebarSection::folders));
    EXPECT_EQ(area<Preferences>(*model).strings("sidebar.hidden"), std::vector<std::string>{"folders"});

    area<SidebarCoordinator>(*model).selectSidebar(folder);
    area<SidebarCoordinator>(*model).setSidebar(SidebarSection::folders, true);
    EXPECT_EQ(area<SidebarCoordinator>(*model).sidebarSelection(), smart(SmartFilter::all));

    area<SidebarCoordinator>(*model).setSidebar(SidebarSection::folders, false);
    EXPECT_FALSE(area<SidebarCoordinator>(*model).state().layout().isHidden(SidebarSection::folders));
}

// ---- Open rows ----------------------------------------------------------------

FolderNode folder(std::string id, std::optional<std::vector<FolderNode>> children = std::nullopt) {
    FolderNode node;
    node.id = std::move(id);
    node.children = std::move(children);
    return node;
}

CollectionRecord collectionRecord(std::int64_t id, std::optional<std::int64_t> parent = std::nullopt) {
    CollectionRecord record;
    record.id = id;
    record.name = "C" + std::to_string(id);
    record.parentID = parent;
    return record;
}

struct Nesting : ::testing::Test {
    ModelLibrary library;
    std::shared_ptr<AppModel> model = library.make();
    InMemoryPreferences saved;
    SidebarNesting nesting{saved, {}, true};
};

// The arrow keys open only rows that hold something; the others are not used.
TEST_F(Nesting, ArrowKeysOpenOnlyRowsWithNestedRows) {
    area<LibraryDataCoordinator>(*model).setFolderTree(
        {folder("1|", std::vector<FolderNode>{folder("1|a/")}), folder("2|")});
    area<CollectionsState>(*model).setRecords({collectionRecord(10), collectionRecord(2), collectionRecord(11, 10)});

    struct Case {
        Selection selection;
        bool used;
    };
    const std::vector<Case> cases = {
            {Selection{Selection::Folder{"2|"}}, false},         // no child folders
            {Selection{Selection::Folder{"9|"}}, false},         // not in the tree
            {Selection{Selection::Collection{2}}, false},        // no sub-collections
            {Selection{Selection::Collection{11}}, false},       // a sub-collection
            {Selection{Selection::Tag{"rain"}}, false},
            {smart(SmartFilter::all), false},
            {Selection{Selection::Folder{"1|"}}, true},
            {Selection{Selection::Collection{10}}, true},
    };
    for (const Case& item : cases) {
        const SidebarNestingState before = nesting.state();
        EXPECT_EQ(nesting.setNestedItems(item.selection, true, area<SidebarCoordinator>(*model).host()), item.used)
            << item.selection.debugTag();
        if (!item.used) {
            EXPECT_EQ(nesting.state(), before) << item.selection.debugTag();
        }
    }
    EXPECT_EQ(nesting.state().openFolders, std::set<std::string>{"1|"});
    EXPECT_EQ(nesting.state().openCollections, std::set<std::int64_t>{10});
    // Closing is the same key; closing a closed row is used but changes nothing.
    EXPECT_TRUE(
        nesting.setNestedItems(Selection{Selection::Collection{10}}, false, area<SidebarCoordinator>(*model).host()));
    EXPECT_FALSE(
        nesting.setNestedItems(Selection{Selection::Collection{10}}, false, area<SidebarCoordinator>(*model).host()));
}

// Every change is saved at once, collection ids ordered as numbers.
TEST_F(Nesting, ChangesAreSavedWithCollectionIdsInNumberOrder) {
    EXPECT_TRUE(nesting.updateCollection(10, true));
    EXPECT_TRUE(nesting.updateCollection(2, true));
    EXPECT_FALSE(nesting.updateCollection(2, true));
    EXPECT_EQ(saved.strings("sidebar.openCollections"), (std::vector<std::string>{"2", "10"}));

    nesting.revealFolder("1|a/b/", {folder("1|", std::vector<FolderNode>{
                                                         folder("1|a/", std::vector<FolderNode>{folder("1|a/b/")})})});
    EXPECT_EQ(saved.strings("sidebar.openFolders"), (std::vector<std::string>{"1|", "1|a/"}));

    auto restored = SidebarNesting::initial(saved);
    EXPECT_EQ(restored->state(), nesting.state());
    EXPECT_TRUE(restored->savesChanges());
}

// A screenshot run opens rows on screen but neither reads nor writes the
// user's settings.
TEST_F(Nesting, AScreenshotRunSavesNothing) {
    ASSERT_TRUE(nesting.updateFolder("1|", true));
    setenv("TESSMERE_SNAPSHOT", "", 1);
    auto snapshot = SidebarNesting::initial(saved);
    unsetenv("TESSMERE_SNAPSHOT");
    EXPECT_FALSE(snapshot->savesChanges());
    EXPECT_TRUE(snapshot->state().openFolders.empty());

    EXPECT_TRUE(snapshot->updateFolder("2|", true));
    EXPECT_TRUE(snapshot->state().isFolderOpen("2|"));
    EXPECT_EQ(saved.strings("sidebar.openFolders"), std::vector<std::string>{"1|"});
}

// A drive's rows open by what the card holds and how its device lays it out.
TEST_F(Nesting, DriveRowsOpenByTheCardsContentsAndLayout) {
    DevicePoolFolder loops{"Loops", {"Drums", "Loops"}, 0, {}};
    DevicePoolFolder drums{"Drums", {"Drums"}, 2, {loops}};
    DeviceSet named{"Live", {DeviceBank{"Live", 1, "", {}, 0, {}, false}}, {drums}, true};
    DeviceSet empty{"Empty", {}, {}, false};
    DeviceContents contents{true, {named, empty}, true, {drums}};
    area<DevicesState>(*model).setContents({{"BANKS", contents}, {"PERSET", contents}, {"REEL", contents}});
    // A card-wide pool with bank folders, a pool in each set, reels at the top.
    area<DevicesState>(*model).setDrives({test::deviceDrive("BANKS", "BANKS", DeviceProfile::squidSalmple()),
                                          test::deviceDrive("PERSET", "PERSET", DeviceProfile::octatrack()),
                                          test::deviceDrive("REEL", "REEL", DeviceProfile::morphagene())});

    using U = UsbSelection;
    struct Case {
        U selection;
        std::optional<std::string> opened;  // the key, none when the key is not used
    };
    const std::vector<Case> cases = {
            {U{"BANKS", U::Set{"live"}}, SidebarStickKey::set("BANKS", "live")},
            {U{"BANKS", U::Set{"Empty"}}, std::nullopt},   // no banks
            {U{"BANKS", U::Set{"Gone"}}, std::nullopt},
            {U{"PERSET", U::Set{"Live"}}, SidebarStickKey::set("PERSET", "Live")},  // its own pool
            {U{"PERSET", U::Set{"Empty"}}, std::nullopt},
            {U{"REEL", U::Set{"Live"}}, std::nullopt},     // files at the top of the card
            {U{"BANKS", U::Bank{"Live", 1}}, std::nullopt},
            {U{"BANKS", U::Pool{}}, SidebarStickKey::pool("BANKS", {}, std::nullopt)},
            {U{"PERSET", U::Pool{}}, std::nullopt},        // the pool is per set
            {U{"REEL", U::Pool{}}, std::nullopt},          // the device has no pool
            {U{"BANKS", U::PoolFolder{{"DRUMS"}}}, SidebarStickKey::pool("BANKS", {"DRUMS"}, std::nullopt)},
            {U{"BANKS", U::PoolFolder{{"Drums", "Loops"}}}, std::nullopt},  // no child folders
            {U{"BANKS", U::SetPoolFolder{"Live", {"Drums"}}}, SidebarStickKey::pool("BANKS", {"Drums"}, "Live")},
            {U{"BANKS", U::SetPoolFolder{"Empty", {"Drums"}}}, std::nullopt},
            {U{"GONE", U::Pool{}}, std::nullopt},          // not connected
    };
    for (const Case& item : cases) {
        const Selection selection{item.selection};
        const bool used = nesting.setNestedItems(selection, true, area<SidebarCoordinator>(*model).host());
        EXPECT_EQ(used, item.opened.has_value()) << selection.debugTag();
        if (item.opened) {
            EXPECT_TRUE(nesting.state().isStickRowOpen(*item.opened)) << selection.debugTag();
        }
    }
    EXPECT_EQ(nesting.state().openSticks.size(), 5u);
}

}  // namespace
}  // namespace velk
