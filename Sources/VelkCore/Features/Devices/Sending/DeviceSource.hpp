#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Sending/ChannelPlan.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Model/Records/SampleParameterValues.hpp"

namespace velk {

// One library sample to put on a device.
struct DeviceSource {
    std::filesystem::path file;  // the library file: only ever read
    std::optional<SampleTrim> trim;
    std::string name;  // before the device's own name cleaning
    std::optional<std::string> category;
    bool matchLevel = false;
    bool keepAudio = false;  // the file's audio as it is: no trim, no conversion
    std::optional<SampleParameterValues> settings;

    bool operator==(const DeviceSource&) const = default;
};

// One bank for the bank writer; slot i goes to channel i + 1.
struct DeviceBankRequest {
    std::optional<std::string> set;
    std::int64_t number = 0;
    std::string name;
    std::vector<std::optional<DeviceSource>> slots;
    bool replaceExisting = false;

    bool operator==(const DeviceBankRequest&) const = default;
};

// A sample that already has its bank and channel.
struct DevicePlacedSource {
    DeviceSource source;
    DeviceSlot slot;

    bool operator==(const DevicePlacedSource&) const = default;
};

}  // namespace velk
