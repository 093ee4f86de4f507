#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Effects/PluginKind.hpp"

namespace velk {

// One class of a plug-in bundle (a ".vst3" or ".clap" folder); CLAP
// classes use the same record.
struct VST3Plugin {
    // As the address gives it: a trailing "/" is part of it.
    std::filesystem::path bundle;
    // VST3: 32 upper-case hexadecimal digits; CLAP: the descriptor's identifier.
    std::string classID;
    std::string name;
    PluginKind kind = PluginKind::unknown;

    // The bundle's path without one trailing "/" (unless it is "/"), ":",
    // the class ID. Names and kinds play no part.
    std::string id() const;
    bool isCLAP() const;

    bool operator==(const VST3Plugin&) const = default;
};

// One parameter of a loaded plug-in; `id` is the plug-in's own.
struct VST3Parameter {
    std::uint32_t id = 0;
    std::string name;
    double value = 0;        // normalised, 0 to 1
    std::int64_t steps = 0;  // 0: continuous; else steps + 1 values

    bool operator==(const VST3Parameter&) const = default;
};

// A valid normalised value: not finite becomes 0, then limited to 0...1.
double sanitizedParameterValue(double value);

}  // namespace velk
