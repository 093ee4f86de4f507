#pragma once

#include <string>

namespace velk {

// One species heard in one window of a recording.
struct SpeciesDetection {
    double start = 0;  // the window's bounds, seconds from the recording's start
    double end = 0;
    std::string scientific;
    std::string common;
    float confidence = 0;  // the model's score for the species in that window

    bool operator==(const SpeciesDetection&) const = default;
};

}  // namespace velk
