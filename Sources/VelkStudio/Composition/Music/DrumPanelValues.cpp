/*
 * Works out the drum panel's geometry, texts and button states from plain inputs, with no state
 * kept between calls. A Geometry built from width, bar count and scroll is what the drawing,
 * hit-testing and scrolling functions read, so they agree on one layout; it has to be rebuilt
 * after a change to one of the three. Scroll is counted in bars rather than points, so a position
 * keeps its meaning when the panel is resized. The length functions turn typed text into a value
 * to show and, only when it differs from the current one, a value to write.
 */
#include "VelkStudio/Composition/Music/DrumPanelValues.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"

namespace velk {

namespace {

// Inside one bar: four beats of four cells, 3 points between cells, 8
// between beats; 60 points in all, and 12 after the bar.
constexpr double barInnerGaps = 60;
// The 60 points of gaps inside a bar plus the 12 after it; a change to the gaps in DrumGrid has to
// be carried into both constants by hand.
constexpr double barExtra = 72;

// The distance from one beat's start to the next, its trailing gap included: 13-point cells give
// 52 + 9 + 8 = 69.
double beatWidth(double cell) { return 4 * cell + 3 * DrumGrid::cellGap + DrumGrid::beatGap; }

// The rows' stack padding (12 a side) and inset (4 a side), the fixed
// leading (230) and trailing (136) columns and the two 8-point gaps.
constexpr double rowChrome = 24 + 8 + 230 + 136 + 16;

}  // namespace

double DrumGrid::Geometry::cellX(std::int64_t step) const {
    const auto beat = static_cast<double>(step / 4);
    const auto within = static_cast<double>(step % 4);
    return beat * beatWidth(cellWidth) + within * (cellWidth + cellGap);
}

// With a width of 268 and scroll 1.5, bars are 280 wide, firstBar is 1 and shift is 140. Index 37
// is step 5 of bar 2, so x is 280 - 140 + 85 = 225.
std::optional<double> DrumGrid::Geometry::x(std::int64_t index) const {
    const std::int64_t bar = index / stepsPerBar;
    // The sign needs its own test: -1 / 16 truncates to 0 and would pass as bar 0.
    if (index < 0 || bar < firstBar || bar >= endBar) return std::nullopt;
    return static_cast<double>(bar - firstBar) * barWidth - shift + cellX(index % stepsPerBar);
}

// The inverse of x(), peeling off bar, beat and cell in turn. In the example there, 225 + 140 =
// 365 lies one bar in with 85 left, then one beat with 16 left, then cell 1 at its left edge: 32 +
// 4 + 1 = 37.
std::optional<std::int64_t> DrumGrid::Geometry::stepAt(double at) const {
    const double along = at + shift;
    if (along < 0 || at < 0 || at >= width) return std::nullopt;
    const auto barsIn = static_cast<std::int64_t>(std::floor(along / barWidth));
    const std::int64_t bar = firstBar + barsIn;
    if (bar >= endBar) return std::nullopt;
    const double inBar = along - static_cast<double>(barsIn) * barWidth;
    const auto beat = static_cast<std::int64_t>(std::floor(inBar / beatWidth(cellWidth)));
    // Four beats of 69 end at 276 while the bar runs to 280, so the last points of the gap after a
    // bar come out as beat 4.
    if (beat > 3) return std::nullopt;
    const double inBeat = inBar - static_cast<double>(beat) * beatWidth(cellWidth);
    const auto cell = static_cast<std::int64_t>(std::floor(inBeat / (cellWidth + cellGap)));
    // Cell 4 is the far part of the gap between beats; the second test rejects the 3 points after
    // a cell and the near part of that gap.
    if (cell > 3 || inBeat - static_cast<double>(cell) * (cellWidth + cellGap) >= cellWidth) return std::nullopt;
    return bar * stepsPerBar + beat * 4 + cell;
}

DrumGrid::Geometry DrumGrid::geometry(double width, std::int64_t bars, double scroll) {
    Geometry grid;
    grid.width = std::max(width, 1.0);
    const auto count = static_cast<double>(std::max<std::int64_t>(bars, 1));
    // From 268 points up, one bar's cells stretch to fill the grid; below that they stay at 13
    // points and the bar is wider than the view.
    grid.cellWidth = std::max((grid.width - barInnerGaps) / 16, minimumCell);
    grid.barWidth = grid.cellWidth * 16 + barExtra;
    // The gap after the last bar is not scrolled to. Four bars at width 268 give (1120 - 12 - 268)
    // / 280 = 3, which puts the last bar flush with both edges.
    grid.largestScroll = std::max((grid.barWidth * count - barGap - grid.width) / grid.barWidth, 0.0);
    // A scroll that is not finite becomes 0 first, since clamp would let NaN through to the floor
    // and cast below.
    grid.scroll = std::clamp(std::isfinite(scroll) ? scroll : 0.0, 0.0, grid.largestScroll);
    grid.firstBar = static_cast<std::int64_t>(std::floor(grid.scroll));
    // One past the last bar whose start is in view. At width 268 and scroll 1.5, 0.957 + 1.5
    // floors to 2, so bars 1 and 2 are built.
    grid.endBar = std::min(static_cast<std::int64_t>(std::floor(grid.width / grid.barWidth + grid.scroll)) + 1,
                           std::max<std::int64_t>(bars, 1));
    grid.shift = grid.barWidth * (grid.scroll - static_cast<double>(grid.firstBar));
    return grid;
}

// Points become bars through barWidth: with 280-point bars a delta of -140 scrolls half a bar
// later.
double DrumGrid::wheeled(const Geometry& grid, double delta) {
    return std::clamp(grid.scroll - delta / grid.barWidth, 0.0, grid.largestScroll);
}

// The bar's trailing gap may stay out of view. In a grid under 268 points no bar fits whole, so a
// target comes back even when the bar's start is already at the left edge.
std::optional<double> DrumGrid::showing(const Geometry& grid, std::int64_t bar) {
    const auto n = static_cast<double>(bar);
    const bool inView = grid.scroll <= n && grid.scroll + grid.visibleBars() >= n + (grid.barWidth - barGap) / grid.barWidth;
    if (inView) return std::nullopt;
    return std::min(n, grid.largestScroll);
}

double DrumGrid::gridWidth(double panelWidth) { return std::max(panelWidth - rowChrome, 1.0); }

double DrumGrid::scrolled(ScrollerPart part, double scroll, double maximum, double visibleBars, double fraction) {
    double next = scroll;
    switch (part) {
    case ScrollerPart::decrementPage: next = scroll - visibleBars; break;
    case ScrollerPart::incrementPage: next = scroll + visibleBars; break;
    case ScrollerPart::decrementLine: next = scroll - scrollerLine; break;
    case ScrollerPart::incrementLine: next = scroll + scrollerLine; break;
    case ScrollerPart::knob: next = fraction * maximum; break;
    }
    // The upper bound is kept at 0 or more because std::clamp needs its low bound not to exceed
    // its high one.
    return std::clamp(next, 0.0, std::max(maximum, 0.0));
}

// Writes sixteen characters a bar with a space between bars. The playing mark wins over on and
// off, and steps past the end of the track's hits read as off.
std::string DrumGrid::cellsText(const DrumTrack& track, const Geometry& grid, std::optional<std::int64_t> playing) {
    const auto& hits = track.hits();
    std::string text;
    for (std::int64_t bar = grid.firstBar; bar < grid.endBar; ++bar) {
        if (!text.empty()) text += ' ';
        for (std::int64_t step = 0; step < stepsPerBar; ++step) {
            const std::int64_t index = bar * stepsPerBar + step;
            const bool on = index < static_cast<std::int64_t>(hits.size()) && hits[static_cast<std::size_t>(index)];
            text += playing == index ? '*' : on ? 'x' : '.';
        }
    }
    return text;
}

std::string DrumGrid::cellName(std::string_view label, std::int64_t index) {
    return std::string(label) + ", bar " + std::to_string(index / stepsPerBar + 1) + ", step " +
           std::to_string(index % stepsPerBar + 1);
}

// The sign is taken off by hand because from_chars accepts a minus but no plus. The digit check
// then refuses a second sign, inner spaces and empty text, and a number too large for 64 bits
// gives none.
std::optional<std::int64_t> DrumLength::number(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Read with its sign so the most negative number still fits.
    const std::string signedText = (negative ? "-" : "") + std::string(text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(signedText.data(), signedText.data() + signedText.size(), value);
    if (error != std::errc() || end != signedText.data() + signedText.size()) return std::nullopt;
    return value;
}

std::int64_t DrumLength::clamped(std::int64_t value) { return std::clamp(value, minimum, maximum); }

// The limits apply before the comparison, so 0 typed over a current 1 shows 1 and writes nothing.
DrumLength::Commit DrumLength::apply(std::int64_t value, std::int64_t current) {
    const std::int64_t shown = clamped(value);
    return {shown, shown == current ? std::nullopt : std::optional(shown)};
}

// Text that is not a number puts the current length back in the field and writes nothing.
DrumLength::Commit DrumLength::ended(std::string_view text, std::int64_t current) {
    return apply(number(text).value_or(current), current);
}

// Clamping before the step keeps the addition from overflowing and makes the arrow count from the
// limit: "200000" stepped down gives 99999.
DrumLength::Commit DrumLength::stepped(std::string_view text, std::int64_t current, std::int64_t by) {
    return apply(clamped(number(text).value_or(current)) + by, current);
}

std::optional<std::int64_t> DrumLength::typed(std::string_view text) {
    const auto value = number(text);
    if (!value) return std::nullopt;
    return clamped(*value);
}

// The items must stay in the order of DrumHeader::Item, whose values serve as indexes into them.
DrumHeader drumHeader(const DrumHeaderInputs& in) {
    DrumHeader header;
    header.items = {
        {in.playing ? "Stop" : "Play", in.tracks > 0, in.playing ? "Stop the pattern" : "Play the pattern in a loop"},
        {std::string(DrumPanelText::addSelected), in.hasTargets && in.tracks < DrumPattern::maxTracks,
         "Add the selected sample to the drum machine"},
        {std::string(DrumPanelText::openMidi), true, "Replace the drum pattern with the notes of a MIDI file"},
        {std::string(DrumPanelText::length), true, std::string(DrumPanelText::lengthHelp)},
        {std::string(DrumPanelText::clearSteps), in.hasSteps,
         "Turn off every step; the sounds stay. Edit > Undo brings the steps back."},
        {std::string(DrumPanelText::close), true, "Close the drum machine"},
    };
    header.unit = in.bars == 1 ? "bar" : "bars";
    header.playSymbol = in.playing ? "stop.fill" : "play.fill";
    return header;
}

std::vector<std::string> drumTitles(const DrumPattern& pattern) {
    const std::vector<std::string> labels = pattern.displayLabels();
    std::vector<std::string> titles;
    titles.reserve(pattern.tracks.size());
    for (std::size_t i = 0; i < pattern.tracks.size(); ++i)
        titles.push_back(i < labels.size() ? labels[i] : pattern.tracks[i].label);
    return titles;
}

// Position equal to the track count is accepted, as the line below the last row; with no tracks
// only 0 passes. Other kinds of drop zone give none.
std::optional<int> insertionLine(const std::optional<DropZone>& hover, std::size_t tracks) {
    if (!hover) return std::nullopt;
    const auto* insert = std::get_if<DropZone::DrumInsert>(&hover->value);
    if (!insert || insert->position < 0 || static_cast<std::size_t>(insert->position) > tracks) return std::nullopt;
    return insert->position;
}

// Being assigned and being in the library are separate: a track whose sample has left the library
// keeps its sound line enabled but gets the warning and a help text asking for a replacement.
DrumRowValues drumRow(const DrumTrack& track, std::string_view title, const DrumRowInputs& in) {
    DrumRowValues row;
    const bool assigned = track.sampleID != DrumTrack::unassignedSampleID;
    row.soundEnabled = assigned;
    row.soundHelp = !assigned     ? "Drop a sample here, or use the selected sample, to hear this track."
                    : !in.inLibrary ? "This sample is no longer in the library. Drop another sample here to replace it."
                                    : "Preview this sound";
    row.warning = !in.inLibrary;
    row.arrowsShown = track.alternatives.size() >= 2;
    // False with no selection and when the track already plays the selected sample; it governs
    // both the last button and the menu item.
    const bool other = in.selected && *in.selected != track.sampleID;
    row.buttons = {
        {"Try a Similar Sound", "dice", in.inLibrary, "Try a similar sound here"},
        {"Previous Sound", "arrow.uturn.backward", !track.history.empty(), "Go back to the previous sound"},
        track.locked ? DrumRowButton{"Unlock Sound", "lock.fill", true, "Locked: Shuffle Kit leaves this sound alone"}
                     : DrumRowButton{"Lock Sound", "lock.open", true, "Lock this sound so Shuffle Kit keeps it"},
        {"Use the Selected Sample", "arrow.left.arrow.right.square", other,
         "Replace this sound with the selected sample (or drag a sample onto the track)"},
    };
    if (other) row.menuItem = "Use Selected Sample Here";
    row.volumeName = std::string(title) + " volume";
    row.removeName = "Remove " + std::string(title);
    return row;
}

// The name carries the track's title, so toggles in different rows can be told apart, while the
// help stays general.
MixToggleFace muteFace(std::string_view title, bool on) {
    return {"M", "Mute " + std::string(title), "Mute", on, on ? MixToggleFace::Fill::orange : MixToggleFace::Fill::off};
}

MixToggleFace soloFace(std::string_view title, bool on) {
    return {"S", "Solo " + std::string(title), "Solo", on, on ? MixToggleFace::Fill::yellow : MixToggleFace::Fill::off};
}

}  // namespace velk
