#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Devices/Volumes/VolumeSource.hpp"

namespace velk {

class BlockDeviceInfo;
struct MountInfoEntry;

// Total and available bytes of a mounted file system; both unknown when it
// reports no blocks (FUSE FAT does).
struct VolumeSpace {
    std::optional<std::int64_t> capacity;
    std::optional<std::int64_t> available;
    bool operator==(const VolumeSpace&) const = default;
};
VolumeSpace volumeSpace(std::uint64_t blocks, std::uint64_t availableBlocks, std::uint64_t fragmentSize);
// statvfs of a folder; nothing when it fails.
std::optional<VolumeSpace> statVolumeSpace(const std::filesystem::path& folder);

// Mount types whose volumes live on another machine: never touched with
// statvfs or realpath, which hang on a dead server.
bool isNetworkFileSystem(std::string_view fsType);

// The format description of a file system: "FAT32", "FAT16", "FAT12", "FAT"
// (version unknown), "exFAT", "NTFS", or the kernel's own name ("ext4");
// empty when unknown. udev's (or libblkid's) type wins over the mount's.
std::string volumeFormatDescription(std::string_view mountType, std::string_view fsType, std::string_view fsVersion);

// The mounted volumes of this machine: the mount table, udev and sysfs,
// statvfs, and the volume UUIDs the library's locator uses. Each of them can
// be replaced, so tests feed a mount table text and tables of device facts.
class LinuxVolumeSource final : public VolumeSource {
public:
    struct Seams {
        std::function<std::string()> mountTable;  // the text of /proc/self/mountinfo
        std::shared_ptr<BlockDeviceInfo> devices;
        std::function<std::optional<VolumeSpace>(const std::filesystem::path&)> space;
        // The UUID when udev names none (by-uuid links, libblkid).
        std::function<std::optional<std::string>(const MountInfoEntry&)> fallbackUUID;
        // The format when udev names none (libblkid on the source).
        std::function<std::optional<std::string>(const MountInfoEntry&)> fallbackFormat;
        std::vector<std::filesystem::path> mediaRoots;
    };

    // The live machine; `mediaRoots` default to /media and /run/media.
    explicit LinuxVolumeSource(std::vector<std::filesystem::path> mediaRoots = {});
    explicit LinuxVolumeSource(Seams seams);
    ~LinuxVolumeSource() override;

    std::vector<VolumeFacts> volumes() override;
    std::vector<std::filesystem::path> mediaRoots() const override { return seams_.mediaRoots; }

    static std::string readLiveMountTable();

private:
    std::optional<VolumeFacts> factsOf(const MountInfoEntry& entry);

    Seams seams_;
};

}  // namespace velk
