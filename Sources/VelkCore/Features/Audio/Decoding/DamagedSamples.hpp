#pragma once

#include <cstdint>

namespace velk {

// Beyond this magnitude a float sample holds no sound: full scale is 1, and
// files that store 16- or 24-bit values unscaled stay far below it. Squares
// and sums of samples up to it stay finite in single precision, as the
// levels and spectra need.
inline constexpr float largestSample = 1.0e8f;

// A float file can store NaN, an infinity or a number no sound can hold (up
// to 3.4e38) where a sample should be. Such a value is a property of the
// file, not of whoever reads it: it counts as silence, set to 0 as it is
// decoded, so the level, the descriptors and every model see the file's good
// samples and nothing else (the species front end reads its spans the same
// way). Returns how many samples were set to 0.
std::int64_t silenceNonFinite(float* samples, std::int64_t count);

}  // namespace velk
