#pragma once

#include <optional>
#include <string>

namespace velk {

// The project's musical settings that previews follow.
struct ProjectSettings {
    std::optional<double> bpm;
    std::optional<std::string> tonic;
    bool matchTempo = false;
    bool matchKey = false;
    bool matchLoudness = true;

    bool operator==(const ProjectSettings&) const = default;
};

}  // namespace velk
