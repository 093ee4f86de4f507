#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace velk {

struct SampleParameter;
struct SampleParameterSpec;

// A sample's settings for one sampler device: parameter id to stored value.
// The set carries no device; its owner keeps it under a device id.
struct SampleParameterValues {
    std::map<std::string, std::int64_t> values;

    // The raw values of the table's parameters, each clamped to its range; ids
    // the table does not know are dropped.
    static SampleParameterValues normalized(const std::map<std::string, std::int64_t>& raw,
                                            const SampleParameterSpec& spec);

    bool isEmpty() const { return values.empty(); }
    bool isSet(std::string_view id) const { return values.find(std::string(id)) != values.end(); }
    std::optional<std::int64_t> operator[](std::string_view id) const;
    // The stored value, else the parameter's default.
    std::int64_t valueOf(const SampleParameter& parameter) const;
    std::int64_t operator[](const SampleParameter& parameter) const { return valueOf(parameter); }
    // Stores the value clamped to the parameter's range.
    void set(const SampleParameter& parameter, std::int64_t value);
    void reset(std::string_view id);
    // Without the values that equal their default and without unknown ids.
    SampleParameterValues withoutDefaults(const SampleParameterSpec& spec) const;

    bool operator==(const SampleParameterValues&) const = default;
};

}  // namespace velk
