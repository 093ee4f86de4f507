/*
 * Checks how a folder path is turned into a volume UUID plus a path inside that volume, and how a
 * UUID is turned back into a mount point. Text in the kernel's mountinfo form is parsed into
 * entries, a lookup function gives an entry its UUID or none, and the resulting volumes are
 * searched for the deepest mount that holds the path. The fixed table and lookup keep these steps
 * independent of the machine. The locator tests add real folders, and one of them reads the live
 * mounts.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Support/Files/RootReconnection.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

using namespace velk;

namespace {

// A mount table as the kernel writes it, with a drive whose name has a space,
// a drive whose name is a prefix of it, a nested mount, a btrfs subvolume and
// a bind mount of one folder, and memory and network mounts without UUIDs.
constexpr const char* kMountInfo =
    "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
    "23 22 0:21 / /proc rw,nosuid - proc proc rw\n"
    "30 22 8:17 / /media/u/Drive rw shared:5 - exfat /dev/sdb1 rw\n"
    "31 22 8:33 / /media/u/Drive\\0401 rw shared:6 master:2 - ext4 /dev/sdc1 rw\n"
    "32 31 8:49 / /media/u/Drive\\0401/inner rw - vfat /dev/sdd1 rw\n"
    "33 22 0:45 /@home /home rw,relatime shared:7 - btrfs /dev/nvme0n1p3 rw,subvol=/@home\n"
    "34 22 8:33 /Library/Kits /srv/kits rw - ext4 /dev/sdc1 rw\n"
    "35 22 0:50 / /tmp rw - tmpfs tmpfs rw\n"
    "36 22 0:51 / /mnt/nas rw - nfs4 server:/export rw\n"
    "37 22 0:52 / /media/u/Back\\134slash\\011tab rw - ext4 /dev/sde1 rw\n";

// Stands in for the system's UUID lookup, keyed by the device in the table. The proc, tmpfs and
// nfs4 entries fall through to nullopt, which leaves a volume that can be matched by path but has
// no UUID.
std::optional<std::string> uuidFor(const MountInfoEntry& entry) {
    if (entry.source == "/dev/sda2") return "ROOT-UUID";
    if (entry.source == "/dev/sdb1") return "1234-ABCD";
    if (entry.source == "/dev/sdc1") return "c0ffee00-0000-4000-8000-000000000001";
    if (entry.source == "/dev/sdd1") return "INNER-01";
    if (entry.source == "/dev/nvme0n1p3") return "b7f5e0d2-btrfs";
    if (entry.source == "/dev/sde1") return "ODD-NAME";
    return std::nullopt;
}

std::vector<MountedVolume> fixtureVolumes() { return volumesFromMountInfo(MountInfo::parse(kMountInfo), uuidFor); }

}  // namespace

TEST(MountInfo, ParsesFieldsAndDecodesEscapes) {
    auto entries = MountInfo::parse(kMountInfo);
    ASSERT_EQ(entries.size(), 10u);
    // An octal escape takes exactly three digits, so "Drive\0401" is "Drive", \040 (a space) and
    // then a plain "1".
    EXPECT_EQ(entries[3].mountPoint, "/media/u/Drive 1");
    EXPECT_EQ(entries[3].fsType, "ext4");  // the optional fields before "-" are skipped
    EXPECT_EQ(entries[3].source, "/dev/sdc1");
    EXPECT_EQ(entries[3].major, 8u);
    EXPECT_EQ(entries[3].minor, 33u);
    // The root field is the folder of the file system that is mounted, here a subvolume, and not
    // the mount point.
    EXPECT_EQ(entries[5].root, "/@home");
    EXPECT_EQ(entries[9].mountPoint, "/media/u/Back\\slash\ttab");
    // Octal 012 is 10, a newline, and octal 134 is 92, a backslash.
    EXPECT_EQ(MountInfo::unescape("a\\012b\\134"), "a\nb\\");
    // 9 is not an octal digit and "\04" has one digit too few, so both stay as written.
    EXPECT_EQ(MountInfo::unescape("keep\\9x\\04"), "keep\\9x\\04");  // not an escape
}

TEST(MountInfo, SkipsMalformedLines) {
    // The bad lines are a lone word, device numbers that are not numeric, a line that ends after
    // the file system type, and an empty line. The good last line has no newline and must still be
    // read.
    auto entries = MountInfo::parse("garbage\n1 2 x:y / /a rw - ext4 /dev/x rw\n5 1 8:1 / /b rw - ext4\n\n"
                                    "6 1 8:1 / /c rw - ext4 /dev/c rw");
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].mountPoint, "/c");
}

TEST(VolumeIdentity, IdentifiesAgainstTheDeepestMatchingMount) {
    auto volumes = fixtureVolumes();
    struct Case {
        const char* target;
        std::optional<VolumeIdentity> expected;
    };
    // The expected path is the mount's root joined with what follows the mount point, without a
    // leading slash. "/home/u/Sounds" on a mount of "/@home" therefore gives "@home/u/Sounds". A
    // prefix counts only up to a slash, which keeps "innerx" out of the "inner" mount.
    const Case cases[] = {
        {"/media/u/Drive 1/Samples", VolumeIdentity{"c0ffee00-0000-4000-8000-000000000001", "Samples"}},
        {"/media/u/Drive/Samples", VolumeIdentity{"1234-ABCD", "Samples"}},
        {"/media/u/Drive", VolumeIdentity{"1234-ABCD", ""}},
        {"/media/u/Drive2/x", std::nullopt},  // "/" holds it, and "/" matches only itself
        {"/media/u/Drive 1/inner/a/b", VolumeIdentity{"INNER-01", "a/b"}},
        {"/media/u/Drive 1/innerx", VolumeIdentity{"c0ffee00-0000-4000-8000-000000000001", "innerx"}},
        {"/home/u/Sounds", VolumeIdentity{"b7f5e0d2-btrfs", "@home/u/Sounds"}},
        {"/home", VolumeIdentity{"b7f5e0d2-btrfs", "@home"}},
        // A bind mount of a folder names the same place as the drive's own mount.
        {"/srv/kits/808", VolumeIdentity{"c0ffee00-0000-4000-8000-000000000001", "Library/Kits/808"}},
        {"/tmp/work", VolumeIdentity{std::nullopt, "work"}},
        {"/mnt/nas/loops", VolumeIdentity{std::nullopt, "loops"}},
        {"/usr/share/sounds", std::nullopt},
        {"/", VolumeIdentity{"ROOT-UUID", ""}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(identifyAmong(volumes, c.target), c.expected) << c.target;
    }
}

TEST(VolumeIdentity, MountPointIsTheWholeFileSystemsMount) {
    auto volumes = fixtureVolumes();
    // This device is mounted twice, and /srv/kits shows just its Library/Kits folder, so the mount
    // whose root is "/" has to be the answer.
    EXPECT_EQ(mountPointAmong(volumes, "c0ffee00-0000-4000-8000-000000000001"), "/media/u/Drive 1");
    EXPECT_EQ(mountPointAmong(volumes, "1234-ABCD"), "/media/u/Drive");
    // Only a subvolume is mounted: its top folder is not reachable as one path.
    EXPECT_EQ(mountPointAmong(volumes, "b7f5e0d2-btrfs"), std::nullopt);
    EXPECT_EQ(mountPointAmong(volumes, "NOT-MOUNTED"), std::nullopt);
}

TEST(VolumeIdentity, LaterMountOverTheSamePointHidesTheEarlier) {
    auto entries = MountInfo::parse(
        "1 0 8:1 / / rw - ext4 /dev/a rw\n"
        "2 1 8:2 / /media/x rw - ext4 /dev/old rw\n"
        "3 2 8:3 / /media/x rw - ext4 /dev/new rw\n");
    // The device name serves as the UUID, so the result shows which of the two mounts was picked.
    auto volumes = volumesFromMountInfo(entries, [](const MountInfoEntry& e) { return std::optional(e.source); });
    EXPECT_EQ(identifyAmong(volumes, "/media/x/s"), (VolumeIdentity{"/dev/new", "s"}));
}

TEST(VolumeIdentity, LocatorNeedsAnExistingFolderAndNormalisesThePath) {
    test::TempDir dir;
    std::filesystem::create_directories(dir / "drive" / "Samples");
    test::writeFile(dir / "drive" / "file.wav", "x");
    std::string mount = normalisedFolderPath((dir / "drive").string());
    // Both volumes hold the folder by prefix; the deeper mount has to win over "/".
    auto locator = VolumeLocator::fromVolumes({MountedVolume{"/", "/", "ROOT"}, MountedVolume{mount, "/", "U-1"}});

    // A trailing slash, "." and ".." are resolved before matching, so different spellings of one
    // folder give equal identities.
    EXPECT_EQ(locator.identify(mount + "/Samples/"), (VolumeIdentity{"U-1", "Samples"}));
    EXPECT_EQ(locator.identify(mount + "/Samples/../Samples/./"), (VolumeIdentity{"U-1", "Samples"}));
    EXPECT_EQ(locator.identify(mount), (VolumeIdentity{"U-1", ""}));
    // The path lies under a known mount, but a missing folder gets no identity, and neither does a
    // plain file.
    EXPECT_EQ(locator.identify(mount + "/missing"), std::nullopt);
    EXPECT_EQ(locator.identify(mount + "/file.wav"), std::nullopt);
    EXPECT_EQ(locator.mountPoint("U-1"), mount);
    EXPECT_EQ(locator.mountPoint("U-2"), std::nullopt);
}

TEST(VolumeIdentity, LiveLocatorReadsThisMachinesMounts) {
    // Whatever the machine, "/" identifies against the root mount and a file does not.
    auto root = VolumeLocator::live().identify("/");
    ASSERT_TRUE(root.has_value());
    // The relative path is empty for an ordinary root mount and a single name when a top-level
    // subvolume is mounted there, for example "@" for the root "/@".
    EXPECT_EQ(root->relativePath.find('/'), std::string::npos);
    test::TempDir dir;
    test::writeFile(dir / "f", "x");
    EXPECT_EQ(VolumeLocator::live().identify((dir / "f").string()), std::nullopt);
    EXPECT_EQ(VolumeLocator::live().mountPoint("no-such-volume-uuid"), std::nullopt);
}

TEST(RootReconnection, ChangedWhenEitherListHasARoot) {
    EXPECT_FALSE(RootReconnection().changed());
    EXPECT_TRUE((RootReconnection{{RootRecord{1, "/a"}}, {}}).changed());
    EXPECT_TRUE((RootReconnection{{}, {RootRecord{2, "/b", false, "U", ""}}}).changed());
}
