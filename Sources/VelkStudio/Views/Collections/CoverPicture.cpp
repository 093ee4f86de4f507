/*
 * Turns cover pictures into Qt images, from raw pixels or from encoded data, with a null image as
 * the sign of failure.
 */
#include "VelkStudio/Views/Collections/CoverPicture.hpp"

#include <QImage>

#include "VelkStudio/Coordination/Collections/CoverImage.hpp"

namespace velk {

QImage CoverPicture::image(const CoverImage& cover) {
    const RgbaImage& picture = cover.picture;
    const auto bytes = static_cast<std::size_t>(picture.bytesPerRow() * picture.height);
    if (picture.width <= 0 || picture.height <= 0 || picture.pixels.size() < bytes) return {};
    // This QImage only borrows the pixels, so copy() gives the result its own before the cover can
    // go away.
    return QImage(picture.pixels.data(), static_cast<int>(picture.width), static_cast<int>(picture.height),
                  static_cast<qsizetype>(picture.bytesPerRow()), QImage::Format_RGBA8888_Premultiplied)
            .copy();
}

QImage CoverPicture::decoded(std::span<const std::uint8_t> data) {
    if (data.empty()) return {};
    return QImage::fromData(data.data(), static_cast<int>(data.size()));
}

}  // namespace velk
