/*
 * Answers questions about a block device from three places: sysfs for facts about the whole disk,
 * udev for its property list, and libblkid for the file system on a device or image. The sysfs
 * lookups start from major:minor and go through diskFolder, which turns a partition into its disk.
 * Properties go through a replaceable lookup, so udevProperties is just the default. Failures come
 * back as an empty optional or an empty map, so callers can fall back to another source.
 */
#include "VelkCore/Features/Devices/Volumes/BlockDeviceInfo.hpp"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <libudev.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <memory>
#include <system_error>

#include "VelkCore/Features/Devices/Cards/CardListing.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// sysfs attributes are a line or two; a model name never needs more.
constexpr std::size_t sysfsAttributeBytes = 4096;

// Gives -1 for a character that is not a hex digit, which decodedUdevText tests before combining
// two digits.
int udevHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Copies the value out, since the pointer belongs to the probe and dies with it. The reported
// length can include the closing NUL, which is trimmed so that comparisons with plain text hold.
std::optional<std::string> blkidProbeValue(blkid_probe probe, const char* name) {
    const char* value = nullptr;
    std::size_t length = 0;
    if (blkid_probe_lookup_value(probe, name, &value, &length) != 0 || value == nullptr) return std::nullopt;
    std::string text(value, length);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

}  // namespace

SysfsBlockDeviceInfo::SysfsBlockDeviceInfo(fs::path sysRoot, PropertyLookup properties)
    : sysRoot_(std::move(sysRoot)), properties_(std::move(properties)) {}

std::optional<fs::path> SysfsBlockDeviceInfo::diskFolder(unsigned major, unsigned minor) const {
    std::error_code ec;
    // The entry under dev/block is a link, so it is resolved before its parent is taken. For 8:1
    // it may lead to ".../sda/sda1", which holds a "partition" file, and the result is ".../sda".
    // Without resolving, the parent would be dev/block itself.
    fs::path folder = fs::canonical(sysRoot_ / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor)), ec);
    if (ec) return std::nullopt;
    // A partition's folder sits inside its disk's.
    if (fs::exists(folder / "partition", ec)) folder = folder.parent_path();
    return folder;
}

std::optional<std::string> SysfsBlockDeviceInfo::diskAttribute(unsigned major, unsigned minor, std::string_view name) {
    const auto folder = diskFolder(major, minor);
    if (!folder) return std::nullopt;
    // sysfs is full of links (device/ is one); the link to the folder is what
    // names it, so the attribute is read following them.
    std::error_code ec;
    const fs::path file = fs::canonical(*folder / fs::path(name), ec);
    if (ec) return std::nullopt;
    auto text = CardFiles::readHead(file, sysfsAttributeBytes);
    if (!text) return std::nullopt;
    while (!text->empty() && (text->back() == '\n' || text->back() == ' ' || text->back() == '\0')) text->pop_back();
    return text;
}

// A partition yields its disk's name: "sda" for sda1, "mmcblk0" for mmcblk0p1.
std::optional<std::string> SysfsBlockDeviceInfo::diskName(unsigned major, unsigned minor) {
    const auto folder = diskFolder(major, minor);
    if (!folder) return std::nullopt;
    return folder->filename().string();
}

DeviceProperties SysfsBlockDeviceInfo::udevProperties(unsigned major, unsigned minor) {
    DeviceProperties result;
    std::unique_ptr<udev, decltype(&udev_unref)> context(udev_new(), udev_unref);
    if (!context) return result;
    // Declared after the context, so it is released before it. The names and values in the list
    // belong to this device and are copied into the map while it lives.
    std::unique_ptr<udev_device, decltype(&udev_device_unref)> device(
        udev_device_new_from_devnum(context.get(), 'b', makedev(major, minor)), udev_device_unref);
    if (!device) return result;
    for (udev_list_entry* entry = udev_device_get_properties_list_entry(device.get()); entry != nullptr;
         entry = udev_list_entry_get_next(entry)) {
        const char* name = udev_list_entry_get_name(entry);
        const char* value = udev_list_entry_get_value(entry);
        // A property without a value is kept as an empty string, so its name is still present in
        // the map.
        if (name != nullptr) result.emplace(name, value != nullptr ? value : "");
    }
    return result;
}

std::string decodedUdevText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // An escape needs four characters, so one cut short at the end is copied as it stands, as
        // is one with a bad digit.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            const int high = udevHexDigit(text[i + 2]);
            const int low = udevHexDigit(text[i + 3]);
            if (high >= 0 && low >= 0) {
                // "\x20" gives 2 * 16 + 0 = 32, a space. Bytes above 127 are put back one at a
                // time, so a UTF-8 character written as several escapes comes out whole.
                out.push_back(char(high * 16 + low));
                i += 3;
                continue;
            }
        }
        out.push_back(text[i]);
    }
    return out;
}

std::optional<FileSystemProbe> probeFileSystem(const fs::path& deviceOrImage) {
    // Opened by us without following a link or blocking; libblkid only reads.
    const int fd = ::open(deviceOrImage.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return std::nullopt;
    std::unique_ptr<blkid_struct_probe, decltype(&blkid_free_probe)> probe(blkid_new_probe(), blkid_free_probe);
    std::optional<FileSystemProbe> result;
    if (probe && blkid_probe_set_device(probe.get(), fd, 0, 0) == 0) {
        blkid_probe_enable_superblocks(probe.get(), 1);
        // The version has to be asked for, as libblkid's default set leaves it out; it is what
        // tells FAT32 from FAT16.
        blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_VERSION | BLKID_SUBLKS_UUID |
                                                           BLKID_SUBLKS_LABEL);
        // Zero means one clear answer. Nothing found, conflicting signatures and errors give other
        // values, and the result stays empty.
        if (blkid_do_safeprobe(probe.get()) == 0) {
            if (auto type = blkidProbeValue(probe.get(), "TYPE")) {
                result = FileSystemProbe{*type, blkidProbeValue(probe.get(), "VERSION").value_or(""),
                                         blkidProbeValue(probe.get(), "UUID"), blkidProbeValue(probe.get(), "LABEL")};
            }
        }
    }
    // The probe reads through the descriptor but does not own it, so it is freed first and the
    // descriptor closed afterwards.
    probe.reset();
    ::close(fd);
    return result;
}

}  // namespace velk
