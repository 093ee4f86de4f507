/*
 * Checks what DeviceStick reads from a card: sets, banks, filled and free slots, names, pools and
 * sample counts. Most tests build a card, call read() and examine the DeviceContents, and others
 * ask for one folder, name or count directly. The built-in profiles supply the different card
 * shapes, such as banks in folders, reels at the root and a pool in each set. FaultyCardLister
 * makes kinds, sizes or listings fail and counts the listings, which shows both the fallbacks and
 * the cost of a read.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"

namespace velk {
namespace {

using Banks = DeviceProfile::Banks;
using Numbers = std::vector<std::int64_t>;

DeviceStick squidStick() { return DeviceStick(DeviceProfile::squidSalmple().layout()); }

// A bank of this device is a folder of freely named audio files, and a file's slot is its position
// in the sorted list.
DeviceProfile namedFilesDevice() {
    DeviceProfile p;
    p.setIdentity("test-named", "Test", "Test");
    Banks banks;
    banks.slotKind = Banks::SlotKind::namedFiles;
    banks.slotsPerBank = 8;
    banks.maxBanksPerSet = 4;
    banks.fileTypes = {"wav"};
    p.banks = banks;
    return p;
}

std::vector<std::string> titles(const DeviceContents& contents) {
    std::vector<std::string> out;
    for (const DeviceSet& set : contents.sets) out.push_back(set.title());
    return out;
}

// Both ends are included, and the result is empty when from is greater than to.
Numbers range(std::int64_t from, std::int64_t to) {
    Numbers out;
    for (std::int64_t n = from; n <= to; ++n) out.push_back(n);
    return out;
}

TEST(DeviceStickTest, AMissingRootReadsAsNothing) {
    test::CardBuilder card;
    card.folder("Set Live/Bank 1");
    SystemCardLister lister;
    // The set folder lies directly on the volume, outside the missing root, and is not picked up.
    EXPECT_EQ(squidStick().read(card.volume(), lister), DeviceContents{});
    card.file("ALM022");
    EXPECT_EQ(squidStick().read(card.volume(), lister), DeviceContents{});
    // The file has to go first so that the link can take its name.
    card.remove("ALM022").folder("elsewhere/Bank 1").link("ALM022", card / "elsewhere");
    EXPECT_EQ(squidStick().read(card.volume(), lister), DeviceContents{});  // the root never lies behind a link
}

TEST(DeviceStickTest, ACardWithoutBanksHasOnlyTheUnnamedSet) {
    test::CardBuilder card;
    card.folder("ALM022");
    SystemCardLister lister;
    const DeviceContents contents = squidStick().read(card.volume(), lister);
    EXPECT_TRUE(contents.hasRoot);
    ASSERT_EQ(contents.sets.size(), 1U);
    // The unnamed set is there even without a bank, so callers find a first set on any card of
    // this device that has its root.
    EXPECT_EQ(contents.sets[0], DeviceSet{});
    EXPECT_EQ(contents.sets[0].title(), "Default");
    EXPECT_EQ(contents.namedSetCount(), 0);
    EXPECT_EQ(contents.freeBankNumbers(std::nullopt, squidStick().layout()), range(1, 99));
    // A set that is not on the card has all its numbers free, the same as an empty one.
    EXPECT_EQ(contents.freeBankNumbers("Missing", squidStick().layout()), range(1, 99));
    EXPECT_FALSE(contents.hasPool);
}

TEST(DeviceStickTest, NamedSetsFollowTheUnnamedSetInFileBrowserOrder) {
    test::CardBuilder card;
    // The prefix is matched without regard to case. "Set " has no name after it and "Other" has no
    // prefix, so neither becomes a set.
    for (const char* folder : {"Set b", "set A", "Set 10", "Set 9", "Set ", "Other"})
        card.folder(std::string("ALM022/") + folder);
    card.folder("ALM022/Set 9/Bank 4");
    SystemCardLister lister;
    const DeviceContents contents = squidStick().read(card.volume(), lister);
    // 9 comes before 10 because numbers sort by value, and A before b because case is ignored.
    EXPECT_EQ(titles(contents), (std::vector<std::string>{"Default", "9", "10", "A", "b"}));
    EXPECT_EQ(contents.namedSetCount(), 4);
    ASSERT_NE(contents.set("a"), nullptr);
    EXPECT_EQ(contents.set("a")->name, "A");
    // The addresses are compared: set() points into the contents, so its result must not outlive
    // them.
    EXPECT_EQ(contents.set(std::nullopt), &contents.sets[0]);
    EXPECT_EQ(contents.set("Other"), nullptr);
    ASSERT_EQ(contents.set("9")->banks.size(), 1U);
    EXPECT_EQ(contents.set("9")->banks[0].id(), "9|4");
    // Bank 4 is taken, which leaves 98 of the 99 numbers.
    EXPECT_EQ(contents.freeBankNumbers("9", squidStick().layout()).size(), 98U);
}

TEST(DeviceStickTest, TwoFoldersOfOneBankNumberAreBothListed) {
    test::CardBuilder card;
    // "bank 05" reads as number 5, the same as "Bank 5".
    card.file("ALM022/Bank 5/info.txt", "five").file("ALM022/bank 05/info.txt", "oh five").folder("ALM022/Bank 7");
    SystemCardLister lister;
    const DeviceContents contents = squidStick().read(card.volume(), lister);
    const std::vector<DeviceBank>& banks = contents.sets.at(0).banks;
    ASSERT_EQ(banks.size(), 3U);
    EXPECT_EQ(banks[0].number, 5);
    EXPECT_EQ(banks[1].number, 5);
    EXPECT_EQ(banks[2].number, 7);
    // The names are compared as a set, since the order of two banks with the same number is not
    // part of the rule.
    EXPECT_EQ((std::set<std::string>{banks[0].name, banks[1].name}), (std::set<std::string>{"five", "oh five"}));
    // The id joins set and number with a bar. For the unnamed set the part before the bar is
    // empty.
    EXPECT_EQ(banks[2].id(), "|7");
    const Numbers free = contents.freeBankNumbers(std::nullopt, squidStick().layout());
    // Numbers 5 and 7 are taken out of 99. The second folder with number 5 does not reduce the
    // count again.
    EXPECT_EQ(free.size(), 97U);
    EXPECT_EQ(std::count(free.begin(), free.end(), 5), 0);
}

TEST(DeviceStickTest, BankNamesAreTheFirstLineOfAtMostTheFirst512Bytes) {
    const std::string cafe = "Caf\xC3\xA9 Set ";  // 10 bytes
    const struct {
        std::string bytes;
        std::string expected;
    } cases[] = {
        {"Kick Hard\r\nsecond", "Kick Hard"},
        {"\n", ""},
        {"", ""},
        {"Pad\xE2\x80\xA8rest", "Pad"},
        {std::string(2000, 'a'), std::string(512, 'a')},
        {"Caf\xE9", "Caf\xC3\xA9"},
        {"ab\xC3", "ab\xC3\x83"},  // not cut: the incomplete character is read as Latin 1
        {std::string(511, 'a') + "\xC3\xA9 and more", std::string(511, 'a')},
        {cafe + std::string(501, 'x') + "\xC3\xA9", cafe + std::string(501, 'x')},
        {"Caf\xE9" + std::string(507, 'x') + "\xC3\xA9", "Caf\xC3\xA9" + std::string(507, 'x') + "\xC3\x83"},
    };
    for (const auto& c : cases) {
        test::CardBuilder card;
        card.file("Bank 1/info.txt", c.bytes);
        EXPECT_EQ(squidStick().bankName(card / "Bank 1"), c.expected) << c.bytes.substr(0, 20);
    }
}

TEST(DeviceStickTest, ANameFileIsReadOnlyWhenItIsARegularFile) {
    test::CardBuilder card;
    // Each bank has a different obstacle: a folder in place of the file, a link to a real file, no
    // file at all and a named pipe.
    card.file("named.txt", "Linked").folder("Bank 1/info.txt").link("Bank 2/info.txt", card / "named.txt");
    card.folder("Bank 3").folder("Bank 4");
    // Opening a pipe for reading normally waits until someone writes to it. The kind therefore has
    // to be known before the file is opened, or this test would hang.
    ASSERT_EQ(::mkfifo((card / "Bank 4/info.txt").c_str(), 0600), 0);
    for (const char* bank : {"Bank 1", "Bank 2", "Bank 3", "Bank 4"})
        EXPECT_EQ(squidStick().bankName(card / bank), "") << bank;
    EXPECT_EQ(DeviceStick(DeviceProfile::queenOfPentacles().layout()).bankName(card / "Bank 2"), "");
}

TEST(DeviceStickTest, FilledSlotsOfFolderSlotBanks) {
    const struct {
        std::vector<std::string> files;
        std::set<std::int64_t> filled;
    } cases[] = {
        {{"3/x.WAV"}, {3}},
        {{"3/._x.wav"}, {}},
        {{"3/x.aif"}, {}},
        {{"9/x.wav"}, {}},
        {{"Chan-5.wav"}, {5}},
        {{"Chan-9.wav"}, {}},
        {{"1/a.wav", "2/b.wav", "Chan-2.wav", "Chan-8.wav"}, {1, 2, 8}},
    };
    for (const auto& c : cases) {
        test::CardBuilder card;
        card.folder("Bank 1");
        for (const std::string& file : c.files) card.file("Bank 1/" + file);
        SystemCardLister lister;
        EXPECT_EQ(squidStick().filledSlotNumbers(card / "Bank 1", lister), c.filled) << c.files.front();
    }
    test::CardBuilder linked;
    // The slot folder is a link to a folder with a sample in it. Links are not followed, so the
    // slot stays empty.
    linked.file("elsewhere/x.wav").link("Bank 1/3", linked / "elsewhere");
    SystemCardLister lister;
    EXPECT_EQ(squidStick().filledSlotNumbers(linked / "Bank 1", lister), std::set<std::int64_t>{});
}

TEST(DeviceStickTest, NamedFilesAreTheAudioFilesOfTheBankInFileBrowserOrder) {
    test::CardBuilder card;
    // Two of the six entries remain. The others drop out for a leading underscore, a leading dot,
    // being a folder and having a type the device does not read.
    card.file("B/_notes.wav").file("B/.x.wav").folder("B/y.wav").file("B/a.aif").file("B/10 b.wav").file("B/9 a.wav");
    const DeviceStick stick(namedFilesDevice().layout());
    SystemCardLister lister;
    EXPECT_EQ(stick.namedFiles(card / "B", lister), (std::vector<std::string>{"9 a.wav", "10 b.wav"}));
    // Slot numbers are positions in the sorted list, not the numbers in the file names: "9 a.wav"
    // is slot 1.
    EXPECT_EQ(stick.filledSlotNumbers(card / "B", lister), (std::set<std::int64_t>{1, 2}));
    test::FaultyCardLister unsure;
    // With its kind unknown, the folder y.wav is treated as a file and takes the next position.
    unsure.unreadableKinds = {card / "B/y.wav"};
    EXPECT_EQ(stick.namedFiles(card / "B", unsure), (std::vector<std::string>{"9 a.wav", "10 b.wav", "y.wav"}));
}

TEST(DeviceStickTest, FreeSlotsOfFullAndPartlyFilledBanks) {
    test::CardBuilder card;
    // Ten files in a bank of eight slots. The free count stops at 0 and does not go to -2, and all
    // ten files stay in the list.
    for (int i = 1; i <= 10; ++i) card.file("1/" + std::to_string(i) + ".wav");
    // The same card serves both devices: the first reads the folder 1 on the volume, the second
    // reads below ALM022.
    card.file("ALM022/Bank 1/1/a.wav").file("ALM022/Bank 1/2/b.wav").folder("ALM022/Bank 1/Sub");
    SystemCardLister lister;
    const DeviceContents named = DeviceStick(namedFilesDevice().layout()).read(card.volume(), lister);
    const DeviceBank& full = named.sets.at(0).banks.at(0);
    EXPECT_EQ(full.filledSlots(), 10);
    EXPECT_EQ(full.freeSlots(), 0);
    EXPECT_EQ(full.freeSlotNumbers(), Numbers{});
    EXPECT_EQ(full.files.size(), 10U);

    const DeviceContents squid = squidStick().read(card.volume(), lister);
    const DeviceBank& part = squid.sets.at(0).banks.at(0);
    EXPECT_EQ(part.filled, (std::set<std::int64_t>{1, 2}));
    // Eight slots less the two filled ones. The free numbers are the gaps, here 3 to 8.
    EXPECT_EQ(part.freeSlots(), 6);
    EXPECT_EQ(part.freeSlotNumbers(), range(3, 8));
    EXPECT_TRUE(part.hasSubfolders);
    EXPECT_TRUE(part.files.empty());
}

TEST(DeviceStickTest, AReelCardIsOneBankOfReels) {
    test::CardBuilder card;
    card.file("mg1.wav").file("mga.wav").file("notes.txt").folder("Reels");
    SystemCardLister lister;
    const DeviceContents contents = DeviceStick(DeviceProfile::morphagene().layout()).read(card.volume(), lister);
    // The file names give the slots: mg1 is 1 and mga, the first letter after the digits, is 10.
    // Neither notes.txt nor the Reels folder leaves a trace in the expected bank.
    const DeviceBank bank{std::nullopt, 1, "", {1, 10}, 32, {}, false};
    EXPECT_EQ(contents.sets, (std::vector<DeviceSet>{DeviceSet{std::nullopt, {bank}, {}, false, 0}}));
    const DeviceStick stick(DeviceProfile::morphagene().layout());
    // The volume itself is the bank folder, so bank 1 is the volume and there is no bank 2.
    EXPECT_EQ(stick.bankURL(std::nullopt, 1, card.volume(), lister), card.volume());
    EXPECT_EQ(stick.bankURL(std::nullopt, 2, card.volume(), lister), std::nullopt);
}

TEST(DeviceStickTest, APoolInEverySetMakesTheSets) {
    test::CardBuilder card;
    // Live and Dub become sets because they hold the audio folder. Empty has none, and the
    // system's folder is passed over although it has one.
    card.file("Live/AUDIO/k.wav").file("Live/AUDIO/Kicks/a.wav").file("Live/AUDIO/Kicks/b.wav").file("Empty/x.wav");
    card.folder("Dub/audio").folder("System Volume Information/AUDIO");
    const DeviceStick stick(DeviceProfile::octatrack().layout());
    SystemCardLister lister;
    const DeviceContents contents = stick.read(card.volume(), lister);
    // There is no unnamed set for this device, so "Default" is missing from the titles.
    EXPECT_EQ(titles(contents), (std::vector<std::string>{"Dub", "Live"}));
    EXPECT_TRUE(contents.hasPool);
    const DeviceSet* live = contents.set("live");
    ASSERT_NE(live, nullptr);
    EXPECT_TRUE(live->hasPool);
    // The set's own count is the loose k.wav. The two files in Kicks bring the pool's count to 3.
    EXPECT_EQ(live->ownSampleCount, 1);
    EXPECT_EQ(live->poolSampleCount(), 3);
    EXPECT_EQ(live->poolFolderPaths(), (std::vector<std::vector<std::string>>{{"Kicks"}}));
    EXPECT_EQ(stick.poolURL(card.volume(), "LIVE", lister), card / "Live/AUDIO");
    // Each pool belongs to a set, so without a set there is no pool folder to return.
    EXPECT_EQ(stick.poolURL(card.volume(), std::nullopt, lister), std::nullopt);

    test::CardBuilder bare;
    bare.folder("Empty");
    EXPECT_FALSE(stick.read(bare.volume(), lister).hasPool);
}

TEST(DeviceStickTest, FoldersOfSetsBanksAndThePoolOnTheVolume) {
    test::CardBuilder card;
    card.folder("ALM022/Bank 3").folder("ALM022/Set Live/Bank 1").folder("ALM022/POOL");
    const DeviceStick stick = squidStick();
    SystemCardLister lister;
    // Lookups ignore case, and the paths they return have the card's own spelling. A set that is
    // not on the card gives nullopt, even for a bank number that exists in the unnamed set.
    EXPECT_EQ(stick.bankURL(std::nullopt, 3, card.volume(), lister), card / "ALM022/Bank 3");
    EXPECT_EQ(stick.bankURL("Missing", 3, card.volume(), lister), std::nullopt);
    EXPECT_EQ(stick.bankURL("live", 1, card.volume(), lister), card / "ALM022/Set Live/Bank 1");
    EXPECT_EQ(stick.setURL("LIVE", card.volume(), lister), card / "ALM022/Set Live");
    EXPECT_EQ(stick.poolURL(card.volume(), std::nullopt, lister), card / "ALM022/POOL");
    // The pool of this profile is the root, so its folder is the volume.
    EXPECT_EQ(DeviceStick(DeviceProfile::distingSD().layout()).poolURL(card.volume(), std::nullopt, lister),
              card.volume());
}

TEST(DeviceStickTest, AudioFileCountWalksTheCardOnceWithoutFollowingLinks) {
    test::CardBuilder card;
    // a/loop points back to the volume, so a walk that followed links would go round in circles.
    card.file("a/b/c/x.wav").file("a/y.WAV").file("readme.txt").link("a/loop", card.volume()).link("z.wav", card / "a");
    const DeviceStick rample(DeviceProfile::rample().layout());
    SystemCardLister lister;
    EXPECT_EQ(rample.audioFileCount(card.volume(), lister), 3);  // z.wav is a link, counted by its name
    DeviceProfile anyType;
    anyType.setIdentity("test-any", "Test", "Test");
    // Without file types every file and link counts: the three above, readme.txt and the loop
    // link.
    EXPECT_EQ(DeviceStick(anyType.layout()).audioFileCountIn(card.volume(), lister), 5);

    test::FaultyCardLister mounted;
    // The walk stays on the file system it started on and skips a/b. That leaves y.WAV and the
    // link z.wav.
    mounted.otherFileSystem = {card / "a/b"};
    EXPECT_EQ(rample.audioFileCount(card.volume(), mounted), 2);  // a/b/c/x.wav lies on another file system
}

TEST(DeviceStickTest, LooseFileBytesOfTheFilesThePoolReads) {
    test::CardBuilder card;
    card.file("a.wav", std::string(10, 'x')).file("b.txt", "12345").folder("c.wav").file("d.flac", "123");
    const DeviceStick nebulae(DeviceProfile::nebulae().layout());
    test::FaultyCardLister lister;
    // 10 bytes of a.wav and 3 of d.flac. The text file is not of a type the pool reads, and c.wav
    // is a folder.
    EXPECT_EQ(nebulae.looseFileBytes(card.volume(), lister), 13);
    // A file whose size cannot be read adds nothing, and the sum of the others still stands.
    lister.unreadableSizes = {card / "d.flac"};
    EXPECT_EQ(nebulae.looseFileBytes(card.volume(), lister), 10);
    lister.unreadableKinds = {card / "c.wav"};
    EXPECT_EQ(nebulae.looseFileBytes(card.volume(), lister), 10);  // kept, with no size to add
}

TEST(DeviceStickTest, AReadListsEachFolderOnce) {
    test::CardBuilder card;
    card.file("ALM022/Bank 1/1/a.wav").file("ALM022/Bank 1/info.txt", "One").folder("ALM022/Bank 2/3");
    card.file("ALM022/Set Live/Bank 4/2/b.wav").file("ALM022/Pool/Kicks/k.wav").folder("ALM022/Pool/Kicks/808");
    // No fault is set here. The lister is used for its count of listings.
    test::FaultyCardLister lister;
    const DeviceContents contents = squidStick().read(card.volume(), lister);
    // ALM022, Bank 1, its slot 1, Bank 2, its slot 3, Set Live, Bank 4, its slot 2, Pool, Kicks, 808.
    EXPECT_EQ(lister.listings(), 11);
    EXPECT_EQ(contents.sets.at(0).banks.at(0).name, "One");
    EXPECT_EQ(contents.poolFolderPaths(), (std::vector<std::vector<std::string>>{{"Kicks"}, {"Kicks", "808"}}));
}

TEST(DeviceStickTest, AFolderThatCannotBeListedCountsAsEmpty) {
    test::CardBuilder card;
    card.file("ALM022/Bank 1/1/a.wav").folder("ALM022/Set Live/Bank 2");
    test::FaultyCardLister lister;
    // The sample in slot 1 cannot be seen, so the slot reads as empty while its bank is still
    // listed.
    lister.failingFolders = {card / "ALM022/Bank 1/1"};
    // A folder of unknown kind is not taken for a set, which leaves only the unnamed one.
    lister.unreadableKinds = {card / "ALM022/Set Live"};
    const DeviceContents contents = squidStick().read(card.volume(), lister);
    ASSERT_EQ(contents.sets.size(), 1U);
    EXPECT_EQ(contents.sets[0].banks.at(0).filled, std::set<std::int64_t>{});
    // The root is there but cannot be listed. That differs from a missing root: hasRoot stays true
    // and the unnamed set is present, though empty.
    lister.failingFolders = {card / "ALM022"};
    EXPECT_EQ(squidStick().read(card.volume(), lister), (DeviceContents{true, {DeviceSet{}}, false, {}}));
}

}  // namespace
}  // namespace velk
