#include "VelkCore/Features/Library/Collections/CollectionCoverPixels.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "VelkCore/Features/Library/Collections/CollectionCover.hpp"

namespace velk::CoverPixels {

std::int64_t decodeLimit(Size source) {
    const std::int64_t shorter = std::min(source.width, source.height);
    const std::int64_t longer = std::max(source.width, source.height);
    const std::int64_t side = CollectionCover::maximumSide;
    std::int64_t limit = longer;
    if (shorter < 1 || shorter > side) {
        const std::int64_t divisor = std::max<std::int64_t>(shorter, 1);
        limit = std::min(longer, (longer * side + divisor - 1) / divisor);
    }
    return std::max(limit, side);
}

Size fitted(Size source, std::int64_t limit) {
    const std::int64_t longer = std::max(source.width, source.height);
    if (longer <= limit || longer <= 0) return source;
    auto side = [&](std::int64_t length) {
        if (length == longer) return limit;
        return std::max<std::int64_t>(1, (length * limit + longer / 2) / longer);
    };
    return {side(source.width), side(source.height)};
}

AreaScaler::AreaScaler(Size source, Size target) : source_(source), target_(target) {
    const std::int64_t w = source.width;
    const std::int64_t tw = target.width;
    firstShare_.reserve(static_cast<std::size_t>(w) + 1);
    for (std::int64_t i = 0; i < w; ++i) {
        firstShare_.push_back(static_cast<std::uint32_t>(shares_.size()));
        // Source column i spans [i·tw, (i+1)·tw), target column j spans [j·w, (j+1)·w).
        const std::int64_t begin = i * tw;
        const std::int64_t end = begin + tw;
        for (std::int64_t j = begin / w; j < tw && j * w < end; ++j) {
            const std::int64_t overlap = std::min(end, (j + 1) * w) - std::max(begin, j * w);
            if (overlap > 0)
                shares_.push_back({static_cast<std::int32_t>(j), static_cast<float>(overlap) / static_cast<float>(w)});
        }
    }
    firstShare_.push_back(static_cast<std::uint32_t>(shares_.size()));
    columnSums_.assign(static_cast<std::size_t>(4 * tw), 0.0f);
    rowSums_.assign(static_cast<std::size_t>(4 * tw), 0.0f);
    result_.width = target.width;
    result_.height = target.height;
    result_.pixels.assign(static_cast<std::size_t>(4 * target.width * target.height), 0);
}

void AreaScaler::addRow(const std::uint8_t* pixels) {
    if (sourceRow_ >= source_.height) return;
    std::fill(columnSums_.begin(), columnSums_.end(), 0.0f);
    float* sums = columnSums_.data();
    const Share* shares = shares_.data();
    for (std::int64_t i = 0; i < source_.width; ++i) {
        const float r = pixels[4 * i];
        const float g = pixels[4 * i + 1];
        const float b = pixels[4 * i + 2];
        const float a = pixels[4 * i + 3];
        for (std::uint32_t k = firstShare_[i]; k < firstShare_[i + 1]; ++k) {
            float* to = sums + 4 * shares[k].to;
            const float weight = shares[k].weight;
            to[0] += r * weight;
            to[1] += g * weight;
            to[2] += b * weight;
            to[3] += a * weight;
        }
    }
    // Source row r spans [r·th, (r+1)·th), target row y spans [y·h, (y+1)·h).
    const std::int64_t h = source_.height;
    const std::int64_t th = target_.height;
    const std::int64_t begin = sourceRow_ * th;
    const std::int64_t end = begin + th;
    while (targetRow_ < th && targetRow_ * h < end) {
        const std::int64_t rowEnd = (targetRow_ + 1) * h;
        const std::int64_t overlap = std::min(end, rowEnd) - std::max(begin, targetRow_ * h);
        const float weight = static_cast<float>(overlap) / static_cast<float>(h);
        for (std::size_t k = 0; k < rowSums_.size(); ++k) rowSums_[k] += columnSums_[k] * weight;
        if (rowEnd > end) break;
        finishRow();
    }
    ++sourceRow_;
}

void AreaScaler::finishRow() {
    std::uint8_t* out = result_.pixels.data() + 4 * targetRow_ * target_.width;
    for (std::size_t k = 0; k < rowSums_.size(); ++k) {
        const float value = std::clamp(rowSums_[k], 0.0f, 255.0f);
        out[k] = static_cast<std::uint8_t>(std::lround(value));
        rowSums_[k] = 0.0f;
    }
    // Rounding each channel apart can lift a colour above its alpha by one.
    for (std::int64_t x = 0; x < target_.width; ++x) {
        std::uint8_t* p = out + 4 * x;
        for (int c = 0; c < 3; ++c) p[c] = std::min(p[c], p[3]);
    }
    ++targetRow_;
}

RgbaImage AreaScaler::finish() {
    // A source short of rows leaves the rest of the picture transparent.
    return std::move(result_);
}

RgbaImage scaled(const RgbaImage& picture, Size size) {
    if (size.width == picture.width && size.height == picture.height) return picture;
    AreaScaler scaler({picture.width, picture.height}, size);
    for (std::int64_t y = 0; y < picture.height; ++y) scaler.addRow(picture.pixels.data() + 4 * y * picture.width);
    return scaler.finish();
}

void premultiply(std::uint8_t* pixels, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + 4 * i;
        const unsigned a = p[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * a + 127) / 255);
    }
}

RgbaImage oriented(RgbaImage picture, int orientation) {
    if (orientation < 2 || orientation > 8) return picture;
    const std::int64_t w = picture.width;
    const std::int64_t h = picture.height;
    const bool turned = orientation >= 5;
    RgbaImage out;
    out.width = turned ? h : w;
    out.height = turned ? w : h;
    out.pixels.resize(picture.pixels.size());
    for (std::int64_t y = 0; y < out.height; ++y) {
        for (std::int64_t x = 0; x < out.width; ++x) {
            std::int64_t sx = x;
            std::int64_t sy = y;
            switch (orientation) {
                case 2: sx = w - 1 - x; break;
                case 3: sx = w - 1 - x; sy = h - 1 - y; break;
                case 4: sy = h - 1 - y; break;
                case 5: sx = y; sy = x; break;
                case 6: sx = y; sy = h - 1 - x; break;
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;
                default: sx = w - 1 - y; sy = x; break;
            }
            std::memcpy(&out.pixels[static_cast<std::size_t>(4 * (y * out.width + x))],
                        &picture.pixels[static_cast<std::size_t>(4 * (sy * w + sx))], 4);
        }
    }
    return out;
}

RgbaImage centredSquare(const RgbaImage& picture) {
    const std::int64_t side = std::min(picture.width, picture.height);
    const std::int64_t left = (picture.width - side) / 2;
    const std::int64_t top = (picture.height - side) / 2;
    if (side == picture.width && side == picture.height) return picture;
    RgbaImage out;
    out.width = side;
    out.height = side;
    out.pixels.resize(static_cast<std::size_t>(4 * side * side));
    for (std::int64_t y = 0; y < side; ++y)
        std::memcpy(&out.pixels[static_cast<std::size_t>(4 * y * side)],
                    &picture.pixels[static_cast<std::size_t>(4 * ((top + y) * picture.width + left))],
                    static_cast<std::size_t>(4 * side));
    return out;
}

RgbaImage drawn(const RgbaImage& picture, std::int64_t side) {
    RgbaImage out = scaled(picture, {side, side});
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
        std::uint8_t* p = &out.pixels[i];
        const auto clear = static_cast<std::uint8_t>(255 - p[3]);
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] + clear);
        p[3] = 255;
    }
    return out;
}

}  // namespace velk::CoverPixels
