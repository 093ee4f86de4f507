// A bank card's values: its rows, texts, menus and what each item asks of
// the application, for the devices whose banks differ.

#include <gtest/gtest.h>

#include "BankCardFixtures.hpp"
#include "TestSupport/CardBuilder.hpp"
#include "VelkStudio/Composition/Devices/BankCardValues.hpp"

namespace velk {
namespace {

using test::bankInputs;
using test::bankSample;
using test::squidBank;
using Item = BankCardValues::MenuItem;

// Changes a copy of the built-in profile, so other tests keep the usual slot count. The profile
// must have banks, since the optional is used without a check.
DeviceProfile twelveSlotSquid() {
    DeviceProfile profile = DeviceProfile::squidSalmple();
    profile.banks->slotsPerBank = 12;
    return profile;
}

// Flattens a menu to one level of text: a submenu entry follows its parent with two leading
// spaces, so "Move to" holding "Set Live" gives "Move to", "  Set Live". Deeper levels are not
// visited.
std::vector<std::string> titles(const std::vector<Item>& items) {
    std::vector<std::string> out;
    for (const Item& item : items) {
        // A divider is recognised by its action, so its title plays no part in the comparison.
        out.push_back(item.action == Item::Action::divider ? "—" : item.title);
        for (const Item& sub : item.submenu) out.push_back("  " + sub.title);
    }
    return out;
}

// The upper bound is exclusive: {1, 13} means slots 1 to 12, giving one full row and a second with
// 9 to 12 and four fillers. {1, 9} ends exactly at a row's edge and adds no row of fillers, and
// the empty range {1, 1} gives no row at all.
TEST(BankCardValues, RowsHoldEightColumnsWithFillersPastTheLastSlot) {
    struct Case {
        DeviceNumberRange slots;
        std::vector<std::vector<std::optional<std::int64_t>>> rows;
    };
    using O = std::optional<std::int64_t>;
    const O f = std::nullopt;
    const Case cases[] = {
        {{1, 13}, {{1, 2, 3, 4, 5, 6, 7, 8}, {9, 10, 11, 12, f, f, f, f}}},
        {{1, 9}, {{1, 2, 3, 4, 5, 6, 7, 8}}},
        {{1, 5}, {{1, 2, 3, 4, f, f, f, f}}},
        {{1, 1}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(BankCardValues::slotRows(c.slots), c.rows) << c.slots.upperBound;
    // Ties the first case to a real layout: twelve slots per bank come out as the range {1, 13}.
    EXPECT_EQ(DeviceLayout(twelveSlotSquid()).bankLayout().slotNumbers, (DeviceNumberRange{1, 13}));
}

// A cell is built from the records alone: slot 1 has one and shows its name and length, slot 2 has
// none and shows "empty" with no length.
TEST(BankCardValues, CellsAndBadgeFollowTheRecordsAndTheFreeRoom) {
    const BankSamples samples{{1, bankSample(7, "Bank 2/1/kick.wav", "Kick")}};
    EXPECT_EQ(BankCardValues::cell(1, samples), (BankCardValues::SlotText{1, "1", "Kick", "0.8 s", true}));
    EXPECT_EQ(BankCardValues::cell(2, samples), (BankCardValues::SlotText{2, "2", "empty", "", false}));
    EXPECT_EQ(BankCardValues::seconds(12.345), "12.3 s");

    // The badge is the number of free slots, 8 - 5 = 3 for the second bank. A full bank has no
    // badge rather than a zero.
    EXPECT_EQ(BankCardValues::badge(squidBank(2, {1, 2, 3, 4, 5, 6, 7, 8})), std::nullopt);
    EXPECT_EQ(BankCardValues::badge(squidBank(2, {1, 2, 3, 4, 5})), 3);
    // Neither bank gets sample records, so whether the add item appears here follows from the
    // filled slots and the slot count.
    const auto full = bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {1, 2, 3, 4, 5, 6, 7, 8}));
    const auto roomy = bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {1, 2, 3, 4, 5}));
    // Looks for the action and not the title, so rewording the item does not affect this check.
    const auto hasAdd = [](const BankCardInputs& inputs) {
        for (const Item& item : BankCardValues::bankMenu(inputs))
            if (item.action == Item::Action::addSamples) return true;
        return false;
    };
    EXPECT_FALSE(hasAdd(full));
    EXPECT_TRUE(hasAdd(roomy));
}

// A bank without records must make no call at all, rather than one with an empty list that would
// still reach the drum machine.
TEST(BankCardValues, TryInDrumMachineSendsTheRecordsInSlotOrder) {
    test::RecordingCardCalls calls;
    auto empty = bankInputs(DeviceProfile::squidSalmple(), squidBank(2));
    BankCardValues::tryInDrumMachine(empty, calls);
    EXPECT_TRUE(calls.calls.empty());
    // Slot 3 is listed before slot 1 on purpose: the ids must come out as 10, 30 by slot number,
    // not in the order written here.
    auto filled = bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {1, 3}),
                             {{3, bankSample(30, "Bank 2/3/c.wav")}, {1, bankSample(10, "Bank 2/1/a.wav")}});
    BankCardValues::tryInDrumMachine(filled, calls);
    ASSERT_EQ(calls.drums.size(), 1u);
    EXPECT_EQ(calls.drums[0], (std::vector<std::int64_t>{10, 30}));
}

// The same list of sets goes to three of the cases, but the move submenu appears just for the
// squid. Its bank lies in the unnamed set, which is therefore not offered as a target.
TEST(BankCardValues, MenusFollowTheDevice) {
    const std::vector<std::optional<std::string>> sets{std::nullopt, "Live"};
    struct Case {
        const char* what;
        BankCardInputs inputs;
        std::vector<std::string> menu;
        std::string title;
        std::string revealLabel;
    };
    // The reel has free slots, so it can take samples, yet its menu has no rename, duplicate, move
    // or trash item.
    DeviceBank reel;
    reel.number = 1;
    reel.slotCount = 32;
    // The title comes from the layout and not simply from the number: this bank 2 is called "Kit
    // A1", while the squid's is "Bank 2".
    DeviceBank kit;
    kit.number = 2;
    kit.slotCount = 4;
    kit.filled = {1};
    // With the drive gone the menu is empty, but title and reveal label still stand, since they
    // are worked out from bank and layout without the drive.
    const Case cases[] = {
        {"squid, room, other sets",
         bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {1}), {}, true, sets),
         {"Rename", "Add Samples…", "Duplicate", "Move to", "  Set Live", "—", "Show in File Manager", "—", "Move to Trash"},
         "Bank 2",
         "Show Bank 2 in File Manager"},
        {"drive gone", bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {1}), {}, false, sets), {}, "Bank 2",
         "Show Bank 2 in File Manager"},
        {"morphagene", bankInputs(DeviceProfile::morphagene(), reel, {}, true, sets),
         {"Add Samples…", "—", "Show in File Manager"},
         "Reels",
         "Show in File Manager"},
        {"rample", bankInputs(DeviceProfile::rample(), kit, {}, true, {std::nullopt}),
         {"Add Samples…", "—", "Show in File Manager", "—", "Move to Trash"},
         "Kit A1",
         "Show Kit A1 in File Manager"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(titles(BankCardValues::bankMenu(c.inputs)), c.menu) << c.what;
        EXPECT_EQ(BankCardValues::title(c.inputs.bank, c.inputs.layout), c.title) << c.what;
        EXPECT_EQ(BankCardValues::revealLabel(c.inputs.bank, c.inputs.layout), c.revealLabel) << c.what;
    }
    EXPECT_FALSE(BankCardValues::keepsNames(DeviceLayout(DeviceProfile::morphagene())));
}

// Slot 1 is marked filled in each bank here, so that alone does not explain the differences
// between the menus.
TEST(BankCardValues, SlotMenusTrashASampleOrAVoiceOnlyWithARecordAndTheDrive) {
    const BankSamples samples{{1, bankSample(1, "Bank 2/1/a.wav")}};
    DeviceBank kit;
    kit.number = 2;
    kit.slotCount = 4;
    kit.filled = {1};
    struct Case {
        const char* what;
        BankCardInputs inputs;
        std::int64_t slot;
        std::vector<std::string> menu;
    };
    // Against the first case, the second changes the slot to one without a record, the third takes
    // the drive away and the fourth changes the device, where the one item speaks of a voice with
    // all its layers.
    const Case cases[] = {
        {"sample", bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {1}), samples), 1, {"Move Sample to Trash"}},
        {"empty slot", bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {1}), samples), 2, {}},
        {"drive gone", bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {1}), samples, false), 1, {}},
        {"voice", bankInputs(DeviceProfile::rample(), kit, samples), 1, {"Move Voice to Trash (all layers)"}},
    };
    for (const Case& c : cases) EXPECT_EQ(titles(BankCardValues::slotMenu(c.inputs, c.slot)), c.menu) << c.what;
}

TEST(BankCardValues, OtherSetsLeaveOutTheBanksOwnSetIgnoringCase) {
    const std::vector<std::optional<std::string>> sets{std::nullopt, "Live", "Studio"};
    using L = std::vector<std::optional<std::string>>;
    // "LIVE" drops "Live", and the unnamed set stays as a place to move to. For a bank in the
    // unnamed set it is the other way round.
    EXPECT_EQ(BankCardValues::otherSets(std::string("LIVE"), sets), (L{std::nullopt, "Studio"}));
    EXPECT_EQ(BankCardValues::otherSets(std::nullopt, sets), (L{"Live", "Studio"}));
    const auto unnamed = bankInputs(DeviceProfile::squidSalmple(), squidBank(2), {}, true, sets);
    // The fixed positions rely on the entries before them: Rename, Add Samples… and Duplicate take
    // 0 to 2, so "Move to" is 3 and its submenu starts at 4. Adding an item above it shifts all
    // three checks.
    EXPECT_EQ(titles(BankCardValues::bankMenu(unnamed))[3], "Move to");
    EXPECT_EQ(titles(BankCardValues::bankMenu(unnamed))[4], "  Set Live");
    EXPECT_EQ(titles(BankCardValues::bankMenu(unnamed))[5], "  Set Studio");
}

// Gathers the bank menu, its submenu and the menu of slot 1 in one list, then performs each
// expected item by title against a recorder of its own.
TEST(BankCardValues, EachItemCallsItsOperationOnceWithTheBanksPlace) {
    const std::vector<std::optional<std::string>> sets{std::nullopt, "Live"};
    const auto inputs = bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {1}, "", "Live"),
                                   {{1, bankSample(5, "Set Live/Bank 2/1/a.wav")}}, true, sets);
    std::vector<Item> items = BankCardValues::bankMenu(inputs);
    // Loops over a copy because the inserts make items grow, which could invalidate the iterators
    // and references of a loop running over items itself.
    for (const Item& item : std::vector<Item>(items)) items.insert(items.end(), item.submenu.begin(), item.submenu.end());
    const auto slotItems = BankCardValues::slotMenu(inputs, 1);
    items.insert(items.end(), slotItems.begin(), slotItems.end());
    struct Expected {
        std::string title;
        std::vector<std::string> calls;
    };
    // "Move to" just opens its submenu and must call nothing. "Default set" stands for the unnamed
    // set, so its target is recorded as "-".
    const Expected expected[] = {
        {"Rename", {"setRenamingUsb bank"}},
        {"Add Samples…", {"openDeviceSend"}},
        {"Duplicate", {"duplicateBank CARD Live 2"}},
        {"Move to", {}},
        {"Default set", {"moveBank CARD Live 2 to -"}},
        {"Move to Trash", {"trashBank CARD Live 2"}},
        {"Move Sample to Trash", {"trashUsbSample CARD Live 2 slot 1"}},
    };
    for (const Expected& e : expected) {
        const auto found = std::find_if(items.begin(), items.end(), [&](const Item& item) { return item.title == e.title; });
        // Stops the test when a title is missing, since the iterator is dereferenced below.
        ASSERT_NE(found, items.end()) << e.title;
        // A new recorder for each item keeps calls from piling up, so a second or stray call shows
        // as a mismatch.
        test::RecordingCardCalls calls;
        // Two ids, of which 9 has no record in this bank, show that the send request takes its ids
        // from the action targets and not from the bank's samples.
        calls.targets = {5, 9};
        BankCardValues::perform(*found, inputs, 1, calls);
        EXPECT_EQ(calls.calls, e.calls) << e.title;
        // The recorded line does not name the bank, so the marker itself is checked against these
        // inputs.
        if (e.title == "Rename") {
            EXPECT_TRUE(BankCardValues::isRenaming(inputs, calls.marker));
        }
        if (e.title == "Add Samples…") {
            DeviceSendRequest request;
            request.ids = {5, 9};
            request.drive = "CARD";
            request.set = "Live";
            request.bank = 2;
            // Compares the whole request, so the fields not set above must have kept their
            // defaults as well.
            EXPECT_EQ(calls.sends.at(0), request);
        }
    }
}

// A double click answers with an optional inside an optional. Outer empty means leave the marker
// alone, outer set with inner empty means clear it, and both set means start this rename.
TEST(BankCardValues, RenameStartsOnlyWhereBanksKeepNamesAndCommitClearsTheMarkerFirst) {
    DeviceBank reel;
    reel.number = 1;
    const auto squid = bankInputs(DeviceProfile::squidSalmple(), squidBank(2));
    const auto gone = bankInputs(DeviceProfile::squidSalmple(), squidBank(2), {}, false);
    const auto noNames = bankInputs(DeviceProfile::morphagene(), reel);
    const auto started = BankCardValues::titleDoubleClick(squid);
    // Both layers are tested: the answer asks for a change, and that change is a rename.
    ASSERT_TRUE(started && *started);
    EXPECT_TRUE(BankCardValues::isRenaming(squid, *started));
    // Drive and set are the same and only the bank number differs, so the marker must belong to
    // one bank and not to the whole set.
    EXPECT_FALSE(BankCardValues::isRenaming(bankInputs(DeviceProfile::squidSalmple(), squidBank(3)), *started));
    // The drive gone: a double click clears a rename instead of starting one.
    const auto cleared = BankCardValues::titleDoubleClick(gone);
    ASSERT_TRUE(cleared);
    // The inner optional is empty, which is the request to clear.
    EXPECT_FALSE(*cleared);
    // Here the outer optional is empty: a device that keeps no bank names leaves the marker as it
    // was.
    EXPECT_FALSE(BankCardValues::titleDoubleClick(noNames));

    test::RecordingCardCalls calls;
    calls.marker = *started;
    BankCardValues::commitRename(squid, " Kicks ", calls);
    // The order matters: the marker is cleared before the rename is asked for. The two spaces
    // after 2 are the separator and the typed leading space, so the text is passed on untrimmed.
    EXPECT_EQ(calls.calls, (std::vector<std::string>{"setRenamingUsb none", "renameBank CARD - 2  Kicks "}));
}

// Slot 2 has no record, so its click leaves no line. The click on slot 1 selects the record's id
// 5, not the slot number.
TEST(BankCardValues, ClicksSelectAndPlayFilledSlotsOnly) {
    test::RecordingCardCalls calls;
    const auto inputs = bankInputs(DeviceProfile::squidSalmple(), squidBank(2, {1}), {{1, bankSample(5, "Bank 2/1/a.wav")}});
    BankCardValues::clickSlot(inputs, 2, calls);
    BankCardValues::clickSlot(inputs, 1, calls);
    EXPECT_EQ(calls.calls, (std::vector<std::string>{"select 5 play"}));
}

// Rows follow the bank's file list and are numbered from 1, so the record filed under 2 belongs to
// the second file. The first file has no record and falls back to its file name without a length;
// 61.26 is rounded to "61.3 s".
TEST(BankCardValues, NamedFileRowsShowTheRecordOrTheFileName) {
    DeviceBank bank;
    bank.number = 3;
    bank.files = {"Rain.wav", "Wind.wav"};
    const auto rows = BankCardValues::namedFileRows(bank, {{2, bankSample(4, "03/wind.wav", "Wind", 61.26)}});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], (BankCardValues::SlotText{1, "1", "Rain.wav", "", false}));
    EXPECT_EQ(rows[1], (BankCardValues::SlotText{2, "2", "Wind", "61.3 s", true}));
    bank.files.clear();
    EXPECT_TRUE(BankCardValues::namedFileRows(bank, {}).empty());
}

TEST(BankCardValues, RevealGoesToTheBankFolderElseItsNameUnderTheRootElseTheRoot) {
    test::CardBuilder card;
    // Banks 2 and 4 are real folders and Bank 5 is a plain file of that name. Bank 7 is left out,
    // so it can be found neither as one nor the other.
    card.folder("ALM022/Bank 2").folder("ALM022/Bank 4").file("ALM022/Bank 5");
    auto inputs = bankInputs(DeviceProfile::squidSalmple(), squidBank(2));
    // Points the drive at the folder tree just built; the fixture's own drive address would not
    // lead there.
    inputs.drive->drive.url = card.volume();
    // Changes the number in the shared inputs and leaves it changed, so the last call decides
    // which bank the code after it works on.
    const auto folderFor = [&](std::int64_t number) {
        inputs.bank.number = number;
        return BankCardValues::revealFolder(inputs, BankCardValues::isFolderNotFollowingLinks);
    };
    EXPECT_EQ(folderFor(2), card / "ALM022/Bank 2");
    // A file where the bank's folder would be: the device root.
    EXPECT_EQ(folderFor(5), card / "ALM022");
    EXPECT_EQ(folderFor(7), card / "ALM022");
    // The folder found on the card is not a folder any more: its name under the root.
    const auto asNamed = BankCardValues::revealFolder(
            inputs, [&](const std::filesystem::path& path) { return path == card / "ALM022" / "Bank 7"; });
    EXPECT_EQ(asNamed, card / "ALM022" / "Bank 7");
    test::RecordingCardCalls calls;
    inputs.bank.number = 4;
    // Takes no folder check from the caller, unlike revealFolder, so bank 4 must be a folder on
    // disk for this to find it.
    BankCardValues::reveal(inputs, calls);
    ASSERT_EQ(calls.shown.size(), 1u);
    EXPECT_EQ(calls.shown[0], (std::vector<std::filesystem::path>{card / "ALM022/Bank 4"}));
    inputs.drive.reset();
    BankCardValues::reveal(inputs, calls);
    // The count stays at 1: without a drive there is nothing to show and no call is made.
    EXPECT_EQ(calls.shown.size(), 1u);
}

}  // namespace
}  // namespace velk
