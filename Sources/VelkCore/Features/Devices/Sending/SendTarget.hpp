#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"

namespace velk {

// Where a send goes on a drive. Stored as given; nothing is derived.
struct DeviceTarget {
    std::optional<std::string> drive{};  // the drive key; none: no drive chosen
    std::optional<std::string> set{};    // none: no sets, or none chosen
    bool pool = false;                   // into the pool instead of banks
    std::optional<std::int64_t> bank{};
    std::string poolFolder{};  // the folder's path inside the pool; empty for its top

    bool operator==(const DeviceTarget&) const = default;
};

// One send being prepared: the device, the samples in send order and the
// channels the user picked for some of them. Channels are keyed by sample,
// never by position, so reordering keeps every pick.
class DeviceSendSession {
public:
    // Keeps the items as given, duplicates included (a drum pattern may use
    // one sample on two tracks); every sample starts automatic.
    DeviceSendSession(DeviceProfile device, std::vector<std::int64_t> items, DeviceTarget target);

    const DeviceProfile& device() const { return device_; }
    const std::vector<std::int64_t>& items() const { return items_; }
    const std::vector<std::int64_t>& itemsList() const { return items_; }
    const std::map<std::int64_t, std::int64_t>& channels() const { return channels_; }
    const std::map<std::int64_t, std::int64_t>& channelsMap() const { return channels_; }
    const DeviceTarget& target() const { return target_; }

    // Appends, in order, the ids neither in the session nor earlier in `ids`;
    // returns those appended. They start automatic.
    std::vector<std::int64_t> add(const std::vector<std::int64_t>& ids);
    // Every occurrence, and the sample's picked channel.
    void remove(std::int64_t id);
    // None makes the sample automatic again. False, and nothing stored, for a
    // sample not in the session. The channel is not range-checked: the plan
    // ignores channels the device does not have.
    bool setChannel(std::optional<std::int64_t> channel, std::int64_t id);
    void useAutomaticChannels() { channels_.clear(); }
    // A list drag: the items at `offsets` (those outside the list ignored)
    // go, in their order, before the item that stood at `toOffset`.
    void move(const std::set<std::int64_t>& offsets, std::int64_t toOffset);

    bool operator==(const DeviceSendSession&) const = default;

private:
    DeviceProfile device_;
    std::vector<std::int64_t> items_;
    std::map<std::int64_t, std::int64_t> channels_;
    DeviceTarget target_;
};

}  // namespace velk
