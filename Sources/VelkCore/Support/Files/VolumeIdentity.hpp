#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// Where an added folder lives, independent of where its drive is mounted
// today: the file system's UUID and the folder's path inside that file system.
struct VolumeIdentity {
    std::optional<std::string> volumeID;  // absent when the file system reports none
    std::string relativePath;             // no leading or trailing "/"; "" for the mount point itself

    bool operator==(const VolumeIdentity&) const = default;
};

// One line of /proc/self/mountinfo, with the escapes decoded.
struct MountInfoEntry {
    unsigned major = 0;
    unsigned minor = 0;
    std::string root;        // the folder of the file system shown at the mount point ("/" for all of it)
    std::string mountPoint;  // where it is mounted
    std::string fsType;
    std::string source;      // e.g. "/dev/sdb1"; "none" or a server name for others

    bool operator==(const MountInfoEntry&) const = default;
};

namespace MountInfo {
// Decodes the octal escapes the kernel writes for space, tab, newline and
// backslash (\040, \011, \012, \134); other text is left as it is.
std::string unescape(std::string_view field);
// Parses the whole table; malformed lines are skipped.
std::vector<MountInfoEntry> parse(std::string_view text);
}  // namespace MountInfo

// A mounted file system as the locator sees it.
struct MountedVolume {
    std::string mountPath;          // the mount point as a file-system path
    std::string root = "/";         // the part of the file system mounted there
    std::optional<std::string> uuid;

    bool operator==(const MountedVolume&) const = default;
};

// The two lookups against the mounted volumes. Both closures may be called
// from any thread; the live ones read the mount table on every call.
struct VolumeLocator {
    std::function<std::optional<VolumeIdentity>(const std::string& path)> identify;
    // The folder where the file system with that UUID is mounted whole now.
    std::function<std::optional<std::string>(const std::string& volumeID)> mountPoint;

    // Backed by /proc/self/mountinfo and /dev/disk/by-uuid (libblkid otherwise).
    static const VolumeLocator& live();
    // Backed by a fixed list, in the mount table's order; folders must still
    // exist as on the live locator.
    static VolumeLocator fromVolumes(std::vector<MountedVolume> volumes);
};

// The matching rules themselves, over a given list (mount-table order).
// `target` must already be an absolute, normalised path without a trailing "/".
std::optional<VolumeIdentity> identifyAmong(const std::vector<MountedVolume>& volumes,
                                            const std::string& target);
std::optional<std::string> mountPointAmong(const std::vector<MountedVolume>& volumes,
                                           const std::string& volumeID);

// Volumes from a mount table and a device → UUID lookup. A mount point that is
// mounted over again later in the table keeps only its last (visible) entry.
std::vector<MountedVolume> volumesFromMountInfo(
    const std::vector<MountInfoEntry>& entries,
    const std::function<std::optional<std::string>(const MountInfoEntry&)>& uuidOf);

// The UUID of a mounted file system as the live locator finds it: udev's
// /dev/disk/by-uuid links, then libblkid on the source device. Shared with the
// drive listing so a root's volume id and a drive's key always agree.
std::optional<std::string> liveVolumeUUID(const MountInfoEntry& entry);

// The normalised absolute form of a folder path used for matching: dot
// segments removed, no trailing "/" except for "/" itself.
std::string normalisedFolderPath(const std::string& path);

}  // namespace velk
