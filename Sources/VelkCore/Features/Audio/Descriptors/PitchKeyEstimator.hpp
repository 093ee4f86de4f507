#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velk {

// Key of a pitch-class profile against the Krumhansl-Kessler profiles.
namespace PitchKeyEstimator {

// Index 0 is the tonic.
inline constexpr std::array<double, 12> major{6.35, 2.23, 3.48, 2.33, 4.38, 4.09, 2.52, 5.19, 2.39, 3.66, 2.29, 2.88};
inline constexpr std::array<double, 12> minor{6.33, 2.68, 3.52, 5.38, 2.60, 3.53, 2.54, 4.75, 3.98, 2.69, 3.34, 3.17};
inline constexpr std::array<std::string_view, 12> tonicNames{"C", "C#", "D", "D#", "E", "F",
                                                             "F#", "G", "G#", "A", "A#", "B"};

// A key such as "C# minor", or none when the profile is not 12 positive-sum
// values or no key correlates above 0.6.
std::optional<std::string> key(std::span<const double> chroma);

}  // namespace PitchKeyEstimator
}  // namespace velk
