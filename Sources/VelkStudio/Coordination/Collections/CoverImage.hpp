#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "VelkCore/Support/Graphics/PixelImages.hpp"

namespace velk {

// A collection cover as the sidebar and the header draw it: the decoded
// thumbnail, premultiplied. An empty picture stands for data that would not
// decode.
struct CoverImage {
    RgbaImage picture;

    // The thumbnail's JPEG decoded; null when it does not decode.
    static std::shared_ptr<const CoverImage> decoded(std::span<const std::uint8_t> jpeg);
};

}  // namespace velk
