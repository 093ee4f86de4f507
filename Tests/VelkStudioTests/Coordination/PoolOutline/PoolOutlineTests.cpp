/*
 * Runs the Pool outline of a plugged card against real files in temporary folders: the derived
 * layout, folding, folder locations, the folder menu and the trashing of Pool samples. The fixture
 * builds the card first, opens the model over it and waits for the drives to settle, after which a
 * test selects a place in the sidebar and reads what the outline derives from it. Work on the card
 * finishes later on the library's queue, so a test has to pump that queue before it looks at the
 * disk. Tests that need sample records index the card first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/CardBuilder.hpp"
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Indexing/StoreIndexingWork.hpp"
#include "VelkStudio/Coordination/Devices/CardEditsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/PoolOutline/PoolOutlineCoordinator.hpp"
#include "VelkStudio/Coordination/SampleMenu/SampleMenuCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"

using namespace velk;
using namespace velk::test;

namespace fs = std::filesystem;

namespace {

using PoolEntry = PoolOutlineCoordinator::PoolEntry;
using Path = std::vector<std::string>;

// Dividers become "-" and keep their place, so a position in the titles is also the index of the
// entry in the menu.
std::vector<std::string> poolMenuTitles(const std::vector<SampleMenuEntry>& entries) {
    std::vector<std::string> titles;
    for (const SampleMenuEntry& entry : entries)
        titles.push_back(entry.kind == SampleMenuEntry::Kind::divider ? "-" : entry.title);
    return titles;
}

// The model over a small library with one Squid Salmple card plugged, its
// Pool spelling one folder in capitals.
class PoolOutlineTest : public testing::Test {
protected:
    // The order matters: the files and the volume source have to be in place before the library
    // opens, because opening is what finds the drive. The layout counter is connected last, so
    // changes made while the card arrives are not counted.
    void SetUp() override {
        library.addFiles({"alpha.wav"});
        card.file("ALM022/Bank 1/1/kick.wav", "RIFF")
            .file("ALM022/Pool/loop.wav", "RIFF")
            .file("ALM022/Pool/KICKS/b.wav", "RIFF")
            .file("ALM022/Pool/KICKS/Hard/a.wav", "RIFF");
        VolumeFacts facts;
        facts.mountPath = card.volume();
        facts.name = "CARD";
        facts.formatDescription = "FAT32";
        facts.uuid = drive;
        facts.isRemovable = true;
        library.volumes = std::make_shared<FolderVolumeSource>(std::vector<fs::path>{card.volume().parent_path()},
                                                               std::vector<VolumeFacts>{facts});
        library.open();
        settle();
        ASSERT_TRUE(area<DevicesCoordinator>(*library.model).drive(drive));
        changes = outline().poolLayoutChanged.connect([this] { ++changed; });
    }

    // Needs both signs before it returns: the callback that the drives have settled, and no drive
    // work left in flight. Both are awaited by pumping the queue.
    void settle() {
        auto& drives = area<DevicesCoordinator>(*library.model);
        bool settled = false;
        drives.afterDrivesSettle([&] { settled = true; });
        ASSERT_TRUE(pumpUntil(library.queue, [&] { return settled && !drives.hasWorkInFlight(); }));
    }
    // Asks for edits and drive work in one condition, so it ends at a moment when neither is
    // running, not after each has paused once.
    void quiet() {
        auto& edits = area<CardEditsCoordinator>(*library.model);
        auto& drives = area<DevicesCoordinator>(*library.model);
        ASSERT_TRUE(pumpUntil(library.queue, [&] { return !edits.hasWorkInFlight() && !drives.hasWorkInFlight(); }));
    }
    void select(UsbSelection::Area place) {
        area<SidebarCoordinator>(*library.model).selectSidebar(SidebarSelection{UsbSelection{drive, std::move(place)}});
    }
    // Reads the card's files into the library as an indexing pass would.
    void indexCard() {
        LibraryStore& store = *area<AppServices>(*library.model).store;
        CancelToken token;
        for (const RootRecord& root : store.rootFolders().transientRoots())
            StoreIndexingWork::syncRoot(root, store, token, [] { return false; }, [](std::int64_t) {});
        area<LibraryOpeningCoordinator>(*library.model).reloadSamples(true);
        library.settle();
    }
    // Takes the first record with that name, without extension, so the fixture's file names have
    // to stay distinct. A missing name fails the test but still returns an empty record, since a
    // reference is owed. The result otherwise refers to the table's own record; callers copy the
    // id or use it at once.
    const SampleRecord& record(const std::string& name) {
        const SampleTable& table = area<LibraryDataCoordinator>(*library.model).sampleByID();
        for (const SampleRecord& found : table.records())
            if (found.name == name) return found;
        ADD_FAILURE() << name;
        static const SampleRecord none{};
        return none;
    }

    PoolOutlineCoordinator& outline() { return area<PoolOutlineCoordinator>(*library.model); }
    DevicesState& devices() { return area<DevicesState>(*library.model); }

    ModelLibrary library;
    CardBuilder card;
    // The uuid given to the volume in SetUp. Selections, fold keys and pool entries all name the
    // card by it, not by its name CARD.
    const std::string drive = "CARD-ID";
    int changed = 0;
    // Declared last and so destroyed first: the callback that counts into this fixture is gone
    // before the model is torn down.
    Signal<>::Connection changes;
};

TEST_F(PoolOutlineTest, TheLayoutFollowsTheSelectionAndTheCard) {
    const DevicePoolFolder hard{"Hard", {"KICKS", "Hard"}, 1, {}};
    // The count covers files directly in the folder: KICKS has 1 for b.wav, and a.wav is counted
    // in Hard alone.
    const DevicePoolFolder kicks{"KICKS", {"KICKS"}, 1, {hard}};
    struct Case {
        const char* what;
        UsbSelection::Area place;
        std::optional<PoolLayout> layout;
    };
    // Folder names match without regard to case, so "Kicks" finds KICKS. The layout keeps the path
    // as it was selected, while its subfolders carry the card's spelling. A folder with no
    // subfolders still has a layout with an empty list; a bank or a set has none at all.
    const std::vector<Case> cases = {
        {"the whole Pool", UsbSelection::Pool{}, PoolLayout{drive, std::nullopt, {}, {kicks}, {}}},
        {"a folder as selected, not as spelled", UsbSelection::PoolFolder{{"Kicks"}},
         PoolLayout{drive, std::nullopt, {"Kicks"}, {hard}, {}}},
        {"a folder without subfolders", UsbSelection::PoolFolder{{"kicks", "HARD"}},
         PoolLayout{drive, std::nullopt, {"kicks", "HARD"}, {}, {}}},
        {"a bank", UsbSelection::Bank{std::nullopt, 1}, std::nullopt},
        {"the card's only set, without a Pool of its own", UsbSelection::Set{std::nullopt}, std::nullopt},
    };
    for (const Case& c : cases) {
        select(c.place);
        EXPECT_EQ(outline().poolLayout(), c.layout) << c.what;
    }

    // Each change of the derived layout is told once; an input that leaves
    // it as it was is not.
    select(UsbSelection::Pool{});
    // Reset after the step from a set to the Pool, which was itself a change; selecting the Pool
    // again then has to add nothing.
    changed = 0;
    select(UsbSelection::Pool{});
    EXPECT_EQ(changed, 0);
    select(UsbSelection::PoolFolder{{"KICKS"}});
    EXPECT_EQ(changed, 1);

    // The card loses its Pool: nothing to outline, told once.
    select(UsbSelection::Pool{});
    changed = 0;
    card.remove("ALM022/Pool");
    // The files are already gone, but the layout follows the drive as last read, so the drives are
    // read again and awaited before the checks.
    area<DevicesCoordinator>(*library.model).refreshUsbDrives(false);
    settle();
    EXPECT_EQ(outline().poolLayout(), std::nullopt);
    EXPECT_EQ(changed, 1);
}

TEST_F(PoolOutlineTest, FoldingKeepsOneKeyPerDriveAndSet) {
    select(UsbSelection::PoolFolder{{"Kicks"}});
    const auto closed = [&] { return outline().poolLayout().value_or(PoolLayout{}).closed; };
    // The same folder closed on another drive: its key is stored, yet must not leak into this
    // card's layout.
    devices().setPoolFolderClosed(PoolOutline::closedKey("OTHER", {"KICKS", "Hard"}, std::nullopt), true);
    EXPECT_FALSE(closed().contains("kicks/hard"));

    // A view that drew the layout is told of the fold through its tracking.
    bool redrawn = false;
    // The observation is kept in a local so that it lives through the toggle. Nothing is pumped in
    // between, so the redraw has to be told during the toggle itself.
    const Observation drawn = Observation::track([&] { (void)outline().poolLayout(); }, [&] { redrawn = true; });
    changed = 0;
    outline().togglePoolFolder(drive, {"KICKS", "Hard"}, std::nullopt);
    EXPECT_TRUE(redrawn);
    // The stored key is the drive, then the path in lower case: KICKS and Hard give
    // "CARD-ID|kicks/hard". The layout's own closed set holds the path part alone.
    EXPECT_TRUE(devices().closedPoolFolders().contains("CARD-ID|kicks/hard"));
    EXPECT_TRUE(closed().contains("kicks/hard"));
    EXPECT_EQ(changed, 1);

    // The same folder of a set's own Pool has a key of its own.
    outline().togglePoolFolder(drive, {"KICKS", "Hard"}, std::string("A"));
    EXPECT_TRUE(devices().closedPoolFolders().contains("CARD-ID|A|kicks/hard"));
    // A second toggle opens the folder again by removing its key; the key with set A in it stays,
    // as the two folds are independent.
    outline().togglePoolFolder(drive, {"KICKS", "Hard"}, std::nullopt);
    EXPECT_FALSE(devices().closedPoolFolders().contains("CARD-ID|kicks/hard"));
    EXPECT_TRUE(devices().closedPoolFolders().contains("CARD-ID|A|kicks/hard"));
    EXPECT_FALSE(closed().contains("kicks/hard"));
}

TEST_F(PoolOutlineTest, AFolderURLLiesInThePoolElseUnderTheDeviceRoot) {
    EXPECT_EQ(outline().poolFolderURL(drive, {"KICKS", "Hard"}, std::nullopt), card / "ALM022/Pool/KICKS/Hard");
    EXPECT_EQ(outline().poolFolderURL(drive, {}, std::nullopt), card / "ALM022/Pool");
    EXPECT_EQ(outline().poolFolderURL("GONE", {"KICKS"}, std::nullopt), std::nullopt);
    card.remove("ALM022/Pool");
    // No drive refresh follows the removal, and the location changes all the same. The path is
    // used as spelled, and the folder need not exist.
    EXPECT_EQ(outline().poolFolderURL(drive, {"Kicks", "Hard"}, std::nullopt), card / "ALM022/Kicks/Hard");
}

TEST(PoolShownFolderTest, TheFileManagerIsShownARealFolderOfTheCard) {
    CardBuilder card;
    CardBuilder elsewhere;
    elsewhere.folder("Inside");
    card.folder("ALM022/Pool/A/B").file("ALM022/Pool/A/f.wav").link("ALM022/Pool/L", elsewhere / "Inside");
    const fs::path root = card / "ALM022";
    struct Case {
        const char* what;
        fs::path folder;
        fs::path shown;
    };
    // The answer is the nearest real folder at or above the one asked for, and never above the
    // root. From "B/gone/deeper" two steps up reach B. A link is not entered even though its
    // target exists, so both L and L/x end at Pool.
    const std::vector<Case> cases = {
        {"a folder", root / "Pool/A/B", root / "Pool/A/B"},
        {"a folder gone", root / "Pool/A/B/gone/deeper", root / "Pool/A/B"},
        {"a file", root / "Pool/A/f.wav", root / "Pool/A"},
        {"a link to elsewhere", root / "Pool/L", root / "Pool"},
        {"inside a link", root / "Pool/L/x", root / "Pool"},
        {"climbing out by name", root / "Pool/../../..", root},
        {"outside the card", elsewhere / "Inside", root},
    };
    for (const Case& c : cases) EXPECT_EQ(PoolOutlineCoordinator::shownFolder(c.folder, root), c.shown) << c.what;
}

TEST_F(PoolOutlineTest, TheFolderMenuSendsShowsAndTrashesThatFolder) {
    indexCard();
    const std::int64_t loop = record("loop").id;
    const std::int64_t alpha = record("alpha").id;
    area<SelectionState>(*library.model).setIDs({loop, alpha});

    const Path path{"KICKS", "Hard"};
    const auto menu = outline().poolFolderMenu(drive, path, std::nullopt);
    EXPECT_EQ(poolMenuTitles(menu), (std::vector<std::string>{"Send Samples Here…", "-", "Show in File Manager", "-",
                                                              "Move to Trash"}));
    // Fatal on purpose: the entries are run by index below, and a shorter menu would be read past
    // its end.
    ASSERT_EQ(menu.size(), 5u);

    menu[0].run();
    const auto& session = devices().sendSession();
    ASSERT_TRUE(session);
    EXPECT_EQ(session->items(), area<SelectionState>(*library.model).actionTargets());
    EXPECT_EQ(session->items().size(), 2u);
    // The folder's path arrives as one string, KICKS and Hard joined to "KICKS/Hard".
    EXPECT_EQ(session->target(), (DeviceTarget{drive, std::nullopt, true, std::nullopt, "KICKS/Hard"}));

    menu[2].run();
    ASSERT_EQ(library.platform->shownFolders.size(), 1u);
    EXPECT_EQ(library.platform->shownFolders[0], std::vector<fs::path>{card / "ALM022/Pool/KICKS/Hard"});

    menu[4].run();
    quiet();
    EXPECT_FALSE(fs::exists(card / "ALM022/Pool/KICKS/Hard"));
    EXPECT_TRUE(fs::exists(card / "ALM022/Pool/KICKS/b.wav"));
    EXPECT_EQ(area<MessagesCoordinator>(*library.model).errorMessage(), std::nullopt);

    // Chosen after the model has gone: nothing happens.
    const auto later = outline().poolFolderMenu(drive, {"KICKS"}, std::nullopt);
    changes.disconnect();
    // Expiry proves that the menu entries made above do not keep the model alive.
    const std::weak_ptr<AppModel> weak = library.model;
    library.model.reset();
    ASSERT_TRUE(weak.expired());
    for (const SampleMenuEntry& entry : later)
        if (entry.run) entry.run();
    EXPECT_TRUE(fs::exists(card / "ALM022/Pool/KICKS"));
    EXPECT_EQ(library.platform->shownFolders.size(), 1u);
}

TEST_F(PoolOutlineTest, ASamplesPoolEntryAndTheSampleMenusTrash) {
    indexCard();
    struct Case {
        const char* name;
        std::optional<PoolEntry> entry;
    };
    const std::vector<Case> cases = {
        {"kick", std::nullopt},  // in a bank
        {"alpha", std::nullopt},  // in the library's own folder
        {"loop", PoolEntry{drive, {"loop.wav"}, std::nullopt}},
        {"a", PoolEntry{drive, {"KICKS", "Hard", "a.wav"}, std::nullopt}},
    };
    for (const Case& c : cases) EXPECT_EQ(outline().poolEntry(record(c.name)), c.entry) << c.name;

    // The sample menu's "Move to Trash" of Pool samples trashes them on the card.
    auto& menu = area<SampleMenuCoordinator>(*library.model);
    const auto entries = menu.entries({record("loop").id, record("b").id});
    const auto trash = std::find_if(entries.begin(), entries.end(),
                                    [](const SampleMenuEntry& entry) { return entry.title == "Move to Trash"; });
    ASSERT_NE(trash, entries.end());
    trash->run();
    // Lets the queued calls start first, since quiet() asks only about work in flight.
    library.queue.runPending();
    quiet();
    EXPECT_FALSE(fs::exists(card / "ALM022/Pool/loop.wav"));
    EXPECT_FALSE(fs::exists(card / "ALM022/Pool/KICKS/b.wav"));
    EXPECT_TRUE(fs::exists(card / "ALM022/Pool/KICKS/Hard/a.wav"));
    EXPECT_EQ(area<MessagesCoordinator>(*library.model).errorMessage(), std::nullopt);

    // A bank's sample is no Pool entry: no trashing offered over it.
    const auto mixed = poolMenuTitles(menu.entries({record("kick").id, record("a").id}));
    // One sample outside the Pool is enough to withdraw the entry, although "a" alone would
    // qualify.
    EXPECT_EQ(std::find(mixed.begin(), mixed.end(), "Move to Trash"), mixed.end());
}

}  // namespace
