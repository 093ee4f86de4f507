#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace velk::CoverExif {

// The orientation (1-8) in IFD0 of a TIFF-structured EXIF block (as PNG's
// eXIf chunk holds it); none when absent, out of range or malformed.
std::optional<int> orientationInTiff(std::span<const std::uint8_t> block);

// The same for a JPEG APP1 segment's payload, which starts "Exif\0\0".
std::optional<int> orientationInApp1(std::span<const std::uint8_t> payload);

}  // namespace velk::CoverExif
