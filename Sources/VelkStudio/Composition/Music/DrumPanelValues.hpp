#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkStudio/Composition/InterfaceValues.hpp"

namespace velk {

struct DrumPattern;
struct DrumTrack;

// What the drum panel shows, worked out from the drum state without a
// display: the header, the rows, the step grids' geometry, the scroller,
// the wheel and the length field's rules.

// The step grid: sixteen cells a bar in four beats, as many bars as fit,
// scrolled sideways in bars.
namespace DrumGrid {
inline constexpr double height = 22;
inline constexpr double minimumCell = 13;
inline constexpr double barGap = 12;
inline constexpr double beatGap = 8;
inline constexpr double cellGap = 3;
inline constexpr std::int64_t stepsPerBar = 16;
inline constexpr double scrollerLine = 0.25;

struct Geometry {
    double width = 1;
    double cellWidth = minimumCell;
    double barWidth = 0;
    double largestScroll = 0;
    double scroll = 0;  // clamped to 0 ... largestScroll
    std::int64_t firstBar = 0;
    std::int64_t endBar = 0;  // exclusive
    // How far the first bar built is moved left of the grid's edge.
    double shift = 0;
    // The bars that fit the width, as a fraction.
    double visibleBars() const { return width / barWidth; }
    // The left edge of step `step` (0...15) inside its bar.
    double cellX(std::int64_t step) const;
    // The grid x of step index `index`, or none when it is not built.
    std::optional<double> x(std::int64_t index) const;
    // The step index under grid x, or none between cells and outside.
    std::optional<std::int64_t> stepAt(double x) const;
};
Geometry geometry(double width, std::int64_t bars, double scroll);
// A wheel delta in points (negative brings later bars in).
double wheeled(const Geometry& grid, double delta);
// The scroll that brings bar `bar` wholly into view; none when it is.
std::optional<double> showing(const Geometry& grid, std::int64_t bar);
// The grids' width in a panel `panelWidth` wide: the rows' padding and
// their fixed columns taken off.
double gridWidth(double panelWidth);

// The scroller's parts, as the scroll bar reports a hit.
enum class ScrollerPart { decrementPage, incrementPage, decrementLine, incrementLine, knob };
// The new scroll; the knob's `fraction` (0...1) counts only for the knob.
double scrolled(ScrollerPart part, double scroll, double maximum, double visibleBars, double fraction);

// The cells of a track as the driver reads them: "x" on, "." off, "*"
// the playing step, for the bars built.
std::string cellsText(const DrumTrack& track, const Geometry& grid, std::optional<std::int64_t> playing);
// "Kick, bar 2, step 6": the bar counted from 1, the step within the bar.
std::string cellName(std::string_view label, std::int64_t index);
}  // namespace DrumGrid

// The length field: typing moves only the arrows, the end of an edit and
// the arrow keys commit.
namespace DrumLength {
inline constexpr std::int64_t minimum = 1;
inline constexpr std::int64_t maximum = 100000;
// A decimal integer with an optional sign, white space around it allowed.
std::optional<std::int64_t> number(std::string_view text);
std::int64_t clamped(std::int64_t value);
struct Commit {
    std::int64_t shown = minimum;
    std::optional<std::int64_t> write;  // none when equal to the current
    bool operator==(const Commit&) const = default;
};
Commit apply(std::int64_t value, std::int64_t current);
// The edit ended with `text` in the field.
Commit ended(std::string_view text, std::int64_t current);
// An arrow key while editing: `by` is +1 or -1.
Commit stepped(std::string_view text, std::int64_t current, std::int64_t by);
// What the arrows show while `text` is typed; none leaves them.
std::optional<std::int64_t> typed(std::string_view text);
}  // namespace DrumLength

// The track list under the header: it keeps room for `keptRows` rows, in
// the empty state too, and scrolls past them, so adding or removing a track
// never changes the drawer's height and the header's buttons stay under the
// pointer that just used them. Where the window lacks room it keeps room for
// `leastRows`, empty or not.
namespace DrumTrackList {
inline constexpr int keptRows = 4;
inline constexpr int leastRows = 2;
inline constexpr int rowSpacing = 4;
// The list's height for `rows` rows `rowHeight` high.
inline constexpr int height(int rowHeight, int rows) { return rows * rowHeight + (rows - 1) * rowSpacing; }
}  // namespace DrumTrackList

namespace DrumPanelText {
inline constexpr std::string_view empty = "Add sounds to start a pattern.";
inline constexpr std::string_view addSelected = "Add Selected";
inline constexpr std::string_view openMidi = "Open MIDI…";
inline constexpr std::string_view clearSteps = "Clear Steps";
inline constexpr std::string_view close = "Close Drum Machine";
inline constexpr std::string_view length = "Length";
inline constexpr std::string_view lengthHelp = "Shortening removes steps past the end.";
inline constexpr std::string_view scrollerName = "Scroll drum bars";
inline constexpr std::string_view scrollerHelp = "Shift-scroll to move across the pattern.";
inline constexpr std::string_view fieldName = "Drum pattern length in bars";
inline constexpr std::string_view stepperName = "Change drum pattern length";
inline constexpr std::string_view volumeGesture = "Change Track Volume";
}  // namespace DrumPanelText

struct DrumHeaderItem {
    std::string title;
    bool enabled = true;
    std::string help;
    bool operator==(const DrumHeaderItem&) const = default;
};
struct DrumHeaderInputs {
    std::size_t tracks = 0;
    bool hasSteps = false;
    bool playing = false;
    bool hasTargets = false;
    std::int64_t bars = 1;
};
// Play, Add Selected, Open MIDI…, Length, Clear Steps and Close, in order.
struct DrumHeader {
    enum Item { play, addSelected, openMidi, length, clearSteps, close, count };
    std::vector<DrumHeaderItem> items;
    std::string unit;  // "bar" or "bars"
    std::string playSymbol;
};
DrumHeader drumHeader(const DrumHeaderInputs& inputs);
// Each track's title, in order; a track past the display names keeps its label.
std::vector<std::string> drumTitles(const DrumPattern& pattern);
// Where the insertion line of a drag shows: above row i, below the last
// row for the track count, at the empty state's top for 0; none otherwise.
std::optional<int> insertionLine(const std::optional<DropZone>& hover, std::size_t tracks);

// One track row's texts and enabling.
struct DrumRowInputs {
    bool inLibrary = false;
    std::optional<std::int64_t> selected;
    bool operator==(const DrumRowInputs&) const = default;
};
struct DrumRowButton {
    std::string title;
    std::string symbol;
    bool enabled = true;
    std::string help;
    bool operator==(const DrumRowButton&) const = default;
};
struct DrumRowValues {
    bool soundEnabled = false;
    std::string soundHelp;
    bool warning = false;  // the sound line in orange with the triangle
    bool arrowsShown = false;
    // Similar, previous, lock, use selected, in order.
    std::vector<DrumRowButton> buttons;
    std::optional<std::string> menuItem;
    std::string volumeName;
    std::string removeName;
};
DrumRowValues drumRow(const DrumTrack& track, std::string_view title, const DrumRowInputs& inputs);

// The mute and solo toggles' faces.
struct MixToggleFace {
    enum class Fill { off, orange, yellow };
    std::string letter;
    std::string name;
    std::string help;
    bool on = false;
    Fill fill = Fill::off;
    bool operator==(const MixToggleFace&) const = default;
};
MixToggleFace muteFace(std::string_view title, bool on);
MixToggleFace soloFace(std::string_view title, bool on);

}  // namespace velk
