/*
 * Chooses the size a cover is decoded to and shrinks, turns, crops and flattens RGBA pictures. A
 * decoder takes a limit from decodeLimit(), turns it into a target with fitted(), gives AreaScaler
 * its rows from top to bottom and collects the picture with finish(). The scaler works in whole
 * numbers on a grid fine enough for both sizes, and divides only when a target row is written.
 * Averaging and the white background in drawn() both rely on premultiplied colours, so straight
 * alpha has to go through premultiply() first.
 */
#include "VelkCore/Features/Library/Collections/CollectionCoverPixels.hpp"

#include <algorithm>
#include <cstring>

#include "VelkCore/Features/Library/Collections/CollectionCover.hpp"

namespace velk::CoverPixels {

// With a cover side of 1000, a 6000 × 4000 source gives (6000 · 1000 + 3999) / 4000 = 1500, which
// fitted() turns into 1500 × 1000.
std::int64_t decodeLimit(Size source) {
    const std::int64_t shorter = std::min(source.width, source.height);
    const std::int64_t longer = std::max(source.width, source.height);
    const std::int64_t side = CollectionCover::maximumSide;
    std::int64_t limit = longer;
    if (shorter < 1 || shorter > side) {
        // A shorter side of zero or less also enters this branch, so the divisor is kept at 1 or
        // more. Rounding the quotient up keeps the shorter side from ending below the cover's
        // side.
        const std::int64_t divisor = std::max<std::int64_t>(shorter, 1);
        limit = std::min(longer, (longer * side + divisor - 1) / divisor);
    }
    // Matters for small sources: 300 × 200 gets the cover's side as its limit, and fitted() then
    // leaves it as it is.
    return std::max(limit, side);
}

Size fitted(Size source, std::int64_t limit) {
    const std::int64_t longer = std::max(source.width, source.height);
    // The second test also keeps an empty size away from the division below.
    if (longer <= limit || longer <= 0) return source;
    auto side = [&](std::int64_t length) {
        if (length == longer) return limit;
        // Rounds to the nearest pixel but never to nothing: 10000 × 2 at a limit of 1000 gives
        // 7000 / 10000 = 0, raised to 1.
        return std::max<std::int64_t>(1, (length * limit + longer / 2) / longer);
    };
    return {side(source.width), side(source.height)};
}

// Works out once which source columns each target column covers, as this is the same for every
// row. From 5 columns to 2, target column 0 spans [0, 5): head 0 weighs 2, the run is column 1 at
// weight 2, and tail 2 weighs 1. The weights add up to the source width, 5.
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
        // `end` is exclusive. Without the -1, the last target column would name a source column
        // past the row, and writeRow() would read there even at weight 0.
        const std::int64_t last = (end - 1) / tw;
        auto overlap = [&](std::int64_t i) {
            return static_cast<std::uint32_t>(std::min(end, (i + 1) * tw) - std::max(begin, i * tw));
        };
        Column& column = columns_[static_cast<std::size_t>(j)];
        column.head = first;
        column.headWeight = overlap(first);
        column.runBegin = first + 1;
        // Leaves the run empty when head and tail are neighbours or the same column.
        column.runEnd = std::max(first + 1, last);
        column.tail = last;
        // When one source column covers the whole target column, as happens in enlarging, the head
        // already counts it; a zero weight stops the tail from counting it again.
        column.tailWeight = last > first ? overlap(last) : 0;
    }
    rowSums_.assign(static_cast<std::size_t>(channels * w), 0);
    wholeSums_.assign(rowSums_.size(), 0);
    result_.width = target.width;
    result_.height = target.height;
    result_.pixels.assign(static_cast<std::size_t>(4 * target.width * target.height), 0);
}

namespace {

// 255 · 257 is the most a 16-bit sum holds.
constexpr std::int64_t mostWholeRows = 257;

}  // namespace

// Adds one source row to every target row it touches, and writes each target row that it
// completes. `pixels` must hold source width times channels bytes; rows beyond the source height
// are ignored.
void AreaScaler::addRow(const std::uint8_t* pixels) {
    if (sourceRow_ >= source_.height) return;
    // Source row r spans [r·th, (r+1)·th), target row y spans [y·h, (y+1)·h).
    const std::int64_t h = source_.height;
    const std::int64_t th = target_.height;
    const std::int64_t begin = sourceRow_ * th;
    const std::int64_t end = begin + th;
    const std::size_t count = rowSums_.size();
    // From 5 rows to 2, source row 2 spans [4, 6): it gives weight 1 to target row 0, completes
    // it, and gives weight 1 to target row 1. In enlarging, one source row can complete several.
    while (targetRow_ < th && targetRow_ * h < end) {
        const std::int64_t rowEnd = (targetRow_ + 1) * h;
        const auto weight = static_cast<std::uint32_t>(std::min(end, rowEnd) - std::max(begin, targetRow_ * h));
        // A weight equal to the target height means the source row lies wholly inside this target
        // row.
        if (weight == static_cast<std::uint32_t>(th)) {
            // One more row of 255s would make 258 · 255 = 65790 and wrap the 16-bit sum, so the
            // sums are emptied first.
            if (wholeRows_ == mostWholeRows) addWholeRows();
            std::uint16_t* whole = wholeSums_.data();
            for (std::size_t k = 0; k < count; ++k) whole[k] = static_cast<std::uint16_t>(whole[k] + pixels[k]);
            ++wholeRows_;
        } else {
            std::uint32_t* sums = rowSums_.data();
            // The weights within a target row add up to the source height, so a sum is at most 255
            // times that and fits 32 bits up to some 16.8 million rows.
            for (std::size_t k = 0; k < count; ++k) sums[k] += pixels[k] * weight;
            weighed_ = true;
        }
        // The target row reaches beyond this source row and waits for the next one. When both end
        // together it is finished now, and the loop condition then stops.
        if (rowEnd > end) break;
        finishRow();
    }
    ++sourceRow_;
}

void AreaScaler::addWholeRows() {
    const auto weight = static_cast<std::uint32_t>(target_.height);
    std::uint32_t* sums = rowSums_.data();
    const std::uint16_t* whole = wholeSums_.data();
    const std::size_t count = rowSums_.size();
    for (std::size_t k = 0; k < count; ++k) sums[k] += whole[k] * weight;
    std::fill(wholeSums_.begin(), wholeSums_.end(), std::uint16_t{0});
    wholeRows_ = 0;
    // Tells finishRow() that part of the row is now in the 32-bit sums, so it must not write from
    // the 16-bit ones alone.
    weighed_ = true;
}

// Shrinking an even 100 from 4 × 4 to 2 × 2, two whole rows sum to 200; the columns give 200 · 2 +
// 200 · 2 = 800, the factor 2 makes 1600, and dividing by 4 · 4 returns 100.
template <typename Sum, int channels>
void AreaScaler::writeRow(const Sum* sums, std::uint64_t factor) {
    // Each sum weighs the source by w·h in all; exact sums of premultiplied
    // pixels keep every colour at or under its alpha after rounding.
    const double scale = 1.0 / (static_cast<double>(source_.width) * static_cast<double>(source_.height));
    const std::uint64_t full = static_cast<std::uint64_t>(target_.width);
    std::uint8_t* out = result_.pixels.data() + 4 * targetRow_ * target_.width;
    for (const Column& column : columns_) {
        // Named sums stay in registers where an array would not.
        std::uint64_t r = 0, g = 0, b = 0, a = 0;
        const Sum* const runEnd = sums + column.runEnd * channels;
        for (const Sum* p = sums + column.runBegin * channels; p < runEnd; p += channels) {
            r += p[0];
            g += p[1];
            b += p[2];
            if constexpr (channels == 4) a += p[3];
        }
        const std::uint64_t run[4] = {r, g, b, a};
        const Sum* head = sums + column.head * channels;
        const Sum* tail = sums + column.tail * channels;
        for (int c = 0; c < channels; ++c) {
            const std::uint64_t total = (std::uint64_t{head[c]} * column.headWeight + run[c] * full +
                                         std::uint64_t{tail[c]} * column.tailWeight) * factor;
            out[c] = static_cast<std::uint8_t>(std::min(255.0, static_cast<double>(total) * scale + 0.5));
        }
        // The result has four bytes a pixel even for RGB sources, which are opaque.
        if constexpr (channels == 3) out[3] = 255;
        out += 4;
    }
}

void AreaScaler::finishRow() {
    // A row made of whole rows alone is weighed as one; else the whole rows
    // join the weighed sums first.
    if (wholeRows_ > 0 && weighed_) addWholeRows();
    // Whole rows were summed without their weight, so it is applied here; the 32-bit sums already
    // contain theirs and take a factor of 1.
    const auto factor = static_cast<std::uint64_t>(target_.height);
    if (wholeRows_ > 0) {
        if (channels_ == 3) writeRow<std::uint16_t, 3>(wholeSums_.data(), factor);
        else writeRow<std::uint16_t, 4>(wholeSums_.data(), factor);
        std::fill(wholeSums_.begin(), wholeSums_.end(), std::uint16_t{0});
        wholeRows_ = 0;
    } else {
        if (channels_ == 3) writeRow<std::uint32_t, 3>(rowSums_.data(), 1);
        else writeRow<std::uint32_t, 4>(rowSums_.data(), 1);
        if (weighed_) std::fill(rowSums_.begin(), rowSums_.end(), 0);
        weighed_ = false;
    }
    // Comes last, because writeRow() finds its place in the result from this number.
    ++targetRow_;
}

// The result is moved out, so no row may be added afterwards and the scaler has no picture left to
// give.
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

// Rounds to nearest: 200 at alpha 128 becomes 25727 / 255 = 100. A colour never ends above its
// alpha, which drawn() depends on. Running it twice on the same pixels would darken them.
void premultiply(std::uint8_t* pixels, std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + 4 * i;
        const unsigned a = p[3];
        if (a == 255) continue;
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * a + 127) / 255);
    }
}

// Walks the output and looks up the source pixel for each place, so every output pixel is written
// exactly once.
RgbaImage oriented(RgbaImage picture, int orientation) {
    if (orientation < 2 || orientation > 8) return picture;
    const std::int64_t w = picture.width;
    const std::int64_t h = picture.height;
    // Orientations 5 to 8 swap the axes, so width and height change places.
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
                // A clockwise quarter turn: the output's top left comes from the source's bottom
                // left.
                case 6: sx = y; sy = h - 1 - x; break;
                case 7: sx = w - 1 - y; sy = h - 1 - x; break;
                // Only 8 arrives here, since 1 and values out of range returned early. It is the
                // counter-clockwise quarter turn.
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
    // An odd surplus loses its extra column on the right: a width of 7 cut to 4 starts at 1,
    // dropping one column on the left and two on the right.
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

// Both sides are scaled to `side`, so a picture that is not square comes out stretched.
RgbaImage drawn(const RgbaImage& picture, std::int64_t side) {
    RgbaImage out = scaled(picture, {side, side});
    for (std::size_t i = 0; i < out.pixels.size(); i += 4) {
        std::uint8_t* p = &out.pixels[i];
        const auto clear = static_cast<std::uint8_t>(255 - p[3]);
        // Adds the white that shows through: colour 100 at alpha 128 becomes 100 + 127 = 227. The
        // sum stays within 255 only because a premultiplied colour is at most its alpha.
        for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>(p[c] + clear);
        p[3] = 255;
    }
    return out;
}

}  // namespace velk::CoverPixels
