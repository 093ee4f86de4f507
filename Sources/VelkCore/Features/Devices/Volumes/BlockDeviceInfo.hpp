#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

using DeviceProperties = std::map<std::string, std::string, std::less<>>;

// What udev and sysfs know of one block device, by its major:minor.
class BlockDeviceInfo {
public:
    virtual ~BlockDeviceInfo() = default;
    // udev's properties (ID_BUS, ID_FS_UUID...); empty without a udev database.
    virtual DeviceProperties properties(unsigned major, unsigned minor) = 0;
    // A sysfs attribute of the whole disk the device belongs to ("removable",
    // "device/type", "loop/backing_file"), trailing white space removed.
    virtual std::optional<std::string> diskAttribute(unsigned major, unsigned minor, std::string_view name) = 0;
    // The kernel's name of that disk ("mmcblk0", "sdb", "loop3").
    virtual std::optional<std::string> diskName(unsigned major, unsigned minor) = 0;
};

// sysfs below `sysRoot` (its dev/block/M:m links), properties from the given
// lookup: udev's by default, a table in tests.
class SysfsBlockDeviceInfo final : public BlockDeviceInfo {
public:
    using PropertyLookup = std::function<DeviceProperties(unsigned major, unsigned minor)>;

    explicit SysfsBlockDeviceInfo(std::filesystem::path sysRoot = "/sys", PropertyLookup properties = udevProperties);

    DeviceProperties properties(unsigned major, unsigned minor) override { return properties_(major, minor); }
    std::optional<std::string> diskAttribute(unsigned major, unsigned minor, std::string_view name) override;
    std::optional<std::string> diskName(unsigned major, unsigned minor) override;

    static DeviceProperties udevProperties(unsigned major, unsigned minor);

private:
    std::optional<std::filesystem::path> diskFolder(unsigned major, unsigned minor) const;

    std::filesystem::path sysRoot_;
    PropertyLookup properties_;
};

// udev's "_ENC" values: "\x20" and the like stand for the byte.
std::string decodedUdevText(std::string_view text);

// A file system as libblkid reads it from a device or an image file.
struct FileSystemProbe {
    std::string type;     // "vfat", "exfat", "ext4"
    std::string version;  // "FAT32"; empty when the probe gives none
    std::optional<std::string> uuid;
    std::optional<std::string> label;

    bool operator==(const FileSystemProbe&) const = default;
};
std::optional<FileSystemProbe> probeFileSystem(const std::filesystem::path& deviceOrImage);

}  // namespace velk
