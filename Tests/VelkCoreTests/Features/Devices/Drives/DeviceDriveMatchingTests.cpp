/*
 * Pairs drives with device profiles, by the folders found on a card or, for a blank card, by a
 * profile id remembered under the drive's UUID. A test builds a card, turns it into a UsbDrive
 * through a FolderVolumeSource where a whole drive is needed, and asks a DeviceRegistry for its
 * matches. The lister handed to each query counts listings, so the cost of few and many profiles
 * can be compared. The last test feeds the volume source from JSON instead.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "VelkCore/Features/Devices/Drives/DeviceRegistry.hpp"
#include "VelkCore/Features/Devices/Volumes/FolderVolumeSource.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Everything but identity and recognition is copied from the built-in profile, so the given marker
// alone decides whether this one matches a card.
DeviceProfile matchingMarkerProfile(const std::string& id, const std::string& marker) {
    DeviceProfile profile = DeviceProfile::squidSalmple();
    profile.setIdentity(id, "Custom " + id, "Custom");
    profile.setRecognition({marker}, "");
    return profile;
}

// The card as the drive listing gives it: a folder under a media root.
UsbDrive listedCardDrive(const test::CardBuilder& card, std::optional<std::string> uuid, std::string format = "FAT32") {
    VolumeFacts facts;
    facts.mountPath = card.volume();
    facts.isInternal = false;
    facts.formatDescription = std::move(format);
    facts.uuid = std::move(uuid);
    // The card's parent serves as the media root, which puts the card directly beneath it.
    FolderVolumeSource source({card.volume().parent_path()}, {facts});
    const auto drives = UsbDrive::current(source);
    // A gtest ASSERT can only leave a void function, so the failure is recorded here and the next
    // line keeps front() away from an empty list.
    EXPECT_EQ(drives.size(), 1u);
    return drives.empty() ? UsbDrive{} : drives.front();
}

std::vector<std::string> matchedIDs(const std::vector<DeviceProfile>& profiles) {
    std::vector<std::string> out;
    for (const DeviceProfile& profile : profiles) out.push_back(profile.id);
    return out;
}

TEST(DeviceDriveMatchingTest, EveryRecognisingProfileBuiltInFirst) {
    test::CardBuilder card;
    card.folder("ALM022");
    // The custom marker names the same folder as the built-in one, so both profiles recognise this
    // card.
    const DeviceRegistry registry(DeviceProfile::builtIn(), {matchingMarkerProfile("my-squid", "ALM022/")}, {});
    SystemCardLister lister;
    EXPECT_EQ(matchedIDs(registry.devices(card.volume(), lister)), (std::vector<std::string>{"alm-squid-salmple", "my-squid"}));
    const UsbDrive drive = listedCardDrive(card, "1234-ABCD");
    EXPECT_GT(drive.capacity.value_or(0), 0);
    // Two profiles match, yet the drive yields one pair: the first match, here the built-in, takes
    // it.
    const auto paired = registry.deviceDrives({drive}, MarkedDrives(), lister);
    ASSERT_EQ(paired.size(), 1u);
    EXPECT_EQ(paired[0].device.id, "alm-squid-salmple");
    EXPECT_EQ(paired[0].id(), drive.id());
    EXPECT_EQ(paired[0].rootURL(), card.volume() / "ALM022");
    EXPECT_TRUE(paired[0].isReadable());
    // Custom profiles follow the built-ins, so back() is my-squid. The same drive with another
    // device must compare unequal.
    EXPECT_FALSE(paired[0] == (DeviceDrive{drive, registry.profiles.back()}));
}

// ALM022 alone is enough for the squid profile in the test above. With Live/audio beside it the
// octatrack is the only id returned, so its match drops the others instead of joining them.
TEST(DeviceDriveMatchingTest, ASetFolderProfileStandsAlone) {
    test::CardBuilder card;
    card.folder("ALM022").folder("Live/audio");
    SystemCardLister lister;
    EXPECT_EQ(matchedIDs(DeviceRegistry::builtInOnly().devices(card.volume(), lister)),
              std::vector<std::string>{DeviceProfile::octatrack().id});
}

TEST(DeviceDriveMatchingTest, RememberedBlankCards) {
    test::CardBuilder blank;
    SystemCardLister lister;
    const UsbDrive withUUID = listedCardDrive(blank, "1234-ABCD");
    const UsbDrive withoutUUID = listedCardDrive(blank, std::nullopt);
    DeviceProfile customReel = DeviceProfile::morphagene();
    customReel.setIdentity("my-reels", "My Reels", "Reels");
    // Empty names make the profile invalid. The registry still takes it through this constructor,
    // and the pairing has to leave it out.
    DeviceProfile brokenReel = customReel;
    brokenReel.setIdentity("broken-reels", "", "");
    const DeviceRegistry registry(DeviceProfile::builtIn(), {customReel, brokenReel}, {});

    struct Case {
        std::string remembered;
        bool uuid;
        std::optional<std::string> paired;
    };
    // A remembered id pairs only if its profile is present, valid and open to this kind of match:
    // queenOfPentacles is marked like morphagene but gives no pair.
    const Case cases[] = {
        {DeviceProfile::morphagene().id, true, DeviceProfile::morphagene().id},
        {DeviceProfile::queenOfPentacles().id, true, std::nullopt},
        {DeviceProfile::morphagene().id, false, std::nullopt},
        {"my-reels", true, "my-reels"},
        {"broken-reels", true, std::nullopt},
        {"removed-device", true, std::nullopt},
    };
    for (const Case& c : cases) {
        MarkedDrives marked;
        // The mark is stored under the UUID in each case, so a drive that reports none cannot be
        // looked up.
        marked.mark("1234-ABCD", c.remembered);
        const auto result = registry.deviceDrives({c.uuid ? withUUID : withoutUUID}, marked, lister);
        const std::optional<std::string> paired =
            result.empty() ? std::nullopt : std::optional<std::string>(result.front().device.id);
        EXPECT_EQ(paired, c.paired) << c.remembered << (c.uuid ? " with" : " without") << " a UUID";
    }
    // The remembered profile gone from a reloaded registry.
    MarkedDrives marked;
    // The mark outlives the profile: the id is still remembered, but a registry without my-reels
    // has nothing to pair it with.
    marked.mark("1234-ABCD", "my-reels");
    EXPECT_TRUE(DeviceRegistry::builtInOnly().deviceDrives({withUUID}, marked, lister).empty());
}

TEST(DeviceDriveMatchingTest, RecognitionWinsOverRemembering) {
    test::CardBuilder card;
    card.folder("ALM022");
    MarkedDrives marked;
    // The mark says morphagene while the folder says squid, so the result shows which of the two
    // is asked first.
    marked.mark("1234-ABCD", DeviceProfile::morphagene().id);
    SystemCardLister lister;
    const auto paired = DeviceRegistry::builtInOnly().deviceDrives({listedCardDrive(card, "1234-ABCD")}, marked, lister);
    ASSERT_EQ(paired.size(), 1u);
    EXPECT_EQ(paired[0].device, DeviceProfile::squidSalmple());
}

TEST(DeviceDriveMatchingTest, AFileSystemTheDeviceCannotReadStillPairs) {
    test::CardBuilder card;
    card.folder("ALM022");
    SystemCardLister lister;
    const auto paired =
        DeviceRegistry::builtInOnly().deviceDrives({listedCardDrive(card, std::nullopt, "exFAT")}, MarkedDrives(), lister);
    ASSERT_EQ(paired.size(), 1u);
    EXPECT_FALSE(paired[0].isReadable());
    // Without a UUID the drive's id falls back to its mount path.
    EXPECT_EQ(paired[0].id(), card.volume().string());
}

TEST(DeviceDriveMatchingTest, EachFolderIsListedOnceWhateverTheNumberOfProfiles) {
    test::CardBuilder card;
    card.folder("ALM022/Set 1/Bank 1/1");
    std::vector<DeviceProfile> many;
    // The markers run from M0/ to M49/ and none is on the card, so each profile has to be checked
    // and refused.
    for (int i = 0; i < 50; ++i) many.push_back(matchingMarkerProfile("marker-" + std::to_string(i), "M" + std::to_string(i) + "/"));
    const DeviceRegistry large(DeviceProfile::builtIn(), many, {});
    SystemCardLister few, lots;
    DeviceRegistry::builtInOnly().devices(card.volume(), few);
    large.devices(card.volume(), lots);
    // Comparing the two counts, not a fixed number, leaves the lister free to change how deep it
    // looks as long as profiles add no listings.
    EXPECT_EQ(few.listings(), lots.listings());
}

TEST(DeviceDriveMatchingTest, FolderSourceFactsFromJson) {
    test::CardBuilder card;
    const std::string json = R"({"mediaRoots": [")" + card.volume().parent_path().string() +
                             R"("], "volumes": [{"path": ")" + card.volume().string() +
                             R"(", "name": "CARD", "isRemovable": true, "uuid": "1234-ABCD", "model": "USB Card Reader"},
                               {"path": "/nonexistent/folder", "isInternal": false}]})";
    FolderVolumeSource source = FolderVolumeSource::fromJson(json);
    const auto drives = UsbDrive::current(source);
    // The second volume's folder does not exist, so it is dropped without an error and the card
    // alone remains.
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].name, "CARD");
    EXPECT_TRUE(drives[0].isSDCard);
    EXPECT_EQ(drives[0].id(), "1234-ABCD");
    // Broken JSON and valid JSON without a path both have to surface as the same Error type.
    EXPECT_THROW(FolderVolumeSource::fromJson("[1"), Error);
    EXPECT_THROW(FolderVolumeSource::fromJson(R"({"volumes": [{"name": "no path"}]})"), Error);
}

}  // namespace
}  // namespace velk
