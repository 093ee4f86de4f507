#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace velk {

// Tempo of a loop from the autocorrelation of its spectral flux.
namespace TempoEstimator {

struct Result {
    double bpm = 0;
    double confidence = 0;   // 0 ... 1
    std::int64_t onsets = 0; // onset peaks found in the flux

    bool operator==(const Result&) const = default;
};

// `count` leading flux values are used (all when none); `frameRate` is flux
// values per second; `wholeFileSeconds` is the file's length when the flux
// covers the whole file, which lets a loop of a whole power-of-two number of
// beats snap to its exact tempo.
std::optional<Result> estimate(std::span<const float> flux, std::optional<std::int64_t> count, double frameRate,
                               std::optional<double> wholeFileSeconds);

// The snapping step alone: bpm moved to beats x 60 / wholeFileSeconds (or
// half or double it) when within 4 %.
double snappedToWholeFile(double bpm, double wholeFileSeconds);

}  // namespace TempoEstimator
}  // namespace velk
