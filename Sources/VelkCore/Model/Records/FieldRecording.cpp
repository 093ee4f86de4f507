/*
 * Decides which samples count as field recordings, in code and as an SQL condition, and merges
 * per-segment analysis into one embedding and one set of descriptors for the whole recording.
 */
#include "VelkCore/Model/Records/FieldRecording.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk::FieldRecording {

// A matching manual category wins over everything, even a short duration or the regular-sample
// mark; any other manual category leaves the decision to length and mark.
bool isFieldRecording(double duration, const std::optional<std::string>& manualCategory, bool regularSample) {
    if (manualCategory && *manualCategory == categoryName) return true;
    return duration >= minimumSeconds && !regularSample;
}

// Must state the same rule as isFieldRecording(). COALESCE turns a NULL duration into 0 and a NULL
// category into '', and the outer parentheses let the condition be combined with others.
std::string sqlIs(std::string_view alias) {
    const std::string prefix = alias.empty() ? std::string() : std::string(alias) + ".";
    return "((" + prefix + "regular_sample = 0 AND COALESCE(" + prefix + "duration, 0) >= " +
           NumberText::fixed(minimumSeconds, 1) + ") OR COALESCE(" + prefix + "category_manual, '') = '" +
           std::string(categoryName) + "')";
}

std::vector<float> composite(const std::vector<SegmentEmbedding>& segments) {
    if (segments.empty()) return {};
    const std::size_t dimension = segments.front().embedding.size();
    if (dimension == 0) return {};
    std::vector<double> sum(dimension, 0.0);
    for (const SegmentEmbedding& segment : segments) {
        // The first segment sets the dimension; segments of another size are left out.
        if (segment.embedding.size() != dimension) continue;
        // Longer segments count for more, and the floor keeps a zero-length one from vanishing.
        // [1,0] over 3 s and [0,1] over 4 s sum to [3,4], scaled to unit length as [0.6,0.8].
        const double weight = std::max(segment.length(), 0.01);
        for (std::size_t i = 0; i < dimension; ++i) sum[i] += weight * segment.embedding[i];
    }
    double squares = 0;
    for (double v : sum) squares += v * v;
    // All-zero sums stay zero rather than dividing by zero.
    const double norm = squares > 0 ? std::sqrt(squares) : 1.0;
    std::vector<float> result(dimension);
    for (std::size_t i = 0; i < dimension; ++i) result[i] = static_cast<float>(sum[i] / norm);
    return result;
}

SoundDescriptors aggregate(const std::vector<SegmentDescriptors>& segments) {
    double totalPower = 0;
    double totalSeconds = 0;
    double weightedCentroid = 0;
    std::optional<double> peak;
    for (const SegmentDescriptors& segment : segments) {
        // Silent segments say nothing about the recording's level.
        if (!(segment.descriptors.loudnessDB > -119)) continue;
        // Decibels can't be averaged directly, so they become power first. One second each at -10
        // and -20 dB averages (0.1 + 0.01) / 2 = 0.055, about -12.6 dB.
        const double power = std::pow(10.0, segment.descriptors.loudnessDB / 10.0);
        totalPower += power * segment.seconds;
        totalSeconds += segment.seconds;
        weightedCentroid += segment.descriptors.centroidHz * power * segment.seconds;
        peak = peak ? std::max(*peak, segment.descriptors.peakDB) : segment.descriptors.peakDB;
    }
    // No peak means that no segment passed the level test, including an empty list.
    if (!peak) return SoundDescriptors{-120, -120, 0, 0, false, std::nullopt, 0, std::nullopt, std::nullopt};
    // The inner floor prevents division by zero seconds; the outer one keeps the logarithm finite
    // and the result at -120 dB or above.
    const double loudness = 10.0 * std::log10(std::max(totalPower / std::max(totalSeconds, 1e-9), 1e-12));
    const double centroid = totalPower > 0 ? weightedCentroid / totalPower : 0;
    return SoundDescriptors{loudness, *peak, *peak - loudness, centroid, false, std::nullopt, 0, std::nullopt, std::nullopt};
}

}  // namespace velk::FieldRecording
