#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "VelkCore/Model/Records/SampleParameterValues.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// Connected drives as the library sees them. Made with no drives; the
// devices coordination adds the registry, the drives and their contents.
class DevicesState {
public:
    // A connected drive is recognised as a device.
    bool hasDevices() const { return hasDevices_.get(); }
    void setHasDevices(bool hasDevices) { hasDevices_.set(hasDevices); }
    // The records of the audio files on connected drives.
    const std::vector<SampleRecord>& samples() const { return samples_.get(); }
    void setSamples(std::vector<SampleRecord> samples) { samples_.set(std::move(samples)); }
    // Per sample, each device's settings of it (sample id, then device id).
    using Values = std::unordered_map<std::int64_t, std::unordered_map<std::string, SampleParameterValues>>;
    const Values& values() const { return values_.get(); }
    void setValues(Values values) { values_.set(std::move(values)); }

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const {
        return {{"hasDevices", &hasDevices_}, {"samples", &samples_}, {"values", &values_}};
    }

private:
    Observed<bool> hasDevices_;
    Observed<std::vector<SampleRecord>> samples_;
    Observed<Values> values_;
};

}  // namespace velk
