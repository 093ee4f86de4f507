#pragma once

#include <vector>

namespace velk {

// The level curve of a recording: one RMS level (dB re full scale, silence
// -180) per window of `hop` seconds.
struct LoudnessEnvelope {
    std::vector<float> levelsDB;
    double hop = 0;       // window frames ÷ the file's rate, after rounding
    double duration = 0;  // the whole file, seconds

    bool operator==(const LoudnessEnvelope&) const = default;
};

}  // namespace velk
