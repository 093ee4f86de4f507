#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Audio/Descriptors/DescriptorAnalyzer.hpp"

namespace velk {

double DescriptorAnalyzer::activeLoudness(const std::vector<float>& samples, float peak) {
    constexpr std::size_t block = 1024;
    const float gate = peak * peak * 1e-4f;
    double sum = 0.0;
    std::int64_t active = 0;
    for (std::size_t from = 0; from < samples.size(); from += block) {
        const std::size_t n = std::min(block, samples.size() - from);
        float squares = 0.0f;
        for (std::size_t i = from; i < from + n; ++i) squares += samples[i] * samples[i];
        const float meanSquare = squares / float(n);
        if (meanSquare >= gate) {
            sum += double(meanSquare);
            ++active;
        }
    }
    return active > 0 ? 10.0 * std::log10(sum / double(active)) : -120.0;
}

}  // namespace velk
