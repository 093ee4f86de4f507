#include "VelkCore/Features/Library/Collections/CollectionCoverPixels.hpp"

#include <algorithm>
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

AreaScaler::AreaScaler(Size source, Size target, int channels)
    : source_(source), target_(target), channels_(channels) {
    // Source column i spans [i·tw, (i+1)·tw), target column j spans [j·w, (j+1)·w).
    const std::int64_t w = source.width;
    const std::int64_t tw = target.width;
    columns_.resize(static_cast<std::size_t>(tw));
    for (std::int64_t j = 0; j < tw; ++j) {
        const std::int64_t begin = j * w;
        const std::int64_t end = begin + w;
        const std::int64_t first = begin / tw;
        const std::int64_t last = (end - 1) / tw;
        auto overlap = [&](std::int64_t i) {
            return static_cast<std::uint32_t>(std::min(end, (i + 1) * tw) - std::max(begin, i * tw));
        };
        Column& column = columns_[static_cast<std::size_t>(j)];
        column.head = first;
        column.headWeight = overlap(first);
        column.runBegin = first + 1;
        column.runEnd = std::max(first + 1, last);
        column.tail = last;
        column.tailWeight = last > first ? overlap(last) : 0;
    }
    rowSums_.assign(static_cast<std::size_t>(channels * w), 0);
    result_.width = target.width;
    result_.height = target.height;
    result_.pixels.assign(static_cast<std::size_t>(4 * target.width * target.height), 0);
}

void AreaScaler::addRow(const std::uint8_t* pixels) {
    if (sourceRow_ >= source_.height) return;
    // Source row r spans [r·th, (r+1)·th), target row y spans [y·h, (y+1)·h).
    const std::int64_t h = source_.height;
    const std::int64_t th = target_.height;
    const std::int64_t begin = sourceRow_ * th;
    const std::int64_t end = begin + th;
    const std::size_t count = rowSums_.size();
    std::uint32_t* sums = rowSums_.data();
    while (targetRow_ < th && targetRow_ * h < end) {
        const std::int64_t rowEnd = (targetRow_ + 1) * h;
        const auto weight = static_cast<std::uint32_t>(std::min(end, rowEnd) - std::max(begin, targetRow_ * h));
        for (std::size_t k = 0; k < count; ++k) sums[k] += pixels[k] * weight;
        if (rowEnd > end) break;
        finishRow();
    }
    ++sourceRow_;
}

void AreaScaler::finishRow() {
    // Each sum weighs the source by w·h in all; exact sums of premultiplied
    // pixels keep every colour at or under its alpha after rounding.
    const double scale = 1.0 / (static_cast<double>(source_.width) * static_cast<double>(source_.height));
    const std::uint64_t full = static_cast<std::uint64_t>(target_.width);
    const int channels = channels_;
    const std::uint32_t* sums = rowSums_.data();
    std::uint8_t* out = result_.pixels.data() + 4 * targetRow_ * target_.width;
    for (const Column& column : columns_) {
        for (int c = 0; c < channels; ++c) {
            std::uint64_t run = 0;
            for (std::int64_t i = column.runBegin; i < column.runEnd; ++i) run += sums[i * channels + c];
            const std::uint64_t head = std::uint64_t{sums[column.head * channels + c]} * column.headWeight;
            const std::uint64_t tail = std::uint64_t{sums[column.tail * channels + c]} * column.tailWeight;
            const std::uint64_t total = head + run * full + tail;
            out[c] = static_cast<std::uint8_t>(std::min(255.0, static_cast<double>(total) * scale + 0.5));
        }
        if (channels == 3) out[3] = 255;
        out += 4;
    }
    std::fill(rowSums_.begin(), rowSums_.end(), 0);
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
