/*
 * Places the items of a list row's name column and answers pointer questions from the same
 * rectangles. The layout walks a cursor from the left edge, reserves room for the trailing items,
 * gives the name what is left, then sets the trailing items that fit. The tooltip and toggle
 * checks test a point against that result; an item left out has an empty rectangle, which contains
 * no point.
 */
#include "VelkStudio/Composition/Library/NameCellLayout.hpp"

#include <algorithm>
#include <cmath>

#include "VelkStudio/Composition/Format.hpp"

namespace velk {

// Rounds down to a whole pixel: an item 15 high in a row 22 high starts at 3, not 3.5. An item
// taller than the row gets a negative offset.
double NameCellLayout::centred(double height, double size) {
    return std::floor((height - size) / 2);
}

NameCellLayout NameCellLayout::make(const NameCellInput& in) {
    NameCellLayout out;
    const double h = in.height;
    if (in.drumLoaded) out.band = {in.minX, 1, in.width, std::max(h - 2, 0.0)};
    double x = in.minX + inset;
    if (in.disclosure) {
        out.chevron = {x, 0, 12, h};
        out.disclosure = {x - 2, 0, 16, h};
        x += 18;
    }
    out.icon = {x, 0, 16, h};

    const double pill = in.pillTextWidth > 0 ? std::ceil(in.pillTextWidth) + pillPadding : 0;
    const double extra = in.extraTextWidth > 0 ? std::ceil(in.extraTextWidth) : 0;
    const double limit = in.minX + in.width - inset;
    const double start = x + nameOffset;
    // Trailing items keep their room even where they are left out, so the
    // name never runs under where they would be.
    double kept = 0;
    if (pill > 0) kept += pill + gap;
    if (extra > 0) kept += extra + gap;
    if (in.favorite) kept += trailingIcon;
    if (in.pending) kept += trailingIcon;
    // In a column 200 wide from 0 without a disclosure, limit is 197 and start is 25. A pill text
    // of 30.2 makes a pill of 41 and keeps 47, so the name gets at most 125 and the pill then ends
    // exactly at 197.
    const double available = std::max(0.0, limit - start - kept);

    const double nameWidth = std::min(available, std::ceil(std::max(in.nameTextWidth, 0.0)));
    if (nameWidth > 0) out.name = {start, centred(h, in.lineHeight), nameWidth, in.lineHeight};
    double cursor = start + std::max(nameWidth, 0.0);

    if (pill > 0 && cursor + gap + pill <= limit + overhang) {
        const double pillHeight = in.pillLineHeight + 2;
        out.pill = {cursor + gap, centred(h, pillHeight), pill, pillHeight};
        out.pillText = {cursor + gap + pillPadding / 2, out.pill.y + 1, pill - pillPadding, in.pillLineHeight};
        cursor += gap + pill;
    }
    double end = cursor;
    if (extra > 0 && cursor + gap + extra <= limit + overhang) {
        out.extra = {cursor + gap - 2, 0, extra + 4, h};
        out.extraText = {cursor + gap, centred(h, in.extraLineHeight), extra, in.extraLineHeight};
        end = cursor + gap + extra;
    }
    if (in.favorite && end + gap + 12 <= limit + overhang) {
        out.star = {end + gap, 0, 12, h};
        end += trailingIcon;
    }
    // Unlike the star, the spinner is not dropped for lack of room: it is pulled back to end at
    // limit, even over other items.
    if (in.pending) {
        out.spinner = {std::min(limit - spinnerSize, end + gap), centred(h, spinnerSize), spinnerSize, spinnerSize};
    }
    return out;
}

std::optional<double> UsesHeat::opacity(int useCount) {
    if (useCount <= 0) return std::nullopt;
    // One use gives 0.2; the cap takes over at nine uses.
    return std::min(base + step * useCount, cap);
}

std::string RowTips::drumTrack(int track) {
    return "Loaded in the drum machine (track " + std::to_string(track) + ")";
}

std::string RowTips::pill(double seconds) {
    return "at " + Format::timestamp(seconds);
}

std::string RowTips::extra(int hiddenCount) {
    return hiddenCount > 0 ? "+" + std::to_string(hiddenCount) : std::string();
}

std::string nameCellTip(const NameCellLayout& layout, const NameCellTipInput& input, double x, double y) {
    if (input.disclosure && layout.disclosure.contains(x, y)) return input.disclosure->tip;
    if (input.disclosure && layout.extra.contains(x, y)) return input.disclosure->hiddenTip;
    if (input.hasBestMatch && layout.pill.contains(x, y)) return RowTips::bestMatch;
    // A missing file outranks the drum track, and an icon with neither falls through to the name.
    if (layout.icon.contains(x, y)) {
        if (input.notFound) return RowTips::notFound;
        if (input.drumTrack) return RowTips::drumTrack(*input.drumTrack);
    }
    return input.name;
}

bool togglesAt(const NameCellLayout& layout, bool hasDisclosure, bool disabled, double x, double y) {
    if (disabled || !hasDisclosure) return false;
    return layout.disclosure.contains(x, y) || layout.extra.contains(x, y);
}

double RowDragImage::width(double nameTextWidth) {
    // A name 240 or wider reaches the maximum of 260.
    return std::min(std::ceil(std::max(nameTextWidth, 0.0)) + 2 * padding, maxWidth);
}

}  // namespace velk
