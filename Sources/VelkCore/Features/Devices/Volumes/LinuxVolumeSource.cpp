/*
 * Builds the list of user-visible volumes from the kernel's mount table. volumes() picks the
 * topmost mount at each mount point, and factsOf() drops those outside the media roots or hidden,
 * then fills in the rest from udev, sysfs, the file system probe and statvfs. Each outside source
 * is reached through Seams, so it can be replaced. Network mounts are recognised from the table
 * and returned before a later step could touch them, because a dead server can block such a call.
 */
#include "VelkCore/Features/Devices/Volumes/LinuxVolumeSource.hpp"

#include <sys/statvfs.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "VelkCore/Features/Devices/Volumes/BlockDeviceInfo.hpp"
#include "VelkCore/Features/Devices/Volumes/UsbDrive.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// Matched exactly against the mount table's type. A type not listed here is treated as local, and
// its mount is then asked for its free space.
constexpr std::array<std::string_view, 22> networkFileSystemTypes{
    "nfs",        "nfs4",         "cifs",          "smb3",         "smbfs",       "9p",
    "ceph",       "fuse.sshfs",   "sshfs",         "afs",          "coda",        "ncpfs",
    "glusterfs",  "fuse.glusterfs", "lustre",      "davfs",        "fuse.davfs2", "fuse.rclone",
    "fuse.s3fs",  "fuse.gcsfuse", "fuse.curlftpfs", "virtiofs"};

// The part of `path` below the media root that holds it, or nothing.
std::optional<std::string> pathBelowMediaRoot(const std::string& path, const std::vector<fs::path>& roots) {
    for (const fs::path& root : roots) {
        std::string prefix = root.string();
        while (prefix.size() > 1 && prefix.back() == '/') prefix.pop_back();
        // The closing slash makes the match end at a folder boundary: with root "/media",
        // "/media/card" gives "card" but "/media2/card" does not match. The root itself does not
        // count as a volume.
        prefix += "/";
        if (path.size() > prefix.size() && path.starts_with(prefix)) return path.substr(prefix.size());
    }
    return std::nullopt;
}

// A folder whose name begins with "." on the way down from the media root is
// the desktop's own hiding place.
bool hasHiddenVolumeFolder(const std::string& below) {
    for (const fs::path& part : fs::path(below)) {
        // Tests each level, so "user/.cache/card" is hidden as well as ".card".
        if (part.string().starts_with('.')) return true;
    }
    return false;
}

// Treats an empty value like an absent one, so callers can go straight to their fallback.
std::optional<std::string> udevProperty(const DeviceProperties& properties, std::string_view name) {
    const auto found = properties.find(name);
    if (found == properties.end() || found->second.empty()) return std::nullopt;
    return found->second;
}

// Absent, empty and "0" mean off; other values mean on.
bool udevFlagIsSet(const DeviceProperties& properties, std::string_view name) {
    const auto value = udevProperty(properties, name);
    return value && *value != "0";
}

// Text made of blanks alone becomes nothing, which lets the next source be tried. "  SD Card \n"
// becomes "SD Card".
std::optional<std::string> trimmedVolumeText(std::optional<std::string> text) {
    if (!text) return text;
    const auto first = text->find_first_not_of(" \t\n");
    if (first == std::string::npos) return std::nullopt;
    const auto last = text->find_last_not_of(" \t\n");
    return text->substr(first, last - first + 1);
}

// Sources that are not device paths, such as "tmpfs", are not probed. Opening a device often needs
// rights the user lacks, and the result is then empty.
std::optional<std::string> liveFallbackFormat(const MountInfoEntry& entry) {
    if (!entry.source.starts_with("/dev/")) return std::nullopt;
    const auto probe = probeFileSystem(entry.source);
    if (!probe) return std::nullopt;
    return volumeFormatDescription(entry.fsType, probe->type, probe->version);
}

}  // namespace

// With 1000 blocks, 250 of them available, and a fragment size of 4096, this gives 4096000 and
// 1024000 bytes. A total of zero blocks, as pseudo file systems report, gives a default
// VolumeSpace instead of computed figures.
VolumeSpace volumeSpace(std::uint64_t blocks, std::uint64_t availableBlocks, std::uint64_t fragmentSize) {
    if (blocks == 0) return {};
    return VolumeSpace{std::int64_t(blocks * fragmentSize), std::int64_t(availableBlocks * fragmentSize)};
}

std::optional<VolumeSpace> statVolumeSpace(const fs::path& folder) {
    struct statvfs figures {};
    if (::statvfs(folder.c_str(), &figures) != 0) return std::nullopt;
    // statvfs counts blocks in units of f_frsize, not f_bsize. f_bavail leaves out the blocks
    // reserved for root, so it is what an ordinary user can fill.
    return volumeSpace(figures.f_blocks, figures.f_bavail, figures.f_frsize);
}

bool isNetworkFileSystem(std::string_view fsType) {
    return std::find(networkFileSystemTypes.begin(), networkFileSystemTypes.end(), fsType) != networkFileSystemTypes.end();
}

// The type found on the device wins over the mount type, which may name just the driver: "fuseblk"
// with a probed "exfat" gives "exFAT", while "fuseblk" alone gives "NTFS". A FAT version is used
// only if it is one of the three known names.
std::string volumeFormatDescription(std::string_view mountType, std::string_view fsType, std::string_view fsVersion) {
    const std::string_view type = fsType.empty() ? mountType : fsType;
    if (type == "vfat" || type == "msdos" || type == "fat") {
        if (fsVersion == "FAT32" || fsVersion == "FAT16" || fsVersion == "FAT12") return std::string(fsVersion);
        return "FAT";
    }
    if (type == "exfat") return "exFAT";
    // ntfs-3g mounts through FUSE as "fuseblk".
    if (type == "ntfs" || type == "ntfs3" || type == "fuseblk") return "NTFS";
    if (type.empty() || type == "none") return "";
    return std::string(type);
}

// Gives empty text when the table cannot be opened.
std::string LinuxVolumeSource::readLiveMountTable() {
    std::ifstream in("/proc/self/mountinfo", std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    return text.str();
}

LinuxVolumeSource::LinuxVolumeSource(std::vector<fs::path> mediaRoots)
    : LinuxVolumeSource(Seams{readLiveMountTable, std::make_shared<SysfsBlockDeviceInfo>(), statVolumeSpace,
                              liveVolumeUUID, liveFallbackFormat,
                              mediaRoots.empty() ? standardMediaRoots() : std::move(mediaRoots)}) {}

LinuxVolumeSource::LinuxVolumeSource(Seams seams) : seams_(std::move(seams)) {}

LinuxVolumeSource::~LinuxVolumeSource() = default;

std::vector<VolumeFacts> LinuxVolumeSource::volumes() {
    const std::vector<MountInfoEntry> entries = MountInfo::parse(seams_.mountTable());
    std::vector<VolumeFacts> result;
    std::unordered_set<std::string> seen;
    // From the end: a mount point mounted over shows only its last entry.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        // The mount point is marked as seen before factsOf judges the entry, so a rejected top
        // mount still hides the one beneath it.
        if (!seen.insert(it->mountPoint).second) continue;
        if (auto facts = factsOf(*it)) result.push_back(std::move(*facts));
    }
    // Puts the volumes back in table order. For mounts A, B and a second A, the loop collects the
    // second A, then B, and this returns B first.
    std::reverse(result.begin(), result.end());
    return result;
}

// Gives nothing for a mount that should not be listed. A fact that no source states stays unset,
// which is different from false.
std::optional<VolumeFacts> LinuxVolumeSource::factsOf(const MountInfoEntry& entry) {
    // A bind mount shows one folder of a volume listed elsewhere.
    if (entry.root != "/") return std::nullopt;
    std::string path = entry.mountPoint;
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto below = pathBelowMediaRoot(path, seams_.mediaRoots);
    if (!below || hasHiddenVolumeFolder(*below)) return std::nullopt;

    VolumeFacts facts;
    facts.mountPath = path;
    if (isNetworkFileSystem(entry.fsType)) {
        // Decided from the table alone: nothing may touch the mount itself.
        facts.isLocal = false;
        return facts;
    }
    facts.isLocal = true;

    const DeviceProperties properties =
        seams_.devices ? seams_.devices->properties(entry.major, entry.minor) : DeviceProperties{};
    // udev rules set this on partitions the desktop should not show, so the volume is dropped
    // before its file system is probed or its space read.
    if (udevFlagIsSet(properties, "UDISKS_IGNORE")) return std::nullopt;
    BlockDeviceInfo* devices = seams_.devices.get();
    // Lets the lines below ask for attributes without testing for a device source each time; with
    // none, each answer is empty.
    const auto attribute = [&](std::string_view name) -> std::optional<std::string> {
        return devices ? devices->diskAttribute(entry.major, entry.minor, name) : std::nullopt;
    };
    const std::string disk = devices ? devices->diskName(entry.major, entry.minor).value_or("") : "";
    const bool isCardSlot = disk.starts_with("mmcblk");

    // The bus is tested first, so a USB reader or stick counts as external and removable whatever
    // its sysfs "removable" attribute says. Card slots and disk images come next, and the plain
    // attribute is used for what is left.
    if (udevProperty(properties, "ID_BUS") == "usb") {
        facts.isInternal = false;
        facts.isRemovable = true;
        facts.isEjectable = true;
    } else if (isCardSlot) {
        facts.isInternal = true;
        facts.isRemovable = true;
    } else if (disk.starts_with("loop") && trimmedVolumeText(attribute("loop/backing_file"))) {
        // A mounted disk image.
        facts.isInternal = false;
        facts.isEjectable = true;
    } else if (const auto removable = attribute("removable")) {
        // Says nothing about internal or ejectable, so both stay unset here.
        facts.isRemovable = *removable == "1";
    }

    if (const auto label = udevProperty(properties, "ID_FS_LABEL_ENC")) facts.name = decodedUdevText(*label);
    // Three sources in order of preference: udev's stored result, a probe of the device, then the
    // mount type alone. The probe runs only when udev gave no type.
    if (const auto type = udevProperty(properties, "ID_FS_TYPE")) {
        facts.formatDescription =
            volumeFormatDescription(entry.fsType, *type, udevProperty(properties, "ID_FS_VERSION").value_or(""));
    } else if (const auto probed = seams_.fallbackFormat ? seams_.fallbackFormat(entry) : std::nullopt) {
        facts.formatDescription = *probed;
    } else {
        facts.formatDescription = volumeFormatDescription(entry.fsType, "", "");
    }

    if (seams_.space) {
        if (const auto space = seams_.space(path)) {
            facts.capacity = space->capacity;
            facts.available = space->available;
        }
    }

    facts.uuid = udevProperty(properties, "ID_FS_UUID");
    // The fallback is called only when udev has no identifier for the volume.
    if (!facts.uuid && seams_.fallbackUUID) facts.uuid = seams_.fallbackUUID(entry);

    // The slot's name is not enough, since built-in eMMC storage is also called mmcblk but reports
    // "MMC" as its type. Cards in other readers are recognised by udev's two flash flags.
    const bool sdSlot = isCardSlot && attribute("device/type") == "SD";
    if (sdSlot || udevFlagIsSet(properties, "ID_DRIVE_FLASH_SD") || udevFlagIsSet(properties, "ID_DRIVE_MEDIA_FLASH_SD"))
        facts.deviceProtocol = "Secure Digital";
    // Never the plain ID_MODEL: udev writes its spaces as "_", which the
    // word test would read as letters.
    if (const auto model = udevProperty(properties, "ID_MODEL_ENC")) facts.model = trimmedVolumeText(decodedUdevText(*model));
    else facts.model = trimmedVolumeText(attribute("device/model"));
    if (isCardSlot) facts.mediaName = trimmedVolumeText(attribute("device/name"));
    // Covers disks outside a card slot and cards whose name is blank. The vendor text is decoded
    // before trimming, because its padding is written as "\x20".
    if (!facts.mediaName) {
        if (const auto vendor = udevProperty(properties, "ID_VENDOR_ENC")) facts.mediaName = trimmedVolumeText(decodedUdevText(*vendor));
    }
    return facts;
}

}  // namespace velk
