#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelkCore/Features/Devices/Sending/ChannelPlan.hpp"

namespace velk {

// What the send sheet asks the devices to write, one case per kind of send.
namespace DevicePlanCases {

// The samples go to bank channels: slot i is the channel planned for the
// send's item i (none: the plan left it out).
struct Banks {
    std::optional<std::string> set;
    std::int64_t firstBank = 1;
    std::string bankName;
    std::vector<std::optional<DeviceSlot>> slots;
    bool replace = false;    // the first bank is written anew as a whole
    bool overwrite = false;  // filled channels may be replaced
    bool operator==(const Banks&) const = default;
};

// The samples go into one folder of the pool ("/" between folders; empty:
// its top).
struct Pool {
    std::optional<std::string> set;
    std::string subfolder;
    bool operator==(const Pool&) const = default;
};

// The samples are joined into cued files, one per bank on one channel.
struct Joined {
    std::optional<std::string> set;
    std::int64_t firstBank = 1;
    std::int64_t channel = 1;
    std::string bankName;
    std::string name;  // the joined files' base name
    bool operator==(const Joined&) const = default;
};

}  // namespace DevicePlanCases

using DevicePlan = std::variant<DevicePlanCases::Banks, DevicePlanCases::Pool, DevicePlanCases::Joined>;

}  // namespace velk
