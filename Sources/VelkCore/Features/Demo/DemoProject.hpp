#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/DrumPreset.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"

namespace velk {

// The starter project of the demo sounds: a one-bar house beat on five demo
// drums and a two-bar chord progression on demo keys and bass.
struct DemoProject {
    DrumPreset groove;
    DrumPattern drums;
    MelodyPattern melody;

    // From the library samples of the demo files (relative path to sample
    // id); none when the "house" groove or one of the seven files is missing.
    static std::optional<DemoProject> make(const std::map<std::string, std::int64_t>& demoSamples);

    bool operator==(const DemoProject&) const = default;
};

}  // namespace velk
