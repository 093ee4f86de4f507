#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velk {

struct AudioPCMBuffer;

// The loudness of a sound where it sounds: the mean power of the blocks of
// 1,024 samples within 40 dB of the peak's power, fed a run of samples at a
// time (a run's last block may be shorter). Runs of whole blocks measure as
// one long run would.
class GatedLoudness {
public:
    static constexpr std::size_t blockSize = 1024;

    // A peak of 0 lets every block through; callers pass one above 1e-6.
    explicit GatedLoudness(float peak) : gate_(peak * peak * 1e-4f) {}
    void add(const float* samples, std::size_t count);
    // One block's mean square, gated as `add` gates its own: for callers that
    // measure their blocks before the peak is known.
    void addMeanSquare(float meanSquare) {
        if (meanSquare >= gate_) {
            sum_ += double(meanSquare);
            ++active_;
        }
    }
    // The mean square of each block of a run, as `add` measures them: one
    // value per block into `means`, the last block's from what is left.
    static void meanSquares(const float* samples, std::size_t count, float* means);
    // dB; -120 when no block passed the gate.
    double decibels() const;

private:
    float gate_;
    double sum_ = 0;
    std::int64_t active_ = 0;
};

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
