#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "VelkCore/Features/Music/Editor/WaveformViewport.hpp"
#include "VelkCore/Support/Graphics/PixelImages.hpp"

namespace velk {

// Draws the visible part of a peak array as a white waveform on a clear
// ground: `points` columns, max(1, ceil(height × scale)) rows. Every column
// is at least 1 point tall, so silence draws a line through the middle.
namespace WaveformPicture {

// Nothing for fewer than 2 values, no columns, a duration, height or scale
// that is not a positive number, or nothing visible.
std::optional<GrayAlphaImage> image(const std::vector<float>& peaks, const WaveformViewport& showing,
                                    std::int64_t points, double height, double scale, bool normalize);

// The largest absolute value; 0 for none.
float maxAmplitude(const std::vector<float>& values);

}  // namespace WaveformPicture

}  // namespace velk
