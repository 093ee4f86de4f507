// The set view's values: which record lies in which slot, the header, the
// cards shown and the empty state, for the devices whose banks differ.

#include <gtest/gtest.h>

#include "BankCardFixtures.hpp"
#include "VelkStudio/Composition/Devices/DeviceSetViewValues.hpp"

namespace velk {
namespace {

using test::bankSample;
using test::squidBank;

// A set without a name is the card's default one; tests pass nullopt for it.
DeviceSet setOf(std::optional<std::string> name, std::vector<DeviceBank> banks) {
    DeviceSet set;
    set.name = std::move(name);
    set.banks = std::move(banks);
    return set;
}

// The contents hold the unnamed set first and then "Live", even when Live has no banks. Tests rely
// on both the order and the presence of the empty set.
DeviceContents squidContents(std::vector<DeviceBank> root, std::vector<DeviceBank> live = {}) {
    DeviceContents contents;
    contents.hasRoot = true;
    contents.sets.push_back(setOf(std::nullopt, std::move(root)));
    contents.sets.push_back(setOf("Live", std::move(live)));
    return contents;
}

// Keeps the order of the cards, so comparing the result checks sorting and filtering together.
std::vector<std::int64_t> cardNumbers(const DeviceSetViewValues::Shown& shown) {
    std::vector<std::int64_t> numbers;
    for (const auto& card : shown.cards) numbers.push_back(card.bank.number);
    return numbers;
}

// For this device the path alone gives the place: "Bank 2/8/hat.wav" is bank 2, slot 8. That is
// why the contents may be null here.
TEST(DeviceSetViewSlotMap, FirstRecordOfASlotWinsAndPoolRecordsAreSkipped) {
    const DeviceLayout layout(DeviceProfile::squidSalmple());
    const std::vector<SampleRecord> records{
        bankSample(1, "Bank 1/1/kick.wav"),  bankSample(2, "Bank 1/1/kick2.wav"), bankSample(3, "Bank 2/8/hat.wav"),
        bankSample(4, "Pool/Loops/loop.wav"), bankSample(5, "notes.wav"),
    };
    const SlotMap map = DeviceSetViewValues::slotMap(records, nullptr, layout);
    // Banks 1 and 2 and no more: the pool record and the file at the root have no slot and must
    // not create an entry.
    ASSERT_EQ(map.size(), 2u);
    // kick.wav and kick2.wav both lie in slot 1 of bank 1. The earlier record in the list stays
    // and the later one is dropped.
    EXPECT_EQ(map.at(1).size(), 1u);
    EXPECT_EQ(map.at(1).at(1).id, 1);
    EXPECT_EQ(map.at(2).at(8).id, 3);
}

// On this device a slot is a file's position in the bank's list, so Rain.wav is 1 and Wind.wav is
// 2. The path alone cannot tell that, and the contents are needed to place a record.
TEST(DeviceSetViewSlotMap, NamedFilesMatchTheBankFolderAndFileIgnoringCase) {
    const DeviceLayout layout(DeviceProfile::radioMusic());
    DeviceBank three;
    three.number = 3;
    three.files = {"Rain.wav", "Wind.wav", "Birds.wav"};
    DeviceContents contents;
    contents.sets.push_back(setOf(std::nullopt, {three}));
    // Asked from the layout, so the test does not depend on how the folder of bank 3 is written.
    const std::string folder = layout.bankFolder(3);
    // RAIN.WAV and rain.wav are the same path once case is ignored. Birds.wav has the name of the
    // third file but lies in another folder, so the name alone must not be enough for a match.
    const std::vector<SampleRecord> records{
        bankSample(1, folder + "/RAIN.WAV"), bankSample(2, folder + "/wind.wav"), bankSample(3, folder + "/rain.wav"),
        bankSample(4, "07/Birds.wav"),
    };
    const SlotMap map = DeviceSetViewValues::slotMap(records, &contents, layout);
    ASSERT_EQ(map.size(), 1u);
    const BankSamples& bank = map.at(3);
    ASSERT_EQ(bank.size(), 2u);
    EXPECT_EQ(bank.at(1).id, 1);  // the first of two records of one path
    EXPECT_EQ(bank.at(2).id, 2);
    EXPECT_FALSE(bank.contains(3));  // no record for the third file
    // Without contents there is no file list to match against, so no record gets a slot.
    EXPECT_TRUE(DeviceSetViewValues::slotMap(records, nullptr, layout).empty());
}

// The same contents are shown three ways: the whole set, one bank of it, and a bank number the set
// does not have.
TEST(DeviceSetViewValues, CardsFollowTheSetAndTheOneBank) {
    const DeviceDrive drive = test::deviceDrive("CARD", "CARD");
    const DeviceContents contents = squidContents({squidBank(1), squidBank(2, {1}), squidBank(5)});
    const std::vector<SampleRecord> records{bankSample(7, "Bank 2/1/kick.wav", "Kick")};
    using V = std::vector<std::int64_t>;

    // No set name means the unnamed set and no bank number means all its banks. The numbers 1, 2,
    // 5 have a gap, which must not be filled with a card.
    const auto all = DeviceSetViewValues::shown(drive, &contents, std::nullopt, std::nullopt, records);
    EXPECT_EQ(cardNumbers(all), (V{1, 2, 5}));
    EXPECT_EQ(all.header.title, "Default");
    EXPECT_EQ(all.header.bank, std::nullopt);
    EXPECT_EQ(all.header.driveLine, "on CARD");
    EXPECT_EQ(all.header.driveAccessibleName, "CARD");
    EXPECT_EQ(all.header.sendHelp, "Add a bank to this set");
    // Index 1 is bank 2, the second card. It carries the record placed in its slot 1 and the names
    // of both sets, which its move menu needs.
    EXPECT_EQ(all.cards[1].samples.at(1).name, "Kick");
    EXPECT_EQ(all.cards[1].setNames, (std::vector<std::optional<std::string>>{std::nullopt, "Live"}));
    EXPECT_FALSE(all.empty);

    // Choosing one bank also changes the header: it names the bank, and the help text speaks of
    // samples instead of a new bank.
    const auto one = DeviceSetViewValues::shown(drive, &contents, std::nullopt, 2, records);
    EXPECT_EQ(cardNumbers(one), (V{2}));
    EXPECT_EQ(one.header.bank, "Bank 2");
    EXPECT_EQ(one.header.sendHelp, "Add samples to this bank");

    // The bank went (moved to the Trash): the empty state.
    const auto gone = DeviceSetViewValues::shown(drive, &contents, std::nullopt, 3, records);
    EXPECT_TRUE(gone.cards.empty());
    ASSERT_TRUE(gone.empty);
    EXPECT_EQ(gone.empty->title, "No banks yet");
}

TEST(DeviceSetViewValues, HeaderAndEmptyStateFollowTheDeviceAndTheSet) {
    std::vector<DeviceBank> full;
    // Fills bank numbers 1 to 99, which leaves this device no number for a new bank.
    for (std::int64_t n = 1; n <= 99; ++n) full.push_back(squidBank(n));
    const DeviceContents squid = squidContents({squidBank(1)}, {});
    const DeviceContents fullSquid = squidContents(full);
    // One unnamed set without banks, used for both the rample and the morphagene case. What
    // differs between those two comes from the drive's profile.
    DeviceContents rample;
    rample.sets.push_back(setOf(std::nullopt, {}));
    const std::string banksText =
            "Send samples from the library or the drum machine to make the first bank, or make an empty one.";
    struct Case {
        const char* what;
        std::optional<DeviceDrive> drive;
        // Points at the locals above, which must therefore live as long as the cases.
        const DeviceContents* contents;
        std::optional<std::string> set;
        std::string title;
        bool showsNewBank;
        bool newBankEnabled;
        std::optional<DeviceSetViewValues::EmptyState> empty;
    };
    // A set that is not found and missing contents both give the title "Set" and a disabled
    // button. "live" finds "Live" ignoring case and shows the stored spelling. Shown and enabled
    // are separate answers: the full set shows a disabled button, while the rample hides one that
    // counts as enabled. The last value of the empty state follows whether the button is shown,
    // not whether it is enabled.
    const Case cases[] = {
        {"set not on the card", test::deviceDrive("CARD", "CARD"), &squid, "Gone", "Set", true, false,
         DeviceSetViewValues::EmptyState{"No banks yet", banksText, true}},
        {"no contents", test::deviceDrive("CARD", "CARD"), nullptr, std::nullopt, "Set", true, false,
         DeviceSetViewValues::EmptyState{"No banks yet", banksText, true}},
        {"squid set without banks", test::deviceDrive("CARD", "CARD"), &squid, "live", "Live", true, true,
         DeviceSetViewValues::EmptyState{"No banks yet", banksText, true}},
        {"full set", test::deviceDrive("CARD", "CARD"), &fullSquid, std::nullopt, "Default", true, false, std::nullopt},
        {"rample without kits", test::deviceDrive("CARD", "CARD", DeviceProfile::rample()), &rample, std::nullopt,
         "Default", false, true,
         DeviceSetViewValues::EmptyState{
                 "No kits yet", "Send samples to make the first kit; a kit appears once it has a voice 1 sample.", false}},
        {"morphagene", test::deviceDrive("CARD", "CARD", DeviceProfile::morphagene()), &rample, std::nullopt, "Reels",
         false, true, DeviceSetViewValues::EmptyState{"No banks yet", banksText, false}},
    };
    for (const Case& c : cases) {
        const auto shown = DeviceSetViewValues::shown(c.drive, c.contents, c.set, std::nullopt, {});
        EXPECT_EQ(shown.header.title, c.title) << c.what;
        EXPECT_EQ(shown.header.showsNewBank, c.showsNewBank) << c.what;
        EXPECT_EQ(shown.header.newBankEnabled, c.newBankEnabled) << c.what;
        EXPECT_EQ(shown.empty, c.empty) << c.what;
    }
}

// The contents are still given, so the card appears even though the drive is missing; the texts
// fall back to "USB drive".
TEST(DeviceSetViewValues, WithoutTheDriveTheFirstBuiltInLayoutAndNoRecordsApply) {
    const DeviceContents contents = squidContents({squidBank(1, {1})});
    const auto shown = DeviceSetViewValues::shown(std::nullopt, &contents, std::nullopt, std::nullopt, {});
    EXPECT_EQ(shown.header.driveLine, "on USB drive");
    EXPECT_EQ(shown.header.driveAccessibleName, "USB drive");
    ASSERT_EQ(shown.cards.size(), 1u);
    EXPECT_FALSE(shown.cards[0].drive);
    // With no drive to name a profile, the layout is that of the first built-in one. The test
    // compares with that entry instead of a fixed name, so it follows a change in the list.
    EXPECT_EQ(shown.cards[0].layout.name(), DeviceProfile::builtIn().front().name);
    // The card carries the missing drive along, and this is what leaves its menu empty.
    EXPECT_TRUE(BankCardValues::bankMenu(shown.cards[0]).empty());
}

// No bank number aims the request at the set as a whole. The ids are passed through as given, and
// an empty list is allowed.
TEST(DeviceSetViewValues, SendAimsAtTheSetOrTheOneBank) {
    const auto toSet = DeviceSetViewValues::send("CARD", "Live", std::nullopt, {});
    EXPECT_EQ(toSet.drive, "CARD");
    EXPECT_EQ(toSet.set, "Live");
    EXPECT_EQ(toSet.bank, std::nullopt);
    EXPECT_FALSE(toSet.pool);
    EXPECT_TRUE(toSet.ids.empty());
    const auto toBank = DeviceSetViewValues::send("CARD", std::nullopt, 2, {4});
    EXPECT_EQ(toBank.bank, 2);
    EXPECT_EQ(toBank.ids, (std::vector<std::int64_t>{4}));
}

}  // namespace
}  // namespace velk
