#pragma once

#include <optional>
#include <string>
#include <vector>

namespace velk {

struct AudioPCMBuffer;

// The gain that brings a sound to a common loudness without its peak passing
// a ceiling, so sounds auditioned or exported one after another sit together.
namespace LoudnessMatch {

inline constexpr double targetDB = -18;
inline constexpr double maxBoostDB = 18;
inline constexpr double maxCutDB = 24;
inline constexpr double ceilingDB = -1;
// A loudness or peak at or below this is no measurement.
inline constexpr double absentDB = -90;
// Gains this small are not applied.
inline constexpr double negligibleDB = 0.01;

// From the stored loudness and peak (dB).
float gainDB(std::optional<double> loudnessDB, std::optional<double> peakDB);
// Measured on channels of samples; the first channel's length counts.
float gainDB(const std::vector<std::vector<float>>& channels);
// Measures a float32 buffer (planar or interleaved), scales it in place and
// returns the gain; 0 and the buffer unchanged for other formats, no frames
// or a negligible gain.
float apply(AudioPCMBuffer& buffer);

}  // namespace LoudnessMatch

// The rate and pitch shift that fit a sample to a project's tempo and key.
namespace TempoSync {

// project / sample, moved by an octave towards 1 where that is nearer and
// held to 0.5 ... 2; 1 when either tempo is missing or not above 20 BPM.
float rate(std::optional<double> sampleBPM, std::optional<double> projectBPM);
// The shortest shift (-6 ... +6) from the key's tonic to the project's tonic;
// 0 when either is missing or unknown.
int semitones(const std::optional<std::string>& sampleKey, const std::optional<std::string>& projectTonic);

}  // namespace TempoSync

}  // namespace velk
