#pragma once

#include <span>
#include <cstdint>

class QImage;

namespace velk {

struct CoverImage;

namespace CoverPicture {
// The drawn thumbnail as a Qt image (a copy); null for an empty picture.
QImage image(const CoverImage& cover);
// A stored cover's image data decoded; null when it does not decode.
QImage decoded(std::span<const std::uint8_t> data);
}  // namespace CoverPicture

}  // namespace velk
