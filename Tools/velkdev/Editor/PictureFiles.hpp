/*
 * Parses numbers and ranges, hashes lists of floats and writes pictures as PNG files. Text that is
 * no number or range and files that cannot be written raise std::runtime_error with the text or
 * path in the message. The two pixel-buffer forms of savePng make a QImage and hand it to the
 * QImage form, so the check on writing sits in one place.
 */
#pragma once

// What the editor-picture commands share: "A:B" ranges of seconds, digests
// and PNG files of the core's pixel buffers.

#include <QImage>
#include <QString>

#include <bit>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Graphics/PixelImages.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velkdev {

inline double numberOf(const std::string& text) {
    if (auto parsed = velk::NumberText::parseDouble(text)) return *parsed;
    throw std::runtime_error("Not a number: " + text);
}

// "A:B" seconds.
inline velk::ClosedRange secondsRange(const std::string& text) {
    const auto colon = text.find(':');
    if (colon == std::string::npos) throw std::runtime_error("A range is A:B: " + text);
    // Splits at the first colon: "1.5:3" gives 1.5 and 3.
    return {numberOf(text.substr(0, colon)), numberOf(text.substr(colon + 1))};
}

// SHA-256 of the floats as little-endian bytes.
inline std::string floatDigest(const std::vector<float>& values) {
    velk::Sha256 hash;
    for (const float v : values) {
        const auto bits = std::bit_cast<std::uint32_t>(v);
        // Shifting takes the lowest byte first whatever the machine's byte order, so digests agree
        // between platforms: 1.0f, 0x3F800000, is hashed as 00 00 80 3F.
        const std::uint8_t bytes[4] = {std::uint8_t(bits), std::uint8_t(bits >> 8), std::uint8_t(bits >> 16),
                                       std::uint8_t(bits >> 24)};
        hash.update(bytes, 4);
    }
    return hash.finishHex();
}

inline void savePng(const QImage& image, const std::string& path) {
    if (!image.save(QString::fromStdString(path), "PNG")) throw std::runtime_error("Could not write " + path);
}

inline void savePng(const velk::GrayAlphaImage& picture, const std::string& path) {
    QImage image(int(picture.width), int(picture.height), QImage::Format_RGBA8888_Premultiplied);
    for (std::int64_t y = 0; y < picture.height; ++y) {
        uchar* row = image.scanLine(int(y));
        for (std::int64_t x = 0; x < picture.width; ++x) {
            // Two bytes a pixel, gray then alpha, with no padding between rows: at width 10, the
            // pixel x = 3, y = 2 starts at byte 46. Gray is copied to red, green and blue.
            const auto* p = picture.pixels.data() + 2 * (y * picture.width + x);
            row[4 * x] = row[4 * x + 1] = row[4 * x + 2] = p[0];
            row[4 * x + 3] = p[1];
        }
    }
    savePng(image, path);
}

inline void savePng(const velk::RgbaImage& picture, const std::string& path) {
    // This QImage uses the picture's own pixels without copying them, so picture has to outlive
    // it, as it does within this call.
    const QImage image(picture.pixels.data(), int(picture.width), int(picture.height), int(picture.bytesPerRow()),
                       QImage::Format_RGBA8888_Premultiplied);
    savePng(image, path);
}

}  // namespace velkdev
