#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace velk {

// A sample's settings for one sampler device: parameter id to stored value.
// The set carries no device; its owner keeps it under a device id.
struct SampleParameterValues {
    std::map<std::string, std::int64_t> values;

    bool operator==(const SampleParameterValues&) const = default;
};

}  // namespace velk
