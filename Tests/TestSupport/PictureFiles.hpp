#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "VelkCore/Support/Graphics/PixelImages.hpp"

namespace velk::test {

// Picture files made with the same libraries the covers are read with.
// Pictures given here are straight RGBA (`pixels` of an RgbaImage, alpha not
// premultiplied); opaque formats drop the alpha.

using Bytes = std::vector<std::uint8_t>;

// A picture of one colour (0xRRGGBBAA) with a square block of another in one
// corner: 0 top left, 1 top right, 2 bottom left, 3 bottom right.
RgbaImage markedPicture(std::int64_t width, std::int64_t height, std::uint32_t colour, std::uint32_t mark,
                        std::int64_t markSide, int corner);
// Smooth colour gradients, so encoders have detail to keep.
RgbaImage gradientPicture(std::int64_t width, std::int64_t height);

struct JpegForm {
    int quality = 90;
    std::optional<int> orientation = std::nullopt;  // written as an EXIF APP1 segment
    bool cmyk = false;               // Adobe's inverted CMYK of the colours
    bool progressive = false;        // libjpeg's usual ten scans
    bool grey = false;
    int scanCount = 0;               // a grey progressive file of this many scans (2-64)
};
Bytes jpegBytes(const RgbaImage& picture, const JpegForm& form = {});

struct PngForm {
    bool alpha = true;
    bool interlaced = false;
    bool grey16 = false;             // 16-bit grey from the red channel
    std::optional<int> orientation = std::nullopt;  // written as an eXIf chunk
    int compression = 6;
};
Bytes pngBytes(const RgbaImage& picture, const PngForm& form = {});
// A PNG made row by row (RGB, 8 bits) without holding the picture.
Bytes pngRowsBytes(std::int64_t width, std::int64_t height,
                   const std::function<void(std::int64_t, std::uint8_t*)>& rgbRow, int compression = 1);

struct TiffForm {
    int orientation = 1;
    bool tiled = false;
    bool alpha = false;
};
Bytes tiffBytes(const RgbaImage& picture, const TiffForm& form = {});

// HEIC (HEVC in HEIF); none when libheif has no HEVC encoder here.
std::optional<Bytes> heicBytes(const RgbaImage& picture);

// A decoded JPEG as opaque RGBA, and whether it is baseline (SOF0).
RgbaImage decodedJpeg(const Bytes& jpeg);
bool isBaselineJpeg(const Bytes& jpeg);

void writeBytes(const std::filesystem::path& file, const Bytes& bytes);

}  // namespace velk::test
