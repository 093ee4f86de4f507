#pragma once

#include <vector>

#include "VelkCore/Features/Audio/FrontEnd/LoudnessEnvelope.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

// Finds the sounding stretches of one recording from its loudness envelope,
// so a long take can be cut at its silences.
namespace SilenceSplitter {

// The window length split envelopes are measured at.
inline constexpr double envelopeHop = 0.005;
// The shortest sound kept.
inline constexpr double minimumSoundSeconds = 0.02;

// The pieces in time order, not overlapping: each loud run at least
// minimumSoundSeconds long, started one window early (never before the end of
// the previous piece) and ended at most at the recording's duration. Runs
// closer than `minimumSilence` join. Degenerate input gives none.
std::vector<TimeSpan> split(const LoudnessEnvelope& envelope, float silenceLevelDB, double minimumSilence);

// A silence level suited to the recording: 8 dB above its 10th percentile
// level when the 95th lies at least 20 dB above that, never below -70; -70
// for a recording without that much contrast.
float suggestedSilenceLevel(const LoudnessEnvelope& envelope);

}  // namespace SilenceSplitter

}  // namespace velk
