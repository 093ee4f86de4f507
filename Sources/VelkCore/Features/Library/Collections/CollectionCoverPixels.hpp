#pragma once

#include <cstdint>
#include <vector>

#include "VelkCore/Support/Graphics/PixelImages.hpp"

namespace velk::CoverPixels {

struct Size {
    std::int64_t width = 0;
    std::int64_t height = 0;
    bool operator==(const Size&) const = default;
};

// The longest side a source of this size is decoded to: full size when its
// shorter side is at most the cover's side, else about the cover's side on the
// shorter side (never below the cover's side on the longer).
std::int64_t decodeLimit(Size source);

// The size a picture shrinks to so that its longer side is at most `limit`
// (unchanged when it already is); the shorter side keeps the proportion.
Size fitted(Size source, std::int64_t limit);

// Scales rows given one at a time, top to bottom, by area averaging, so a
// large source never sits whole in memory: only one row of sums is kept
// beside the result. Rows are premultiplied RGBA, 4 bytes a pixel.
class AreaScaler {
public:
    AreaScaler(Size source, Size target);

    void addRow(const std::uint8_t* pixels);
    // The scaled picture; call once every source row was added.
    RgbaImage finish();

    Size source() const { return source_; }
    Size target() const { return target_; }

private:
    struct Share {
        std::int32_t to;
        float weight;
    };
    void finishRow();

    Size source_;
    Size target_;
    // Per source column, its share of up to two target columns (more when
    // enlarging: then a list per column).
    std::vector<std::uint32_t> firstShare_;
    std::vector<Share> shares_;
    std::vector<float> columnSums_;
    std::vector<float> rowSums_;
    std::int64_t sourceRow_ = 0;
    std::int64_t targetRow_ = 0;
    RgbaImage result_;
};

// The picture scaled to `size` by area averaging.
RgbaImage scaled(const RgbaImage& picture, Size size);

// Turns straight-alpha RGBA pixels into premultiplied ones in place.
void premultiply(std::uint8_t* pixels, std::int64_t count);

// The picture as it is meant to be seen under an EXIF/TIFF orientation (1-8;
// any other value leaves it as it is).
RgbaImage oriented(RgbaImage picture, int orientation);

// The centred square of side min(width, height).
RgbaImage centredSquare(const RgbaImage& picture);

// A side × side opaque picture: white, with the picture scaled into the
// whole square over it.
RgbaImage drawn(const RgbaImage& picture, std::int64_t side);

}  // namespace velk::CoverPixels
