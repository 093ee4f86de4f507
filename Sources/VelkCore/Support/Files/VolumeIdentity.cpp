/*
 * Turns a folder path into a file system UUID plus a path inside that file system, and a UUID back
 * into the place where it is mounted now. The mount table is parsed into entries,
 * volumesFromMountInfo reduces those to visible volumes, and the matching functions work on that
 * list alone. The live locator reads the table afresh on each call, while fromVolumes runs the
 * same matching over a fixed list. Paths have to go through normalisedFolderPath before matching,
 * because mount points are compared as plain text.
 */
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

#include <blkid/blkid.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>

namespace velk {

namespace fs = std::filesystem;

namespace {

bool isOctal(char c) { return c >= '0' && c <= '7'; }

std::vector<std::string_view> splitSpaces(std::string_view line) {
    // The fields are views into the line, so they are valid only as long as the text behind it.
    // Runs of spaces give no empty fields.
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

bool parseUnsigned(std::string_view text, unsigned& out) {
    if (text.empty()) return false;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + unsigned(c - '0');
    }
    // Written only once every character has proved to be a digit, so a refused text leaves the
    // caller's value untouched.
    out = value;
    return true;
}

std::string trimSlashes(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == '/') ++b;
    while (e > b && text[e - 1] == '/') --e;
    return std::string(text.substr(b, e - b));
}

// The index of the volume that holds `target`: the deepest matching mount
// point wins; "/" matches only "/" itself.
std::optional<size_t> matchingVolume(const std::vector<MountedVolume>& volumes, const std::string& target) {
    std::vector<size_t> order(volumes.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted instead of the volumes, so the result still points into the caller's
    // list. Longer mount paths come first, which puts /media/u/Drive ahead of /media; equal
    // lengths keep their table order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return volumes[a].mountPath.size() > volumes[b].mountPath.size();
    });
    for (size_t i : order) {
        const std::string& mount = volumes[i].mountPath;
        if (target == mount) return i;
        // The separator is part of the test: /media/u/Drive never holds /media/u/Drive 1.
        std::string prefix = mount == "/" ? std::string("//") : mount + "/";
        // For "/" the prefix is "//", which no normalised target starts with. A folder such as
        // /home/a with no mount but "/" above it therefore belongs to no volume.
        if (target.size() > prefix.size() && target.compare(0, prefix.size(), prefix) == 0) return i;
    }
    return std::nullopt;
}

// The target must be the mount path or lie below it, as matchingVolume ensures, because the mount
// path's length is cut off its front. With "/@data" mounted at /mnt/p, the target /mnt/p/pics
// gives below "pics", inside "@data" and the relative path "@data/pics".
VolumeIdentity identityIn(const MountedVolume& volume, const std::string& target) {
    std::string below = target == volume.mountPath ? std::string() : trimSlashes(std::string_view(target).substr(volume.mountPath.size()));
    // A bind mount or subvolume shows only part of its file system; naming the
    // folder from the file system's own top keeps the identity the same
    // whichever mount reaches it.
    std::string inside = trimSlashes(volume.root);
    std::string relative;
    if (inside.empty()) relative = below;
    else if (below.empty()) relative = inside;
    else relative = inside + "/" + below;
    return VolumeIdentity{volume.uuid, relative};
}

bool isExistingFolder(const std::string& path) {
    std::error_code ec;
    return fs::is_directory(fs::path(path), ec);
}

// --- live mount table ----------------------------------------------------

std::vector<MountInfoEntry> readMountInfo() {
    std::ifstream in("/proc/self/mountinfo", std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return MountInfo::parse(text.str());
}

// Device number → UUID from udev's by-uuid links, which need no privileges.
std::map<dev_t, std::string> uuidsByDevice() {
    std::map<dev_t, std::string> result;
    std::error_code ec;
    fs::directory_iterator it("/dev/disk/by-uuid", ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        struct stat st {};
        if (::stat(it->path().c_str(), &st) != 0 || !S_ISBLK(st.st_mode)) continue;
        // Keyed by st_rdev, the number of the device the link leads to, not the one the link is
        // stored on. If two links reach the same device, emplace keeps the first.
        result.emplace(st.st_rdev, it->path().filename().string());
    }
    return result;
}

// Goes from the cheapest source to the dearest: the entry's own device number, then the number of
// the source's device node, then libblkid. A source outside /dev, such as a network share, stops
// after the first step.
std::optional<std::string> liveUUID(const MountInfoEntry& entry, const std::map<dev_t, std::string>& byDevice) {
    auto found = byDevice.find(makedev(entry.major, entry.minor));
    if (found != byDevice.end()) return found->second;
    // Btrfs and others report an anonymous device number; the source names the disk.
    if (entry.source.rfind("/dev/", 0) != 0) return std::nullopt;
    struct stat st {};
    if (::stat(entry.source.c_str(), &st) == 0 && S_ISBLK(st.st_mode)) {
        found = byDevice.find(st.st_rdev);
        if (found != byDevice.end()) return found->second;
    }
    if (char* value = blkid_get_tag_value(nullptr, "UUID", entry.source.c_str())) {
        std::string uuid(value);
        // libblkid hands over an allocated string, so it is freed here, after the copy has been
        // made.
        std::free(value);
        if (!uuid.empty()) return uuid;
    }
    return std::nullopt;
}

std::vector<MountedVolume> liveVolumes(const std::vector<MountInfoEntry>& entries, bool withUUIDs) {
    std::map<dev_t, std::string> byDevice;
    if (withUUIDs) byDevice = uuidsByDevice();
    return volumesFromMountInfo(entries, [&](const MountInfoEntry& e) -> std::optional<std::string> {
        // Without UUIDs the list serves only to match paths, and neither /dev/disk/by-uuid nor
        // libblkid is touched.
        if (!withUUIDs) return std::nullopt;
        return liveUUID(e, byDevice);
    });
}

std::optional<VolumeIdentity> identifyLive(const std::string& path) {
    if (!isExistingFolder(path)) return std::nullopt;
    std::string target = normalisedFolderPath(path);
    auto entries = readMountInfo();
    // UUIDs are looked up only for the one volume that matches.
    auto volumes = liveVolumes(entries, false);
    auto index = matchingVolume(volumes, target);
    if (!index) return std::nullopt;
    MountedVolume volume = volumes[*index];
    // Searched from the end because the last entry for a mount point is the visible one, the same
    // entry volumesFromMountInfo kept. Searching from the front could take the UUID of a file
    // system that is mounted over.
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
        if (it->mountPoint == volume.mountPath) {
            volume.uuid = liveUUID(*it, uuidsByDevice());
            break;
        }
    }
    return identityIn(volume, target);
}

std::optional<std::string> mountPointLive(const std::string& volumeID) {
    // Here the UUID is what is searched for, so it has to be looked up for every visible volume
    // first.
    return mountPointAmong(liveVolumes(readMountInfo(), true), volumeID);
}

}  // namespace

std::string MountInfo::unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash counts as an escape only with three octal digits after it. In "My\040Disk"
        // the digits give 0*64 + 4*8 + 0 = 32, a space; a field ending in "\04" is copied
        // unchanged.
        if (field[i] == '\\' && i + 3 < field.size() && isOctal(field[i + 1]) && isOctal(field[i + 2]) && isOctal(field[i + 3])) {
            int value = (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            // Three octal digits reach 511, so "\400" (256) does not fit a byte and stays as text.
            if (value < 256) {
                out.push_back(char(value));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<MountInfoEntry> MountInfo::parse(std::string_view text) {
    std::vector<MountInfoEntry> entries;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        auto fields = splitSpaces(text.substr(pos, end - pos));
        pos = end + 1;
        // id parent major:minor root mountpoint options [optional...] - fstype source superoptions
        if (fields.size() < 7) continue;
        // Six fixed fields come first, so index 6 is the earliest place for the "-" when there are
        // no optional fields. The distance check ensures that separator[1] and separator[2] exist.
        auto separator = std::find(fields.begin() + 6, fields.end(), std::string_view("-"));
        if (separator == fields.end() || fields.end() - separator < 3) continue;
        MountInfoEntry entry;
        std::string_view device = fields[2];
        size_t colon = device.find(':');
        if (colon == std::string_view::npos || !parseUnsigned(device.substr(0, colon), entry.major) ||
            !parseUnsigned(device.substr(colon + 1), entry.minor))
            continue;
        // Decoded only after the split, since a decoded space would otherwise break one path into
        // two fields.
        entry.root = unescape(fields[3]);
        entry.mountPoint = unescape(fields[4]);
        entry.fsType = unescape(separator[1]);
        entry.source = unescape(separator[2]);
        if (entry.mountPoint.empty() || entry.mountPoint[0] != '/') continue;
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<MountedVolume> volumesFromMountInfo(
    const std::vector<MountInfoEntry>& entries,
    const std::function<std::optional<std::string>(const MountInfoEntry&)>& uuidOf) {
    std::vector<MountedVolume> volumes;
    for (size_t i = 0; i < entries.size(); ++i) {
        const auto& entry = entries[i];
        // Only later entries can hide this one, so the last of several mounts on one point
        // survives, and uuidOf is never called for a hidden mount.
        bool hidden = std::any_of(entries.begin() + std::ptrdiff_t(i) + 1, entries.end(),
                                  [&](const MountInfoEntry& later) { return later.mountPoint == entry.mountPoint; });
        if (hidden) continue;
        volumes.push_back(MountedVolume{normalisedFolderPath(entry.mountPoint), entry.root.empty() ? "/" : entry.root,
                                        uuidOf(entry)});
    }
    return volumes;
}

std::optional<std::string> liveVolumeUUID(const MountInfoEntry& entry) { return liveUUID(entry, uuidsByDevice()); }

// Takes the target as it is, neither normalising it nor checking that the folder exists; the
// locators do both before matching.
std::optional<VolumeIdentity> identifyAmong(const std::vector<MountedVolume>& volumes, const std::string& target) {
    auto index = matchingVolume(volumes, target);
    if (!index) return std::nullopt;
    return identityIn(volumes[*index], target);
}

std::optional<std::string> mountPointAmong(const std::vector<MountedVolume>& volumes, const std::string& volumeID) {
    // Only a mount of the whole file system can stand for its top: a bind
    // mount of one of its folders would put every stored path one level off.
    for (const auto& volume : volumes) {
        // A root of "/" trims to nothing and passes, while "/@data" does not. With several whole
        // mounts of one file system, the first in the list wins.
        if (volume.uuid && *volume.uuid == volumeID && trimSlashes(volume.root).empty()) return volume.mountPath;
    }
    return std::nullopt;
}

std::string normalisedFolderPath(const std::string& path) {
    fs::path p(path);
    if (p.is_relative()) {
        std::error_code ec;
        p = fs::absolute(p, ec);
    }
    // Works on the text alone and resolves no symbolic links: "/mnt/a/../b/" becomes "/mnt/b/",
    // and the loop below then drops the last slash.
    std::string text = p.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // POSIX lets "//x" mean something else; we treat it as "/x".
    while (text.size() > 1 && text[0] == '/' && text[1] == '/') text.erase(0, 1);
    return text;
}

const VolumeLocator& VolumeLocator::live() {
    // Built once, on the first call, and kept until the program ends, so callers may hold on to
    // the reference.
    static const VolumeLocator locator{identifyLive, mountPointLive};
    return locator;
}

VolumeLocator VolumeLocator::fromVolumes(std::vector<MountedVolume> volumes) {
    // Both closures share this one list, which lives as long as any copy of either. It is const,
    // so concurrent calls need no lock.
    auto shared = std::make_shared<const std::vector<MountedVolume>>(std::move(volumes));
    return VolumeLocator{
        [shared](const std::string& path) -> std::optional<VolumeIdentity> {
            if (!isExistingFolder(path)) return std::nullopt;
            return identifyAmong(*shared, normalisedFolderPath(path));
        },
        [shared](const std::string& volumeID) { return mountPointAmong(*shared, volumeID); }};
}

}  // namespace velk
