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
// beside the result. Rows are premultiplied RGBA (4 bytes a pixel), or opaque
// RGB (3 bytes) when made with 3 channels.
class AreaScaler {
public:
    AreaScaler(Size source, Size target, int channels = 4);

    void addRow(const std::uint8_t* pixels);
    // The scaled picture; call once every source row was added.
    RgbaImage finish();

    Size source() const { return source_; }
    Size target() const { return target_; }

private:
    // A target column's source columns: a partly covered one at each end and
    // the wholly covered run between them, weighed in units where a source
    // pixel is target-width long and a target pixel source-width long.
    struct Column {
        std::int64_t head = 0;
        std::uint32_t headWeight = 0;
        std::int64_t runBegin = 0;
        std::int64_t runEnd = 0;
        std::int64_t tail = 0;
        std::uint32_t tailWeight = 0;
    };
    void addWholeRows();
    void finishRow();
    template <typename Sum, int channels>
    void writeRow(const Sum* sums, std::uint64_t factor);

    Size source_;
    Size target_;
    int channels_;
    std::vector<Column> columns_;
    // Per source column and channel, the weighed sum of the rows of the
    // target row being made: rows are summed first, columns once per row made.
    std::vector<std::uint32_t> rowSums_;
    bool weighed_ = false;
    // Rows wholly inside the target row all weigh the same, so they are summed
    // unweighed in 16 bits (half the memory to pass, no multiplication) and
    // weighed once, when the target row is made or before the sums could overflow.
    std::vector<std::uint16_t> wholeSums_;
    std::int64_t wholeRows_ = 0;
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
