#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "VelkCore/Support/Graphics/PixelImages.hpp"

namespace velk {

// One image format a cover can be made from. Each lives in a file of its own
// with its library's C header, so no other file sees those headers.
//
// A decoder reads the size from the header first and refuses a side above
// CollectionCover::maximumSourceSide (tooLarge) before any pixel is decoded;
// it returns the picture at most CoverPixels::decodeLimit on its longer side,
// premultiplied. Every other failure is CollectionCoverError unreadable.
class CoverDecoder {
public:
    struct Decoded {
        RgbaImage picture;
        // EXIF/TIFF orientation still to apply; 1 when upright already.
        int orientation = 1;
    };

    virtual ~CoverDecoder() = default;
    virtual bool recognises(std::span<const std::uint8_t> bytes) const = 0;
    virtual Decoded decode(std::span<const std::uint8_t> bytes) const = 0;

    // Throws tooLarge for a side above the maximum, unreadable for no size.
    static void checkSourceSize(std::int64_t width, std::int64_t height);
};

const CoverDecoder& jpegCoverDecoder();
const CoverDecoder& pngCoverDecoder();
const CoverDecoder& tiffCoverDecoder();
const CoverDecoder& heifCoverDecoder();

// An opaque picture as a baseline JPEG at quality 1-100; none on failure.
std::optional<std::vector<std::uint8_t>> encodedCoverJpeg(const RgbaImage& picture, int quality);

}  // namespace velk
