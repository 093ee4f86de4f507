/*
 * Runs edits of a card's sets, banks and Pool against a model with a real folder as the card. A
 * test arranges folders, waits in settle() until the drives have been read, starts an edit, and
 * waits in quiet() until the edit and the drive work that follows are done. Only then does it look
 * at the disk, the sidebar selection, the rename mark and the messages. Work is finished by
 * pumping the library's queue, so a check made without waiting would see the state before the
 * edit.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "TestSupport/CardBuilder.hpp"
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Devices/DevicesState.hpp"
#include "VelkStudio/Coordination/Devices/CardEditsCoordinator.hpp"
#include "VelkStudio/Coordination/Devices/DevicesCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Sidebar/SidebarCoordinator.hpp"

using namespace velk;
using namespace velk::test;

namespace fs = std::filesystem;

namespace {

using PoolEntry = CardEditsCoordinator::PoolEntry;

// The model over a small library with one Squid Salmple card plugged.
class CardEditsTest : public testing::Test {
protected:
    // The card's folder and the volume source have to be in place before the library opens, as
    // opening is what first looks for drives here. The last line makes sure the card was found,
    // since the tests go on to use its id.
    void SetUp() override {
        library.addFiles({"alpha.wav"});
        card.folder("ALM022/Bank 1");
        VolumeFacts facts;
        facts.mountPath = card.volume();
        facts.name = "CARD";
        facts.formatDescription = "FAT32";
        facts.uuid = "CARD-ID";
        facts.isRemovable = true;
        volumes = std::make_shared<FolderVolumeSource>(std::vector<fs::path>{card.volume().parent_path()},
                                                       std::vector<VolumeFacts>{facts});
        library.volumes = volumes;
        library.open();
        settle();
        ASSERT_TRUE(drives().drive(drive));
    }

    // Both conditions are needed: the callback tells that the drives have settled, and the second
    // check that no drive work is left running.
    void settle() {
        bool settled = false;
        drives().afterDrivesSettle([&] { settled = true; });
        ASSERT_TRUE(pumpUntil(library.queue, [&] { return settled && !drives().hasWorkInFlight(); }));
    }
    // Waits for the edits as well as the drives, because an edit is followed by a refresh of the
    // drives and the results are checked after both.
    void quiet() {
        ASSERT_TRUE(
            pumpUntil(library.queue, [&] { return !edits().hasWorkInFlight() && !drives().hasWorkInFlight(); }));
    }
    // Goes through the sidebar coordinator, as a click would, rather than writing the selection
    // into the library state.
    void select(UsbSelection::Area area) {
        velk::area<SidebarCoordinator>(*library.model).selectSidebar(SidebarSelection{UsbSelection{drive, std::move(area)}});
    }
    std::optional<UsbSelection> selection() { return area<LibraryState>(*library.model).usbSelectionValue(); }

    CardEditsCoordinator& edits() { return area<CardEditsCoordinator>(*library.model); }
    DevicesCoordinator& drives() { return area<DevicesCoordinator>(*library.model); }
    DevicesState& devices() { return area<DevicesState>(*library.model); }
    MessagesCoordinator& messages() { return area<MessagesCoordinator>(*library.model); }

    ModelLibrary library;
    CardBuilder card;
    std::shared_ptr<FolderVolumeSource> volumes;
    const std::string drive = "CARD-ID";
};

TEST(CardEditsNameTest, ANewNameIsFreeIgnoringCase) {
    struct Case {
        std::vector<std::string> among;
        std::string name;
    };
    // Numbering starts at 2 and takes the first gap. With "New" and "new 2" taken the answer is
    // "New 3"; with "NEW" and "New 3" taken it is "New 2", not "New 4".
    const std::vector<Case> cases = {
        {{}, "New"}, {{"Live"}, "New"}, {{"New", "new 2"}, "New 3"}, {{"NEW", "New 3"}, "New 2"}};
    for (const Case& c : cases) EXPECT_EQ(CardEditsCoordinator::uniqueName("New", c.among), c.name);
}

TEST_F(CardEditsTest, ANewSetIsSelectedWithItsNameFieldOpen) {
    // "New" and "new 2" are both taken once case is ignored, so the new set has to become "New 3".
    card.folder("ALM022/Set New").folder("ALM022/Set new 2");
    settle();
    edits().newSet(drive);
    quiet();
    EXPECT_TRUE(fs::is_directory(card / "ALM022/Set New 3"));
    EXPECT_EQ(selection(), (UsbSelection{drive, UsbSelection::Set{"New 3"}}));
    EXPECT_EQ(devices().renamingUsb(), (UsbRename{UsbRename::Set{drive, "New 3"}}));
    EXPECT_EQ(messages().errorMessage(), std::nullopt);
}

TEST_F(CardEditsTest, ARefusedEditShowsOneAlertAfterTheRefreshAndMovesNothing) {
    // Sixteen named sets reach the limit, so the next one is refused. Bank 1 outside the sets
    // comes from SetUp and is selected below to show that a refused edit leaves the selection
    // alone.
    for (int i = 1; i <= 16; ++i) card.folder("ALM022/Set S" + std::to_string(i));
    settle();
    select(UsbSelection::Bank{std::nullopt, 1});
    edits().newSet(drive);
    quiet();
    EXPECT_EQ(messages().errorMessage(), "The change to the drive could not be made.");
    ASSERT_TRUE(messages().errorDetail());
    // The limit's own sentence is looked for inside the detail, since the alert's headline is the
    // same for other failed edits.
    EXPECT_NE(messages().errorDetail()->find("The module reads at most 16 bank sets per stick."), std::string::npos);
    EXPECT_EQ(selection(), (UsbSelection{drive, UsbSelection::Bank{std::nullopt, 1}}));
    EXPECT_EQ(devices().renamingUsb(), std::nullopt);
}

TEST_F(CardEditsTest, ASetTheTrashRefusesIsNamedOnceInTheAlert) {
    card.folder("ALM022/Set Drums");
    // On Linux a volume's own Trash is the folder .Trash-<user id> at its top. A plain file of
    // that name keeps the folder from being made, so the set cannot be moved.
    card.file(".Trash-" + std::to_string(::getuid()), "in the way of the card's Trash");
    settle();
    edits().trashSet(drive, "Drums");
    quiet();
    EXPECT_EQ(messages().errorMessage(), "The change to the drive could not be made.");
    ASSERT_TRUE(messages().errorDetail());
    // The line breaks at both ends are part of the match: the reason has to fill its whole line,
    // with no second mention of the set around it.
    EXPECT_NE(messages().errorDetail()->find(
                  "\nThe error\nCould not move Set Drums to the Trash: the drive has no Trash folder that can be used.\n"),
              std::string::npos)
        << *messages().errorDetail();
    EXPECT_TRUE(fs::is_directory(card / "ALM022/Set Drums"));
}

TEST_F(CardEditsTest, ANewBankIsSelectedUnlessItsSetIsShown) {
    card.folder("ALM022/Set Live/Bank 1");
    settle();
    // With the set itself shown, the new bank already appears in it, so the selection stays. Bank
    // 1 exists, so the new one is 2, and it is marked for renaming even though it is not selected.
    select(UsbSelection::Set{"Live"});
    edits().newBank(drive, std::string("Live"));
    quiet();
    EXPECT_EQ(selection(), (UsbSelection{drive, UsbSelection::Set{"Live"}}));
    EXPECT_EQ(devices().renamingUsb(), (UsbRename{UsbRename::Bank{drive, std::string("Live"), 2}}));

    // Now a bank outside the set is selected, so the selection has to move to the new bank. Its
    // number is 3 because Bank 2 was made above.
    select(UsbSelection::Bank{std::nullopt, 1});
    edits().newBank(drive, std::string("Live"));
    quiet();
    EXPECT_EQ(selection(), (UsbSelection{drive, UsbSelection::Bank{std::string("Live"), 3}}));
    EXPECT_TRUE(fs::is_directory(card / "ALM022/Set Live/Bank 3"));
}

TEST_F(CardEditsTest, ARenamedSetKeepsItsSelectionButNotItsPoolFolder) {
    card.folder("ALM022/Set A/Bank 3");
    settle();
    struct Case {
        UsbSelection::Area before;
        UsbSelection::Area after;
    };
    // The cases build on each other: the first renames A to B and the second renames it back, so
    // their order matters. Bank 3 has to travel along both times.
    const std::vector<Case> cases = {
        {UsbSelection::Set{"A"}, UsbSelection::Set{"B"}},
        {UsbSelection::Bank{std::string("B"), 3}, UsbSelection::Bank{std::string("A"), 3}},
    };
    for (const Case& c : cases) {
        select(c.before);
        const std::string from = std::holds_alternative<UsbSelection::Set>(c.before) ? "A" : "B";
        const std::string to = from == "A" ? "B" : "A";
        edits().renameSet(drive, from, to);
        quiet();
        EXPECT_EQ(selection(), (UsbSelection{drive, c.after}));
        EXPECT_TRUE(fs::is_directory(card / ("ALM022/Set " + to + "/Bank 3")));
    }
}

TEST_F(CardEditsTest, AnEditOfAGoneDriveIsSilentAndAnEditWaitsForTheDrivesWriter) {
    // An edit of an unknown drive must not even cause a refresh, which the publish count would
    // show.
    const std::int64_t published = drives().publishCount();
    edits().newSet("GONE");
    quiet();
    EXPECT_EQ(drives().publishCount(), published);
    EXPECT_EQ(messages().errorMessage(), std::nullopt);

    // A send holds the drive's turn: the edit starts only once it is given up.
    DevicesCoordinator::DriveTurn held;
    // The turn is kept by copying its handle out of the callback; it lasts as long as `held` does.
    drives().withDriveTurn(drives().drive(drive)->drive, [&](DevicesCoordinator::DriveTurn turn) { held = turn; });
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return held != nullptr; }));
    edits().newSet(drive);
    // Runs what is queued now, without waiting for the edit to end, since it cannot end while the
    // turn is held. The two checks tell a waiting edit from one that was dropped: no folder yet,
    // but work still in flight.
    library.queue.runPending();
    EXPECT_FALSE(fs::exists(card / "ALM022/Set New"));
    EXPECT_TRUE(edits().hasWorkInFlight());
    // Giving up the last handle passes the turn on, and the waiting edit makes its folder.
    held.reset();
    quiet();
    EXPECT_TRUE(fs::is_directory(card / "ALM022/Set New"));
}

TEST_F(CardEditsTest, PoolEntriesGoOneByOneAndGoneDrivesAreCounted) {
    card.file("ALM022/Pool/Kicks/a.wav").file("ALM022/Pool/Kicks/b.wav");
    settle();
    // Three entries of the same missing drive count as 3, so items are counted, not drives. The
    // outcome is a status message and no alert.
    edits().trashPoolEntries({{"GONE", {"a.wav"}, std::nullopt},
                              {"GONE", {"b.wav"}, std::nullopt},
                              {"GONE", {"c.wav"}, std::nullopt}});
    quiet();
    EXPECT_EQ(messages().statusMessage(), "3 items could not be deleted because the drive was disconnected.");
    EXPECT_EQ(messages().errorMessage(), std::nullopt);

    // A known text, so that the last check can tell an untouched status message from one that was
    // set again.
    messages().setStatusMessage("before");
    // The middle entry ends in ".." and is refused. Both files around it still have to go: one
    // refused entry raises the alert but does not stop those after it.
    edits().trashPoolEntries({{drive, {"Kicks", "a.wav"}, std::nullopt},
                              {drive, {"Kicks", ".."}, std::nullopt},
                              {drive, {"Kicks", "b.wav"}, std::nullopt}});
    quiet();
    EXPECT_FALSE(fs::exists(card / "ALM022/Pool/Kicks/a.wav"));
    EXPECT_FALSE(fs::exists(card / "ALM022/Pool/Kicks/b.wav"));
    EXPECT_EQ(messages().errorMessage(), "The change to the drive could not be made.");
    EXPECT_EQ(messages().statusMessage(), "before");
}

}  // namespace
