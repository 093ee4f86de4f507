#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Composition/Library/NameCellLayout.hpp"

class QFont;
class QPainter;
class QPalette;
class QPixmap;
class QPoint;
class QRect;

namespace velk {

struct LibraryColumn;
struct SampleRecord;
struct SegmentMatch;

// The symbols a library row draws, each made once in its two tints (plain
// and on an emphasised selection) and shared by every row.
enum class RowIcon { chevronRight, chevronDown, notFound, drum, star };

// Fonts, line heights, colours and icons of library rows, made once on
// first use from the application's font and palette. Main thread.
struct LibraryRowStyle {
    static const LibraryRowStyle& shared();

    const QFont& regularFont() const;
    const QFont& monoFont() const;
    const QFont& pillFont() const;
    const QFont& extraFont() const;
    int lineHeight = 0;
    int extraLineHeight = 0;
    int pillLineHeight = 0;
    const QPixmap& icon(RowIcon which, bool emphasized) const;

    ~LibraryRowStyle();
    LibraryRowStyle(const LibraryRowStyle&) = delete;
    LibraryRowStyle& operator=(const LibraryRowStyle&) = delete;

private:
    LibraryRowStyle();
    struct Impl;
    Impl* impl_;
};

// One library row, painted straight into the table's painter: no widget per
// cell. The list fills its fields for the sample at a position, paints it,
// and asks it for tooltips, clicks on the chevron and "+N", and the drag
// image. The pointers it holds must outlive the call they are used in.
class LibraryRowView {
public:
    // A visible column of the table, in the row's coordinates.
    struct Column {
        const LibraryColumn* column = nullptr;  // none: drawn as nothing
        int x = 0;
        int width = 0;
    };
    static constexpr double disabledOpacity = 0.65;
    static constexpr double drumBandOpacity = 0.22;

    const SampleRecord* sample = nullptr;
    std::optional<int> drumTrack;
    const SegmentMatch* match = nullptr;
    std::optional<RowDisclosure> disclosure;
    bool notFound = false;
    bool isDisabled = false;
    std::function<void()> onToggle;

    // Empties the row; does nothing when it shows no sample.
    void clearSample();
    // Whether the row's spinner turns: shown for a pending sample only.
    void updateSpinner(bool pending);
    bool spinnerShowing() const { return spinnerShowing_; }
    // The step every spinner shows; one timer of the list advances it.
    static void advanceSpinners();
    static int spinnerStep();

    // Paints the columns meeting `dirty`, over the background the list has
    // drawn already. `row` is the row's rectangle in the painter's space.
    void paint(QPainter& painter, const QRect& row, const std::vector<Column>& columns, const QRect& dirty,
               bool emphasized, const QPalette& palette);
    // The name column's layout for this row at a height; the view's clicks,
    // tooltips and spinner use it, so they agree with what was drawn.
    NameCellLayout nameLayout(const Column& column, int height) const;
    // The tooltip at a point in the row's coordinates; empty for none.
    std::string toolTip(const QPoint& point, const Column& column, int height) const;
    // A press at a point: calls `onToggle` and answers true when it lands on
    // the chevron or the "+N" of an enabled row; the list then neither
    // selects nor drags.
    bool press(const QPoint& point, const Column& nameColumn, int height);

    // The image under the pointer while a sample is dragged.
    static QPixmap dragImage(const std::string& name, const QPalette& palette);

private:
    void paintName(QPainter& painter, const Column& column, int height, bool emphasized, const QPalette& palette);
    void paintText(QPainter& painter, const Column& column, int height, bool emphasized, const QPalette& palette);
    bool spinnerShowing_ = false;
};

}  // namespace velk
