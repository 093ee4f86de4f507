#pragma once

#include <cmath>

namespace velk::SlaneyMel {

// Slaney's mel scale, as the mel front ends use it: linear below 1000 Hz,
// logarithmic from there on.
inline constexpr double linearStep = 200.0 / 3.0;
inline constexpr double minLogHz = 1000.0;
inline constexpr double minLogMel = minLogHz / linearStep;  // 14.999999999999998
inline double logStep() { return std::log(6.4) / 27.0; }

inline double hzToMel(double f) {
    return f < minLogHz ? f / linearStep : minLogMel + std::log(f / minLogHz) / logStep();
}

inline double melToHz(double mel) {
    return mel < minLogMel ? linearStep * mel : minLogHz * std::exp((mel - minLogMel) * logStep());
}

}  // namespace velk::SlaneyMel
