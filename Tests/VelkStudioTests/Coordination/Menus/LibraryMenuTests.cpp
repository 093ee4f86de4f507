#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../IndexingDoubles.hpp"
#include "../ModelLibrary.hpp"
#include "TestSupport/QueuePump.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkStudio/Composition/Window/MenuValues.hpp"
#include "VelkStudio/Coordination/AppModelMenus.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Composition/Window/Onboarding.hpp"
#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FirstRunCoordinator.hpp"
#include "VelkStudio/Coordination/Folders/FoldersCoordinator.hpp"
#include "VelkStudio/Coordination/Indexing/IndexingCoordinator.hpp"
#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"

namespace velk {
namespace {

// Whether the bar the menus build now shows `command` enabled; fails the
// test when the item is missing.
bool libraryMenuEnabled(const MenuModel& menus, const std::string& command) {
    const auto bar =
        MenuRegistry::buildMenuBar(menus.menuFacts(), [&](const std::string& c) { return menus.canPerform(c); });
    for (const auto& menu : bar)
        for (const auto& entry : menu.items)
            if (entry.command == command) return entry.enabled;
    ADD_FAILURE() << "no item " << command;
    return false;
}

// The File and View menus' library items over a real model.
class LibraryMenuTest : public testing::Test {
protected:
    AppModel& open(const std::vector<std::string>& files) {
        if (!files.empty()) library.addFiles(files);
        AppModel& model = library.open();
        menus = makeAppModelMenus(model);
        return model;
    }

    bool enabled(const std::string& command) const { return libraryMenuEnabled(*menus, command); }

    test::ModelLibrary library;
    std::unique_ptr<MenuModel> menus;
};

// What the items need is a folder for the folder items and listed sounds for
// the duplicate search; demo sounds can be added to an empty library.
TEST_F(LibraryMenuTest, TheItemsFollowWhetherTheLibraryHasFoldersAndSounds) {
    struct Case {
        const char* command;
        bool withoutFolders;
        bool withFolders;
    };
    const Case cases[] = {
        {"locateFolder", false, true},
        {"rescan", false, true},
        {"findDuplicates", false, true},
        {"addDemoSounds", true, true},
    };
    {
        test::ModelLibrary empty;
        empty.open();
        const auto emptyMenus = makeAppModelMenus(*empty.model);
        for (const Case& test : cases) {
            SCOPED_TRACE(test.command);
            EXPECT_EQ(libraryMenuEnabled(*emptyMenus, test.command), test.withoutFolders);
        }
    }
    open({"kick.wav", "snare.wav"});
    for (const Case& test : cases) {
        SCOPED_TRACE(test.command);
        EXPECT_EQ(enabled(test.command), test.withFolders);
    }
}

// File > Locate Moved Folder… opens the sheet over every missing folder, as
// the sidebar's row does over its own.
TEST_F(LibraryMenuTest, LocateMovedFolderOpensTheSheet) {
    AppModel& model = open({"kick.wav"});
    auto& folders = area<FoldersCoordinator>(model);
    ASSERT_TRUE(enabled("locateFolder"));
    ASSERT_FALSE(folders.showLocateFolder());
    menus->perform("locateFolder", "");
    EXPECT_TRUE(folders.showLocateFolder());
    EXPECT_EQ(folders.relocation().expectedRootID(), std::nullopt);
}

// File > Add Demo Sounds… asks where to put them, as the empty library's
// button does, and stays off while a demo is being prepared.
TEST_F(LibraryMenuTest, AddDemoSoundsAsksForAFolderAndWaitsForARunningDemo) {
    AppModel& model = open({});
    ASSERT_TRUE(enabled("addDemoSounds"));
    menus->perform("addDemoSounds", "");
    ASSERT_EQ(library.platform->panels.size(), 1u);
    EXPECT_EQ(library.platform->panels[0].prompt, "Download and Copy Here");

    auto& firstRun = area<FirstRunCoordinator>(model);
    Onboarding preparing = firstRun.onboarding();
    ASSERT_TRUE(preparing.beginDemoDownload().has_value());
    firstRun.setOnboarding(preparing);
    EXPECT_FALSE(enabled("addDemoSounds"));
}

// File > Rescan Library scans every folder again.
TEST(LibraryMenuRescanTest, RescanLibraryScansTheFoldersAgain) {
    test::ModelLibrary library;
    auto work = std::make_shared<test::ScriptedWork>();
    library.indexingWork = [work](LibraryStore&, LibraryAnalyzer&) { return work; };
    library.addFiles({"kick.wav"});
    AppModel& model = library.open();
    auto& indexing = area<IndexingCoordinator>(model);
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return indexing.isIdle(); }));
    const auto scans = work->syncedRoots().size();

    makeAppModelMenus(model)->perform("rescan", "");
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return indexing.isIdle() && work->syncedRoots().size() > scans; }));
    EXPECT_EQ(work->syncedRoots().back(), library.rootID);
    // The pass clears its own lines as it ends; the rescan says it is done.
    EXPECT_EQ(area<MessagesCoordinator>(model).statusMessage(),
              "Rescan finished: 1 folder looked through again.");

    // A pass of its own (a folder's scan) ends without that sentence.
    indexing.startIndexing(IndexingSchedule::Scan::roots({library.rootID}));
    ASSERT_TRUE(test::pumpUntil(library.queue, [&] { return indexing.isIdle(); }));
    EXPECT_EQ(area<MessagesCoordinator>(model).statusMessage(), "");
}

// View > Find Duplicates… puts up the sheet, which starts the search.
TEST_F(LibraryMenuTest, FindDuplicatesPutsUpTheSheet) {
    AppModel& model = open({"kick.wav"});
    ASSERT_TRUE(enabled("findDuplicates"));
    menus->perform("findDuplicates", "");
    EXPECT_TRUE(area<DuplicatesCoordinator>(model).showDuplicates());
}

}  // namespace
}  // namespace velk
