#pragma once

#include <optional>
#include <string>

namespace velk {

// A rectangle in a row's coordinates, in logical pixels.
struct CellRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    bool isEmpty() const { return width <= 0 || height <= 0; }
    bool contains(double px, double py) const {
        return !isEmpty() && px >= x && px < x + width && py >= y && py < y + height;
    }
    double maxX() const { return x + width; }
    bool operator==(const CellRect&) const = default;
};

// The chevron of a row with a hidden part: whether it is open, its tip, and
// the count of hidden timestamps with the count's tip.
struct RowDisclosure {
    bool expanded = false;
    std::string tip;
    int hiddenCount = 0;
    std::string hiddenTip;
    bool operator==(const RowDisclosure&) const = default;
};

// What the name column's layout depends on. Text widths are measured by the
// view (unrounded); line heights are those of the row's fonts.
struct NameCellInput {
    double minX = 0;  // the column's rectangle, x and width
    double width = 0;
    double height = 0;  // the row's
    bool disclosure = false;
    bool drumLoaded = false;
    double pillTextWidth = 0;   // 0: no pill
    double extraTextWidth = 0;  // 0: no hidden-timestamp count
    double nameTextWidth = 0;
    bool favorite = false;
    bool pending = false;
    double lineHeight = 0;
    double pillLineHeight = 0;
    double extraLineHeight = 0;
};

// Where each item of the name column goes, left to right: chevron, status
// icon, name, best-match pill, "+N", star, spinner. An item left out has an
// empty rectangle. The same layout paints the row and answers its clicks
// and tooltips, so what is hit is always what was drawn.
struct NameCellLayout {
    static constexpr double inset = 3;        // from either edge of the column
    static constexpr double nameOffset = 22;  // from the cursor after chevron
    static constexpr double gap = 6;          // between trailing items
    static constexpr double overhang = 0.5;   // how far an item may pass the limit
    static constexpr double pillPadding = 10;
    static constexpr double trailingIcon = 18;  // star or spinner, with its gap
    static constexpr double spinnerSize = 12;

    CellRect band;        // the drum-machine band behind everything
    CellRect chevron;     // where the chevron is drawn, 12 wide
    CellRect disclosure;  // the chevron's hit area
    CellRect icon;        // always set; the status icon is drawn centred in it
    CellRect name;
    CellRect pill;
    CellRect pillText;
    CellRect extra;  // the count's hit area
    CellRect extraText;
    CellRect star;
    CellRect spinner;

    static NameCellLayout make(const NameCellInput& input);
    // Where an item of `size` height is centred in a row of `height`.
    static double centred(double height, double size);
};

// The "uses" column's heat pill: its fill opacity, none for an unused sample.
namespace UsesHeat {
constexpr double base = 0.15;
constexpr double step = 0.05;
constexpr double cap = 0.6;
std::optional<double> opacity(int useCount);
}  // namespace UsesHeat

// Texts of the row's tooltips.
namespace RowTips {
inline constexpr const char* bestMatch = "Best match in this recording";
inline constexpr const char* notFound = "The file is not on disk. Put it back or connect its drive, then Rescan.";
// "Loaded in the drum machine (track 3)".
std::string drumTrack(int track);
// "at 1:05".
std::string pill(double seconds);
// "+3"; empty for no hidden timestamp.
std::string extra(int hiddenCount);
}  // namespace RowTips

// What the name column shows as its tooltip at a point, first rule first.
struct NameCellTipInput {
    const RowDisclosure* disclosure = nullptr;
    bool hasBestMatch = false;
    bool notFound = false;
    std::optional<int> drumTrack;
    std::string name;
};
std::string nameCellTip(const NameCellLayout& layout, const NameCellTipInput& input, double x, double y);

// Whether a press at a point toggles the row's hidden part instead of
// selecting or dragging: on the chevron or the count of a row that is
// enabled and has a disclosure.
bool togglesAt(const NameCellLayout& layout, bool hasDisclosure, bool disabled, double x, double y);

// The width of a dragged row's image for a name of that measured width.
namespace RowDragImage {
constexpr double height = 22;
constexpr double maxWidth = 260;
constexpr double padding = 10;
double width(double nameTextWidth);
}  // namespace RowDragImage

}  // namespace velk
