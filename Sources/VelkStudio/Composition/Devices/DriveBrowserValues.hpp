#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Records/UsbSelection.hpp"
#include "VelkStudio/Composition/Devices/DeviceSendRequest.hpp"

namespace velk {

struct DeviceDrive;

// What the main area shows for a selected area of a sampler drive: the
// banks of a set (or of one bank), or a Pool browser over the library table.
struct DriveBrowserRoute {
    enum class Kind { deviceSet, pool };
    Kind kind = Kind::deviceSet;
    // Banks: the set (none: the device's root) and the one bank shown.
    std::optional<std::string> setName;
    std::optional<std::int64_t> onlyBank;
    // Pool: the folder shown, outermost first (empty: the top), and the set
    // whose own Pool it is (none: the drive's).
    std::vector<std::string> folder;
    std::optional<std::string> poolSet;

    // A set opens its own Pool only on a connected drive whose pool is per
    // set; otherwise, and while the drive is away, it shows its banks.
    static DriveBrowserRoute of(const UsbSelection& selection, const std::optional<DeviceDrive>& drive);
    bool operator==(const DriveBrowserRoute&) const = default;
};

// One item of the Pool browser's header row, leading to trailing.
struct PoolHeaderItem {
    enum class Kind { set, separator, poolTitle, folder, driveLine, space, send };
    Kind kind;
    std::string text;
    std::string symbol;          // empty: no symbol
    std::string accessibleName;  // empty: the text
    bool isHeading = false;
    bool operator==(const PoolHeaderItem&) const = default;
};

namespace PoolBrowserValues {
inline constexpr const char* sendTitle = "Send Samples…";
// The header row: the set and a separator when it is a set's Pool, the
// Pool's title (empty while the drive is away), each folder after a
// separator, the drive line, a space and the send button.
std::vector<PoolHeaderItem> header(const std::vector<std::string>& folder, const std::optional<std::string>& set,
                                   const std::optional<DeviceDrive>& drive);
// "Send Samples…": the action's targets to that Pool folder of the drive.
DeviceSendRequest send(const UsbSelection& selection, const std::vector<std::string>& folder,
                          const std::optional<std::string>& set, std::vector<std::int64_t> ids);
}  // namespace PoolBrowserValues

}  // namespace velk
