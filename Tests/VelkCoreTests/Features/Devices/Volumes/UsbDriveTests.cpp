/*
 * Checks the rules that decide which mounted volumes count as drives, which look like SD cards or
 * FAT32, what key a drive is known by and which paths may be written. The predicates are fed
 * literal tables, so no drive has to be plugged in. The write guard runs against real folders and
 * links in a temporary directory and against the mounted /proc. The tests share no state and can
 * run in any order.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/CardBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Volumes/UsbDrive.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

TEST(UsbDriveTest, WhichVolumesCountAsDrives) {
    struct Case {
        const char* path;
        std::optional<bool> internal, removable, ejectable, local;
        bool expected;
    };
    // An empty optional is a different input from false: with internal unknown, ejectable true
    // makes a drive, while four unknowns do not.
    const std::optional<bool> unknown;
    // The path comes first: "/mnt/x" fails although removable and ejectable are true, and
    // "/mediax/u/STICK" fails because the prefix has to end at a separator. Below a media folder,
    // local false rules a volume out, and an internal one needs removable true, as ejectable alone
    // is not enough.
    const Case cases[] = {
        {"/media/u/STICK", false, unknown, unknown, unknown, true},
        {"/run/media/u/STICK", false, unknown, unknown, true, true},
        {"/", false, true, true, true, false},
        {"/media/", false, true, true, true, false},
        {"/media", false, true, true, true, false},
        {"/mnt/x", false, true, true, true, false},
        {"/mediax/u/STICK", false, true, true, true, false},
        {"/media/u/NAS", false, unknown, unknown, false, false},
        {"/media/u/CARD", true, true, unknown, unknown, true},
        {"/media/u/DISK", true, false, true, unknown, false},
        {"/media/u/IMAGE", unknown, unknown, true, unknown, true},
        {"/media/u/DISK", unknown, false, false, unknown, false},
        {"/media/u/DISK", unknown, unknown, unknown, unknown, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsbDrive::isExternal(c.path, c.internal, c.removable, c.ejectable, c.local), c.expected) << c.path;
    }
}

TEST(UsbDriveTest, SDCardTexts) {
    struct Case {
        std::optional<std::string> protocol, model, media;
        bool expected;
    };
    // Matching ignores case and accepts whichever field holds the words. The letters SD inside
    // "PSD" do not count, nor does "SD_MMC", where an underscore joins them to more text.
    const Case cases[] = {
        {"Secure Digital", std::nullopt, std::nullopt, true},
        {"SECURE DIGITAL (SDHC)", std::nullopt, std::nullopt, true},
        {std::nullopt, "Apple SDXC Reader", std::nullopt, true},
        {std::nullopt, std::nullopt, "MicroSD Card", true},
        {std::nullopt, "USB Card Reader", std::nullopt, true},
        {std::nullopt, "Multi-Card SD/MMC", std::nullopt, true},
        {"USB", "PSD Drive", std::nullopt, false},
        {std::nullopt, "SD_MMC", std::nullopt, false},
        {std::nullopt, "Mass", "Storage", false},
        {std::nullopt, std::nullopt, std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UsbDrive::looksLikeSDCard(c.protocol, c.model, c.media), c.expected)
            << c.protocol.value_or("-") << " / " << c.model.value_or("-") << " / " << c.media.value_or("-");
    }
}

TEST(UsbDriveTest, FAT32Descriptions) {
    // A bare "FAT" counts as FAT32, but a description naming another width does not. "exFAT"
    // contains "FAT", so a plain substring search would be wrong.
    const std::pair<const char*, bool> cases[] = {
        {"MS-DOS (FAT32)", true}, {"MS-DOS (FAT)", true}, {"FAT", true},   {"FAT32", true}, {"ExFAT", false},
        {"exFAT", false},         {"FAT16", false},       {"FAT12", false}, {"ext4", false}, {"", false},
    };
    for (const auto& [description, expected] : cases)
        EXPECT_EQ(UsbDrive::isFAT32Description(description), expected) << description;
}

TEST(UsbDriveTest, KeyIsTheUUIDElseThePath) {
    // With no volume ID the key is the path, expected without its trailing slash, so both
    // spellings of a mount point give one key.
    UsbDrive drive{"/media/u/NAME/", "NAME", "FAT32", std::nullopt, std::nullopt, false, std::nullopt};
    EXPECT_EQ(drive.id(), "/media/u/NAME");
    drive.volumeID = "1234-ABCD";
    EXPECT_EQ(drive.id(), "1234-ABCD");
    EXPECT_TRUE(drive.isFAT32());
}

TEST(UsbDriveTest, WritesThatStayOnTheVolume) {
    test::TempDir place("guard");
    test::CardBuilder home;
    const fs::path card = place / "CARD";
    fs::create_directories(card);
    // CARDX begins with the text CARD but is a sibling folder, which a comparison of path strings
    // alone would let through.
    fs::create_directories(place / "CARDX");
    fs::create_symlink(home.volume(), card / "Link");
    // Opening a dangling link for writing can create its target, here outside the card, so a link
    // must be refused even when nothing exists at its end.
    fs::create_symlink(home.volume() / "gone.wav", card / "dangling.wav");

    // Folders that do not exist yet are accepted. "Link/.." looks like the card as text, but the
    // system resolves it to the parent of the link's target.
    const std::pair<fs::path, bool> cases[] = {
        {card, true},
        {card / "New/Deeper/x.wav", true},
        {card / "Link/x.wav", false},
        {card / "Link", false},
        {card / "dangling.wav", false},
        {place / "CARDX/x.wav", false},
        {card / "Link/../x.wav", false},
        {card / "./x.wav", false},
        {"relative/x.wav", false},
    };
    for (const auto& [target, expected] : cases)
        EXPECT_EQ(UsbDrive::staysInside(card, target), expected) << target;
    // The volume named through a link to it is the same volume.
    fs::create_symlink(card, place / "alias");
    EXPECT_TRUE(UsbDrive::staysInside(place / "alias", card / "x.wav"));
}

TEST(UsbDriveTest, AMountNestedInTheCardIsNotTheCard) {
    // /dev/shm and /proc are other file systems below "/" on every Linux;
    // only their st_dev differs from the root's.
    if (!fs::is_directory("/proc/self")) GTEST_SKIP() << "no /proc";
    // As text the path lies below "/", so only a comparison of file systems can refuse it. In the
    // second call self is a link too, but one that stays within /proc.
    EXPECT_FALSE(UsbDrive::staysInside("/", "/proc/self/new.wav"));
    EXPECT_TRUE(UsbDrive::staysInside("/proc", "/proc/self/new.wav"));
}

TEST(UsbDriveTest, MarkedDrives) {
    MarkedDrives marked;
    marked.mark(std::nullopt, "morphagene");
    marked.mark(std::string(), "morphagene");
    EXPECT_TRUE(marked.isEmpty());
    marked.mark("1234-ABCD", "morphagene");
    // A second mark under the same key replaces the first.
    marked.mark("1234-ABCD", "rample");
    EXPECT_EQ(marked.deviceID("1234-ABCD"), "rample");
    EXPECT_EQ(marked.deviceID(std::nullopt), std::nullopt);
    // Forgetting a key that was not marked is allowed.
    marked.forget("5678-0000");
    marked.forget("1234-ABCD");
    EXPECT_TRUE(marked.isEmpty());
}

}  // namespace
}  // namespace velk
