/*
 * Keeps the silence level and the minimum silence within their ranges by running sanitize after
 * each change, and carries both to and from the preferences.
 */
#include "VelkCore/Features/Recording/Split/SplitSettings.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Support/State/Preferences.hpp"

namespace velk {

SplitSettings::SplitSettings(float silenceLevelDB, double minimumSilence)
    : silenceLevelDB_(silenceLevelDB), minimumSilence_(minimumSilence) {
    sanitize();
}

void SplitSettings::sanitize() {
    // The finite test must come first, because clamp would let a NaN through. An infinite value
    // also takes the default, not the nearest limit.
    silenceLevelDB_ =
        std::isfinite(silenceLevelDB_) ? std::clamp(silenceLevelDB_, minimumLevelDB, maximumLevelDB) : defaultLevelDB;
    minimumSilence_ = std::isfinite(minimumSilence_)
                          ? std::clamp(minimumSilence_, minimumSilenceLowest, minimumSilenceHighest)
                          : defaultMinimumSilence;
}

// 60 is the width of the level range, so the default of -50 dB gives 0.5.
double SplitSettings::sensitivity() const { return (double(maximumLevelDB) - double(silenceLevelDB_)) / 60; }

void SplitSettings::setSilenceLevel(float level) {
    silenceLevelDB_ = level;
    sanitize();
}

void SplitSettings::setMinimumSilence(double seconds) {
    minimumSilence_ = seconds;
    sanitize();
}

void SplitSettings::setSensitivity(double value) {
    // A sensitivity of 0.25 gives -20 - 15 = -35 dB.
    if (!std::isfinite(value)) silenceLevelDB_ = defaultLevelDB;
    else silenceLevelDB_ = float(double(maximumLevelDB) - 60 * std::clamp(value, 0.0, 1.0));
    sanitize();
}

void SplitSettings::remember(Preferences& defaults) const {
    defaults.set(silenceLevelKey, double(silenceLevelDB_));
    defaults.set(minimumSilenceKey, minimumSilence_);
}

SplitSettings::Remembered SplitSettings::remembered(const Preferences& defaults) {
    std::optional<float> level;
    if (const auto stored = defaults.number(silenceLevelKey)) {
        const auto asFloat = float(*stored);
        // Tested after narrowing, since a finite double can lie beyond what a float holds.
        if (std::isfinite(asFloat)) level = asFloat;
    }
    const double minimumSilence = defaults.number(minimumSilenceKey).value_or(defaultMinimumSilence);
    // A stored -100 gives settings at -80 dB, while level still reports -100.
    return {SplitSettings(level.value_or(defaultLevelDB), minimumSilence), level};
}

}  // namespace velk
