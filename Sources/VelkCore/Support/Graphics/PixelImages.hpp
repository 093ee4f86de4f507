#pragma once

#include <cstdint>
#include <vector>

namespace velk {

// A picture the core draws and a view shows (wrapped in a QImage there).
// Rows run top to bottom without padding.

// 2 bytes per pixel, grey then alpha, premultiplied: for the white waveform
// both bytes are the pixel's coverage.
struct GrayAlphaImage {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> pixels;

    std::int64_t bytesPerRow() const { return 2 * width; }
    bool operator==(const GrayAlphaImage&) const = default;
};

// 4 bytes per pixel: red, green, blue, alpha, premultiplied.
struct RgbaImage {
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::vector<std::uint8_t> pixels;

    std::int64_t bytesPerRow() const { return 4 * width; }
    bool operator==(const RgbaImage&) const = default;
};

}  // namespace velk
