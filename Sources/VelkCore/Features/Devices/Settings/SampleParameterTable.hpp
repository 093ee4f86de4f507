#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Devices/Settings/SampleParameter.hpp"

namespace velk {

// SampleParameterSpec: the table of per-sample settings a device keeps, and the
// one file format they go in.
struct SampleParameterSpec {
    enum class Format { squidBusyChunk };

    Format format = Format::squidBusyChunk;
    std::vector<SampleParameter> parameters;  // in the order the views show them

    // The first parameter with this id.
    std::optional<SampleParameter> parameter(std::string_view id) const;
    std::vector<SampleParameter> parametersIn(SampleParameter::Group group) const;
    // Sentences naming what is wrong with the table, in order of discovery.
    std::vector<std::string> problems() const;

    // The Squid Salmple's fourteen settings, built once.
    static const SampleParameterSpec& squidSalmple();

    // Equal when the parameter lists are (the format has one case).
    bool operator==(const SampleParameterSpec& other) const { return parameters == other.parameters; }
};

std::string_view toString(SampleParameterSpec::Format format);
std::optional<SampleParameterSpec::Format> sampleParameterFormatFrom(std::string_view raw);

}  // namespace velk
