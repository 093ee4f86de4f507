#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Model/Records/SampleParameterValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

class DeviceValueEditsHost;

// The per-sample settings a device keeps for library samples, edited from
// the inspector. Only values that differ from the device's defaults are
// kept; the library's audio files are never touched (a send writes the
// values into the copies it puts on a card). Each edit is one undo step.
// Main queue only.
class DeviceValueEditsCoordinator {
public:
    static constexpr const char* saveFailureSentence = "Could not save the settings.";

    explicit DeviceValueEditsCoordinator(DeviceValueEditsHost& host) : host_(host) {}
    DeviceValueEditsCoordinator(const DeviceValueEditsCoordinator&) = delete;
    DeviceValueEditsCoordinator& operator=(const DeviceValueEditsCoordinator&) = delete;

    using Change = std::function<void(SampleParameterValues&)>;
    // Applies `change` to the device's values of each library sample among
    // `ids` (drive rows and unknown ids left out), stores those that changed
    // and records one step named `actionName`. Nothing changed: no step.
    void changeDeviceValues(const std::vector<std::int64_t>& ids, const DeviceProfile& device,
                            const std::string& actionName, const Change& change);

    using Pairs = std::vector<std::pair<std::int64_t, SampleParameterValues>>;

private:
    // Stores the sets in one transaction, then the devices state and the
    // lists follow; false (the alert shown) when nothing could be stored.
    bool applyDeviceValues(const Pairs& pairs, const DeviceProfile& device);

    DeviceValueEditsHost& host_;
};

VELK_AREA(DeviceValueEditsCoordinator);

}  // namespace velk
