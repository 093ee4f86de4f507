#pragma once

#include <cstdint>

namespace velk {

// A float file can store NaN or an infinity where a sample should be. Such a
// value is a property of the file, not of whoever reads it: it counts as
// silence, set to 0 as it is decoded, so the level, the descriptors and every
// model see the file's good samples and nothing else (the species front end
// reads its spans the same way). Returns how many samples were set to 0.
std::int64_t silenceNonFinite(float* samples, std::int64_t count);

}  // namespace velk
