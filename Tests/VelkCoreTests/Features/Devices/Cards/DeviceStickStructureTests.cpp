/*
 * Checks when a card is taken for a given device, from the shape of its folders and files or from
 * a marker. Cards are changed step by step and asked about again, so each expectation shows the
 * effect of the change just before it. The last test runs the built-in profiles over a single card
 * to check that one of them matches and that the folders are not listed again for each profile.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestSupport/CardBuilder.hpp"
#include "VelkCore/Features/Devices/Cards/DeviceStick.hpp"

namespace velk {
namespace {

// Uses a new lister for each question, so a change made to the card between two calls is seen.
bool recognises(const DeviceProfile& profile, const test::CardBuilder& card) {
    SystemCardLister lister;
    return DeviceStick(profile.layout()).isForDevice(card.volume(), lister);
}

TEST(DeviceStickStructureTest, BankFoldersOfAFreshCardOrWithASample) {
    const DeviceProfile& queen = DeviceProfile::queenOfPentacles();
    test::CardBuilder card;
    EXPECT_FALSE(recognises(queen, card));
    for (int i = 1; i <= 8; ++i) card.folder(std::to_string(i));
    // The system's own folder and a loose text file do not speak against the device.
    card.folder("System Volume Information").file("notes.txt");
    EXPECT_TRUE(recognises(queen, card));
    // Seven empty bank folders are not enough. A sample in one of them makes up for the missing
    // folder.
    card.remove("8");
    EXPECT_FALSE(recognises(queen, card));
    card.file("3/1.wav");
    EXPECT_TRUE(recognises(queen, card));
    // An unrelated folder rules the device out, even with a sample in place.
    card.folder("Backup");
    EXPECT_FALSE(recognises(queen, card));
}

TEST(DeviceStickStructureTest, ReelFilesAndKitFolders) {
    test::CardBuilder reel;
    // A folder with a reel's name is not a reel.
    reel.folder("mg1.wav");
    EXPECT_FALSE(recognises(DeviceProfile::morphagene(), reel));
    reel.file("mgb.wav");
    EXPECT_TRUE(recognises(DeviceProfile::morphagene(), reel));

    test::CardBuilder kits;
    // Neither entry is enough: A0 has no file numbered 1, and in B1 the entry with that number is
    // a folder.
    kits.file("A0/2 Snare.wav").folder("B1/1 Kick.wav");
    EXPECT_FALSE(recognises(DeviceProfile::rample(), kits));
    kits.file("A0/1 Kick.wav");
    EXPECT_TRUE(recognises(DeviceProfile::rample(), kits));
    EXPECT_FALSE(recognises(DeviceProfile::morphagene(), kits));
}

TEST(DeviceStickStructureTest, SetFoldersHoldThePoolFolder) {
    test::CardBuilder card;
    // A folder counts as a set once it holds the pool folder, so Live with just Other in it says
    // nothing.
    card.folder("Live/Other");
    EXPECT_FALSE(recognises(DeviceProfile::octatrack(), card));
    card.folder("Live/audio");
    EXPECT_TRUE(recognises(DeviceProfile::octatrack(), card));
    EXPECT_FALSE(recognises(DeviceProfile::squidSalmple(), card));
}

TEST(DeviceStickStructureTest, AMarkerRecognisesWhenTheStructureDoesNot) {
    test::CardBuilder card;
    card.folder("alm022/Bank 1");
    EXPECT_TRUE(recognises(DeviceProfile::squidSalmple(), card));
    DeviceProfile queen = DeviceProfile::queenOfPentacles();
    queen.recognition.markers = {"QUEEN.txt"};
    // The alm022 folder is still on the card and is foreign to this profile. The marker decides on
    // its own, without regard to case.
    card.file("queen.TXT");
    EXPECT_TRUE(recognises(queen, card));
}

TEST(DeviceStickStructureTest, MatchingEveryProfileListsEachFolderOnce) {
    test::CardBuilder card;
    for (int i = 1; i <= 8; ++i) card.folder(std::to_string(i));
    card.folder("ALM022/Bank 1").file("take.wav");
    test::FaultyCardLister system;
    // The cache is shared by all profiles in the loop. With a new one for each profile, the number
    // of listings would grow with the number of profiles.
    CachedCardLister pass(system);
    int matched = 0;
    for (const DeviceProfile& profile : DeviceProfile::builtIn())
        matched += DeviceStick(profile.layout()).isForDevice(card.volume(), pass) ? 1 : 0;
    EXPECT_EQ(matched, 1);  // Squid by its folder, which also keeps Queen from taking the card
    EXPECT_LE(system.listings(), 11);  // the volume, 1 to 8, ALM022 and its Bank 1 at most
}

}  // namespace
}  // namespace velk
