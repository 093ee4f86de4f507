/*
 * Checks how LinuxVolumeSource combines a mount table, a sysfs tree and udev properties into
 * volume facts, and how UsbDrive picks, names, orders and keys the drives among them. The fixture
 * feeds in all of these through Seams, so most tests need no real device. A test fills in the
 * table, the tree and the properties, then calls drives() or volumes(), each of which builds a new
 * source from the current values. Device numbers such as 8:17 join the three inputs, so the same
 * number has to be used in each. The last test reads the machine's own mount table instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Volumes/BlockDeviceInfo.hpp"
#include "VelkCore/Features/Devices/Volumes/LinuxVolumeSource.hpp"
#include "VelkCore/Features/Devices/Volumes/UsbDrive.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// A sysfs tree as the kernel lays it out: block/<disk>/<partition>, and the
// dev/block/M:m links that name them.
class FakeSysfsTree {
public:
    FakeSysfsTree() : dir_("sysfs") {}
    const fs::path& root() const { return dir_.path(); }

    // Attribute names may contain a slash, as in "device/type", and then become files in a
    // subfolder. Values end in a newline, as they do in real sysfs. The folder is created
    // separately so that a disk with no attributes still exists for the link to point at.
    FakeSysfsTree& disk(const std::string& number, const std::string& name,
                    const std::map<std::string, std::string>& attributes) {
        for (const auto& [attribute, value] : attributes) test::writeFile(dir_ / "block" / name / attribute, value + "\n");
        fs::create_directories(dir_ / "block" / name);
        link(number, "block/" + name);
        return *this;
    }
    // The partition sits inside its disk's folder, so attributes such as removable are found one
    // level up, on the disk. The kernel puts a file called "partition" only in partition folders,
    // which is what tells them from whole disks.
    FakeSysfsTree& partition(const std::string& number, const std::string& disk, const std::string& name) {
        test::writeFile(dir_ / "block" / disk / name / "partition", "1\n");
        link(number, "block/" + disk + "/" + name);
        return *this;
    }

private:
    // The target is relative to dev/block, so two steps up lead back to the root: dev/block/8:17
    // points to ../../block/sdb/sdb1. This keeps the tree valid wherever the temporary folder is.
    void link(const std::string& number, const std::string& target) {
        fs::create_directories(dir_ / "dev/block");
        fs::create_symlink(fs::path("../..") / target, dir_ / "dev/block" / number);
    }
    test::TempDir dir_;
};

using UdevPropertyTable = std::map<std::string, DeviceProperties>;

struct VolumeSourceFixture {
    FakeSysfsTree sysfs;
    UdevPropertyTable properties;
    std::string table;
    // Counts space queries, so that a test can prove a mount was not queried at all.
    int spaceCalls = 0;
    // 16 GiB in total and 8 GiB available. The widening comes before the shift because 16 << 30
    // does not fit in a 32-bit int.
    VolumeSpace space{std::int64_t(16) << 30, std::int64_t(8) << 30};
    std::map<std::string, std::string> fallbackUUIDs;  // by source

    // A new source is built on each call, so a test can change the table between calls to imitate
    // a remount.
    std::vector<UsbDrive> drives() {
        LinuxVolumeSource source(seams());
        return UsbDrive::current(source);
    }
    std::vector<VolumeFacts> volumes() {
        LinuxVolumeSource source(seams());
        return source.volumes();
    }
    // The lambdas capture this and read the fields when they are called, not when the seams are
    // built. The fixture must therefore outlive any source made from them and stay where it is.
    LinuxVolumeSource::Seams seams() {
        LinuxVolumeSource::Seams seams;
        seams.mountTable = [this] { return table; };
        seams.devices = std::make_shared<SysfsBlockDeviceInfo>(sysfs.root(), [this](unsigned major, unsigned minor) {
            // Properties are looked up as "major:minor", for example "8:17". A device with no
            // entry gets an empty set, so tests list only the devices they care about.
            const auto found = properties.find(std::to_string(major) + ":" + std::to_string(minor));
            return found == properties.end() ? DeviceProperties{} : found->second;
        });
        seams.space = [this](const fs::path&) {
            ++spaceCalls;
            return std::optional<VolumeSpace>(space);
        };
        // Keyed by the mount's source, such as "/dev/sde1", and not by device number. It gives
        // nothing unless a test adds an entry.
        seams.fallbackUUID = [this](const MountInfoEntry& entry) -> std::optional<std::string> {
            const auto found = fallbackUUIDs.find(entry.source);
            if (found == fallbackUUIDs.end()) return std::nullopt;
            return found->second;
        };
        // Gives no format at all, so the formats these tests expect must come from the udev
        // properties or the mount type.
        seams.fallbackFormat = [](const MountInfoEntry&) { return std::optional<std::string>(); };
        seams.mediaRoots = {"/media", "/run/media"};
        return seams;
    }
};

// Builds one line in the layout of /proc/self/mountinfo, where a lone "-" ends the optional fields
// and comes before type, source and superblock options. Nothing is escaped here, so callers write
// a space in a path as \040, for example "2 1 8:17 / /media/u/My\040Stick rw,relatime shared:1 -
// vfat /dev/sdb1 rw".
std::string mountInfoLine(int id, const std::string& device, const std::string& root, const std::string& point,
                      const std::string& type, const std::string& source) {
    return std::to_string(id) + " 1 " + device + " " + root + " " + point + " rw,relatime shared:1 - " + type + " " +
           source + " rw\n";
}

// Values under the _ENC keys carry a space as \x20, while the plain ID_MODEL has an underscore in
// its place. The label is passed in already encoded.
DeviceProperties usbStickProperties(const std::string& label, const std::string& uuid) {
    return {{"ID_BUS", "usb"},          {"ID_FS_TYPE", "vfat"},       {"ID_FS_VERSION", "FAT32"},
            {"ID_FS_LABEL_ENC", label}, {"ID_FS_UUID", uuid},         {"ID_MODEL_ENC", "Flash\\x20Drive"},
            {"ID_MODEL", "Flash_Drive"}, {"ID_VENDOR_ENC", "SanDisk\\x20"}};
}

// Ten mounts go in and four drives come out. The six left out are the system root, a bind mount
// outside the media roots, a bind of a subfolder inside them, a fixed disk, a device udev marks as
// ignored, and a mount below a hidden folder.
TEST(LinuxVolumeSourceTest, LabelsTypesAndFlagsFromTheTables) {
    VolumeSourceFixture f;
    f.table = mountInfoLine(1, "8:0", "/", "/", "ext4", "/dev/sda1") +
              mountInfoLine(2, "8:17", "/", "/media/u/My\\040Stick", "vfat", "/dev/sdb1") +
              mountInfoLine(3, "8:17", "/DCIM", "/home/u/bound", "vfat", "/dev/sdb1") +
              mountInfoLine(4, "8:17", "/DCIM", "/media/u/DCIM", "vfat", "/dev/sdb1") +
              mountInfoLine(5, "8:33", "/", "/media/u/WINDOWS", "fuseblk", "/dev/sdc1") +
              mountInfoLine(6, "179:1", "/", "/media/u/SDCARD", "vfat", "/dev/mmcblk0p1") +
              mountInfoLine(7, "8:49", "/", "/media/u/READER", "exfat", "/dev/sdd1") +
              mountInfoLine(8, "8:65", "/", "/media/u/SATA", "ext4", "/dev/sde1") +
              mountInfoLine(9, "8:81", "/", "/media/u/IGNORED", "vfat", "/dev/sdf1") +
              mountInfoLine(10, "8:97", "/", "/media/u/.hidden/X", "vfat", "/dev/sdg1");
    f.sysfs.disk("8:16", "sdb", {{"removable", "1"}}).partition("8:17", "sdb", "sdb1");
    // This card slot says removable is 0, yet the card must still be offered, so the device type
    // of SD has to count as well.
    f.sysfs.disk("179:0", "mmcblk0", {{"removable", "0"}, {"device/type", "SD"}, {"device/name", "SD16G"}})
        .partition("179:1", "mmcblk0", "mmcblk0p1");
    // The trailing spaces imitate the padding of real model strings; the model expected further
    // down has none.
    f.sysfs.disk("8:64", "sde", {{"removable", "0"}, {"device/model", "Samsung SSD   "}})
        .partition("8:65", "sde", "sde1");
    f.properties["8:17"] = usbStickProperties("My\\x20Stick", "1234-ABCD");
    f.properties["8:33"] = {{"ID_BUS", "usb"}, {"ID_FS_TYPE", "ntfs"}, {"ID_FS_LABEL_ENC", "WINDOWS"}};
    f.properties["179:1"] = {{"ID_FS_TYPE", "vfat"}, {"ID_FS_VERSION", "FAT16"}, {"ID_FS_UUID", "0000-0001"}};
    // There is no sysfs disk for 8:49, so its being taken for an SD card rests on the mount table
    // and these properties alone.
    f.properties["8:49"] = {{"ID_BUS", "usb"},
                            {"ID_FS_TYPE", "exfat"},
                            {"ID_FS_UUID", "64A5-F009"},
                            {"ID_MODEL_ENC", "USB\\x20Card\\x20Reader"},
                            {"ID_MODEL", "USB_Card_Reader"}};
    f.properties["8:65"] = {{"ID_FS_TYPE", "ext4"}};
    f.properties["8:81"] = {{"ID_BUS", "usb"}, {"UDISKS_IGNORE", "1"}};
    f.properties["8:97"] = {{"ID_BUS", "usb"}};

    const std::vector<UsbDrive> drives = f.drives();
    ASSERT_EQ(drives.size(), 4u);
    EXPECT_EQ(drives[0], (UsbDrive{"/media/u/My Stick", "My Stick", "FAT32", f.space.capacity, f.space.available, false,
                                   "1234-ABCD"}));
    EXPECT_EQ(drives[1].url, "/media/u/READER");
    EXPECT_TRUE(drives[1].isSDCard);
    EXPECT_EQ(drives[1].formatDescription, "exFAT");
    EXPECT_EQ(drives[2].url, "/media/u/SDCARD");
    EXPECT_TRUE(drives[2].isSDCard);
    EXPECT_EQ(drives[2].formatDescription, "FAT16");
    EXPECT_EQ(drives[3].name, "WINDOWS");
    EXPECT_EQ(drives[3].formatDescription, "NTFS");
    EXPECT_FALSE(drives[3].isSDCard);

    // volumes() reports the facts before drives are picked, which is why the fixed disk that
    // drives() leaves out can be examined here.
    const std::vector<VolumeFacts> volumes = f.volumes();
    const auto card = std::find_if(volumes.begin(), volumes.end(),
                                   [](const VolumeFacts& v) { return v.mountPath == "/media/u/SDCARD"; });
    ASSERT_NE(card, volumes.end());
    // Internal and removable are both true for a card in a built-in slot, so neither flag can be
    // derived by negating the other.
    EXPECT_EQ(card->isInternal, true);
    EXPECT_EQ(card->isRemovable, true);
    EXPECT_EQ(card->mediaName, "SD16G");
    const auto sata = std::find_if(volumes.begin(), volumes.end(),
                                   [](const VolumeFacts& v) { return v.mountPath == "/media/u/SATA"; });
    ASSERT_NE(sata, volumes.end());
    EXPECT_EQ(sata->isRemovable, false);
    EXPECT_EQ(sata->model, "Samsung SSD");
}

// Asking a network mount for its space can hang when the server is gone, so no such query may be
// made even though these mounts sit under a media root.
TEST(LinuxVolumeSourceTest, NetworkMountsAreNeverTouched) {
    VolumeSourceFixture f;
    f.table = mountInfoLine(1, "0:50", "/", "/media/u/NAS", "nfs4", "nas:/export") +
              mountInfoLine(2, "0:51", "/", "/media/u/SHARE", "cifs", "//server/share") +
              mountInfoLine(3, "0:52", "/", "/media/u/SSH", "fuse.sshfs", "u@host:");
    EXPECT_TRUE(f.drives().empty());
    // Checked before volumes() is called below, so the count covers the drives() call only.
    EXPECT_EQ(f.spaceCalls, 0);
    for (const VolumeFacts& facts : f.volumes()) EXPECT_EQ(facts.isLocal, false) << facts.mountPath;
}

// Sizes are block counts times block size: 10 x 4096 = 40960 and 4 x 4096 = 16384. Zero blocks
// means the file system did not say, so both values stay unset and the drive is not shown as
// having 0 bytes.
TEST(LinuxVolumeSourceTest, SpaceUnknownWithoutBlocks) {
    EXPECT_EQ(volumeSpace(0, 0, 4096), VolumeSpace{});
    EXPECT_EQ(volumeSpace(10, 4, 4096), (VolumeSpace{40960, 16384}));
    VolumeSourceFixture f;
    f.space = volumeSpace(0, 0, 4096);
    f.table = mountInfoLine(1, "8:17", "/", "/media/u/FUSEFAT", "fuse.fat", "/dev/sdb1");
    f.properties["8:17"] = {{"ID_BUS", "usb"}};
    const auto drives = f.drives();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].capacity, std::nullopt);
    EXPECT_EQ(drives[0].available, std::nullopt);
    // With no file system type among the properties, the mount type is shown as it stands.
    EXPECT_EQ(drives[0].formatDescription, "fuse.fat");
}

// Names sort without regard to case and with digits compared as numbers: "a" comes before "B", and
// "Card 9" before "Card 10", where plain byte order would reverse both pairs.
TEST(LinuxVolumeSourceTest, OrderAndKeys) {
    VolumeSourceFixture f;
    // An octal escape is exactly three digits long, so \04010 is a space followed by "10", and
    // \0409 is a space followed by "9".
    f.table = mountInfoLine(1, "8:17", "/", "/media/u/B", "vfat", "/dev/sdb1") +
              mountInfoLine(2, "8:33", "/", "/media/u/a", "vfat", "/dev/sdc1") +
              mountInfoLine(3, "8:49", "/", "/media/u/Card\\04010", "vfat", "/dev/sdd1") +
              mountInfoLine(4, "8:65", "/", "/media/u/Card\\0409", "vfat", "/dev/sde1") +
              mountInfoLine(5, "8:81", "/", "/media/u/NAME", "vfat", "/dev/sdf1");
    for (const char* device : {"8:17", "8:33", "8:49", "8:65", "8:81"}) f.properties[device] = {{"ID_BUS", "usb"}};
    // One UUID comes from udev and the next from the fallback. The other three drives have
    // neither, and so are keyed by their mount path.
    f.properties["8:49"]["ID_FS_UUID"] = "AAAA-0010";
    f.fallbackUUIDs["/dev/sde1"] = "AAAA-0009";
    std::vector<std::string> names, ids;
    for (const UsbDrive& drive : f.drives()) {
        names.push_back(drive.name);
        ids.push_back(drive.id());
    }
    EXPECT_EQ(names, (std::vector<std::string>{"a", "B", "Card 9", "Card 10", "NAME"}));
    EXPECT_EQ(ids, (std::vector<std::string>{"/media/u/a", "/media/u/B", "AAAA-0009", "AAAA-0010", "/media/u/NAME"}));

    // Remounted elsewhere, the card keeps its key.
    f.table = mountInfoLine(3, "8:49", "/", "/run/media/u/ELSEWHERE", "vfat", "/dev/sdd1");
    const auto remounted = f.drives();
    ASSERT_EQ(remounted.size(), 1u);
    EXPECT_EQ(remounted[0].id(), "AAAA-0010");
}

// A UUID shared by two mounted cards cannot tell them apart, so both lose it, not just the second.
// If one kept it, that key might refer to either card. The third card's UUID is unique and stays
// its key.
TEST(LinuxVolumeSourceTest, CopiedCardsSharingAUUIDAreKeyedByPath) {
    VolumeSourceFixture f;
    f.table = mountInfoLine(1, "8:17", "/", "/media/u/CARD", "vfat", "/dev/sdb1") +
              mountInfoLine(2, "8:33", "/", "/media/u/CARD1", "vfat", "/dev/sdc1") +
              mountInfoLine(3, "8:49", "/", "/media/u/OTHER", "vfat", "/dev/sdd1");
    f.properties["8:17"] = usbStickProperties("CARD", "1234-ABCD");
    f.properties["8:33"] = usbStickProperties("CARD", "1234-ABCD");
    f.properties["8:49"] = usbStickProperties("OTHER", "5678-EF01");
    const auto drives = f.drives();
    ASSERT_EQ(drives.size(), 3u);
    EXPECT_EQ(drives[0].id(), "/media/u/CARD");
    EXPECT_EQ(drives[1].id(), "/media/u/CARD1");
    EXPECT_EQ(drives[0].volumeID, std::nullopt);
    EXPECT_EQ(drives[2].id(), "5678-EF01");
}

TEST(LinuxVolumeSourceTest, LoopImagesAndMountsOver) {
    VolumeSourceFixture f;
    // The later mount at OVER hides the earlier one. The USB stick beneath can no longer be
    // reached by that path, and the disk on top is not removable, so neither is listed.
    f.table = mountInfoLine(1, "7:3", "/", "/media/u/IMAGE", "ext4", "/dev/loop3") +
              mountInfoLine(2, "7:4", "/", "/media/u/EMPTYLOOP", "ext4", "/dev/loop4") +
              mountInfoLine(3, "8:17", "/", "/media/u/OVER", "vfat", "/dev/sdb1") +
              mountInfoLine(4, "8:65", "/", "/media/u/OVER", "ext4", "/dev/sde1");
    // Neither loop device is removable; what sets them apart is the backing file. The one that has
    // it is offered as a drive, and the one without is dropped.
    f.sysfs.disk("7:3", "loop3", {{"removable", "0"}, {"loop/backing_file", "/home/u/card.img"}});
    f.sysfs.disk("7:4", "loop4", {{"removable", "0"}});
    f.sysfs.disk("8:64", "sde", {{"removable", "0"}}).partition("8:65", "sde", "sde1");
    f.properties["8:17"] = {{"ID_BUS", "usb"}};
    const auto drives = f.drives();
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].url, "/media/u/IMAGE");
    EXPECT_EQ(drives[0].formatDescription, "ext4");
}

TEST(LinuxVolumeSourceTest, FormatDescriptions) {
    struct Case {
        const char* mountType;
        const char* fsType;
        const char* version;
        const char* expected;
    };
    // The detected type takes precedence over the mount type, so "fuseblk" with "ntfs" gives
    // "NTFS"; without one, the mount type decides, as for "ntfs3". A version replaces the name
    // only for FAT: the "1.0" given for ext4 is ignored, and vfat without a version is plain
    // "FAT".
    const Case cases[] = {
        {"vfat", "vfat", "FAT32", "FAT32"}, {"vfat", "vfat", "FAT12", "FAT12"}, {"vfat", "", "", "FAT"},
        {"exfat", "", "", "exFAT"},         {"fuseblk", "ntfs", "", "NTFS"},    {"ntfs3", "", "", "NTFS"},
        {"ext4", "", "1.0", "ext4"},        {"btrfs", "btrfs", "", "btrfs"},    {"", "", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(volumeFormatDescription(c.mountType, c.fsType, c.version), c.expected) << c.mountType << c.fsType;
    // An escape that is not valid hex is kept as written, so an odd label loses no characters.
    EXPECT_EQ(decodedUdevText("USB\\x20Card\\x20Reader\\xZZ"), "USB Card Reader\\xZZ");
}

// Depends on the machine it runs on, so it expects no more than a mount at "/". Checking first
// that the text is not empty separates a failed read from a failed parse.
TEST(LinuxVolumeSourceTest, TheMachinesOwnMountTableParses) {
    const std::string table = LinuxVolumeSource::readLiveMountTable();
    ASSERT_FALSE(table.empty());
    const auto entries = MountInfo::parse(table);
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const MountInfoEntry& e) { return e.mountPoint == "/"; }));
}

}  // namespace
}  // namespace velk
