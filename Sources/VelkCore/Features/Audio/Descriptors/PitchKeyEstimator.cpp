/*
 * Finds a key by correlating the twelve chroma values with the major and the minor profile at each
 * of the twelve tonics, keeping the best of the 24 scores if it is high enough.
 */
#include "VelkCore/Features/Audio/Descriptors/PitchKeyEstimator.hpp"

#include <cmath>

namespace velk::PitchKeyEstimator {

namespace {

// Pearson correlation of profile[k] with chroma[(tonic + k) mod 12]; 0 when
// the chroma does not vary.
double correlation(const std::array<double, 12>& profile, std::span<const double> chroma, std::size_t tonic) {
    double profileMean = 0, chromaMean = 0;
    for (std::size_t k = 0; k < 12; ++k) {
        profileMean += profile[k];
        chromaMean += chroma[k];
    }
    profileMean /= 12;
    chromaMean /= 12;
    double cross = 0, profileSpread = 0, chromaSpread = 0;
    for (std::size_t k = 0; k < 12; ++k) {
        const double p = profile[k] - profileMean;
        // Turns the chroma so that the tried tonic meets profile index 0: for tonic 9 (A), k = 3
        // reads chroma[0], which is C.
        const double c = chroma[(tonic + k) % 12] - chromaMean;
        cross += p * c;
        profileSpread += p * p;
        chromaSpread += c * c;
    }
    // A flat chroma would make the division below 0 / 0; a score of 0 stays under the threshold in
    // `key`.
    if (chromaSpread == 0) return 0;
    return cross / std::sqrt(profileSpread * chromaSpread);
}

}  // namespace

std::optional<std::string> key(std::span<const double> chroma) {
    if (chroma.size() != 12) return std::nullopt;
    double sum = 0;
    for (double v : chroma) sum += v;
    if (!(sum > 0)) return std::nullopt;

    double best = -2;
    std::size_t bestTonic = 0;
    bool bestMajor = true;
    for (bool isMajor : {true, false}) {
        for (std::size_t tonic = 0; tonic < 12; ++tonic) {
            const double r = correlation(isMajor ? major : minor, chroma, tonic);
            // The strict comparison keeps the earlier candidate on a tie: major before minor, then
            // the lower tonic.
            if (r > best) {
                best = r;
                bestTonic = tonic;
                bestMajor = isMajor;
            }
        }
    }
    if (!(best > 0.6)) return std::nullopt;
    return std::string(tonicNames[bestTonic]) + (bestMajor ? " major" : " minor");
}

}  // namespace velk::PitchKeyEstimator
