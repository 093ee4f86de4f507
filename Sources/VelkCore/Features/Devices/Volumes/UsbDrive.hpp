#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

class VolumeSource;

// Where the desktop mounts removable media: /media and /run/media (udisks2).
const std::vector<std::filesystem::path>& standardMediaRoots();

// A mounted USB drive or SD card.
struct UsbDrive {
    std::filesystem::path url;
    std::string name;
    std::string formatDescription;  // "FAT32", "exFAT", "ext4"...; empty when unknown
    std::optional<std::int64_t> capacity;
    std::optional<std::int64_t> available;
    bool isSDCard = false;
    std::optional<std::string> volumeID;

    bool operator==(const UsbDrive&) const = default;

    // The key the application keeps a drive's contents, jobs and sends under:
    // the volume UUID, else the mount path without a trailing "/".
    std::string id() const;
    bool isFAT32() const { return isFAT32Description(formatDescription); }

    // The mounted external drives, sorted by name as the file browser sorts.
    // Two volumes reporting one UUID (a card copied sector by sector) are
    // both listed without it, so one never stands for the other.
    static std::vector<UsbDrive> current(VolumeSource& source);

    // Whether a volume mounted at `path` counts as a drive; `mediaRoots` are
    // the folders the desktop mounts removable media in.
    static bool isExternal(std::string_view path, std::optional<bool> isInternal, std::optional<bool> isRemovable,
                           std::optional<bool> isEjectable, std::optional<bool> isLocal,
                           const std::vector<std::filesystem::path>& mediaRoots = standardMediaRoots());
    static bool looksLikeSDCard(const std::optional<std::string>& deviceProtocol,
                                const std::optional<std::string>& model,
                                const std::optional<std::string>& mediaName);
    static bool isFAT32Description(std::string_view description);

    // Whether writing `target` stays on the volume. A target naming "." or
    // ".." is refused (a link before ".." could lead anywhere), and the
    // nearest existing ancestor must lie on the volume's own file system.
    static bool staysInside(const std::filesystem::path& volume, const std::filesystem::path& target);
};

// The drives the user set up as a device although nothing on them shows it;
// kept in memory for one run.
class MarkedDrives {
public:
    bool isEmpty() const { return devices_.empty(); }
    void mark(const std::optional<std::string>& volumeID, const std::string& deviceID);
    void forget(const std::string& volumeID) { devices_.erase(volumeID); }
    std::optional<std::string> deviceID(const std::optional<std::string>& volumeID) const;

    bool operator==(const MarkedDrives&) const = default;

private:
    std::map<std::string, std::string> devices_;
};

}  // namespace velk
