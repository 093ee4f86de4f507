/*
 * Takes a job one way from queued to running, accepting progress only once begin has succeeded.
 */
#include "VelkCore/Features/Audio/Denoise/NoiseJobPhase.hpp"

#include <algorithm>
#include <cmath>

namespace velk {

bool NoiseJobPhase::begin() {
    if (running_) return false;
    running_ = true;
    progress_ = 0;
    return true;
}

bool NoiseJobPhase::report(double progress) {
    if (!running_) return false;
    // std::clamp would return NaN unchanged.
    progress_ = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    return true;
}

}  // namespace velk
