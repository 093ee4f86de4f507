/*
 * Feeds the samples in one call to a GatedLoudness built for the given peak and returns its
 * reading in decibels.
 */
#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"
#include "VelkCore/Features/Audio/Descriptors/LoudnessMatch.hpp"

namespace velk {

double DescriptorAnalyzer::activeLoudness(const std::vector<float>& samples, float peak) {
    GatedLoudness loudness(peak);
    loudness.add(samples.data(), samples.size());
    return loudness.decibels();
}

}  // namespace velk
