/*
 * Draws one library row into a painter it is given and answers tooltips and presses for it.
 * `paint` moves the painter to the row's corner and hands each column to `paintName` or
 * `paintText`; the name cell takes its rectangles from `nameLayout`, which measures the texts with
 * the fonts of the shared style. A row without a sample draws nothing, has no tooltip and takes no
 * press. The spinner's step is one counter for the whole process, so pending rows turn together.
 */
#include "VelkStudio/Views/Library/LibraryRowView.hpp"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <array>
#include <cmath>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Composition/Library/LibraryColumn.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

// The desktop's fixed colours for the drum band, the heat pill and the star.
const QColor orange(255, 149, 0);
const QColor yellow(255, 204, 0);

// Multiplies the alpha the colour already has instead of replacing it, so fades stack: secondary
// text at 0.6 faded again by 0.5 ends at 0.3.
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

QColor label(const QPalette& palette) { return palette.color(QPalette::Text); }
QColor secondary(const QPalette& palette) { return withAlpha(label(palette), 0.6); }
QColor tertiary(const QPalette& palette) { return withAlpha(label(palette), 0.35); }
QColor emphasis(const QPalette& palette) { return palette.color(QPalette::HighlightedText); }
QColor accent(const QPalette& palette) { return palette.color(QPalette::Highlight); }

// Rounds up, since layouts count in whole units: 11.2 + 3.1 + 0 gives 15, where rounding down
// would leave a line box shorter than its text.
int lineHeightOf(const QFont& font) {
    const QFontMetricsF metrics(font);
    return static_cast<int>(std::ceil(metrics.ascent() + metrics.descent() + metrics.leading()));
}

QFont scaled(const QFont& base, double ratio) {
    QFont font = base;
    // A font sized in pixels reports a point size of -1, so its pixel size is scaled instead. It
    // stays at 1 or more because Qt refuses a pixel size of zero.
    if (base.pointSizeF() > 0) {
        font.setPointSizeF(base.pointSizeF() * ratio);
    } else {
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(base.pixelSize() * ratio))));
    }
    return font;
}

QRectF toQt(const CellRect& rect, int dx = 0) { return {rect.x + dx, rect.y, rect.width, rect.height}; }

void drawCentred(QPainter& painter, const QPixmap& icon, const QRectF& box) {
    if (icon.isNull()) return;
    // The size in logical units, so an icon of 24 pixels at a ratio of 2 is centred as 12.
    // Rounding the offset down keeps the icon on the box's own grid: 11 in a box of 14 starts at
    // 1, not 1.5.
    const QSizeF size = icon.deviceIndependentSize();
    painter.drawPixmap(QPointF(box.x() + std::floor((box.width() - size.width()) / 2),
                               box.y() + std::floor((box.height() - size.height()) / 2)),
                       icon);
}

// Text in one line, cut at the tail (or the head) to its rectangle.
void drawLine(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& color,
              bool head = false) {
    if (rect.width() <= 0) return;
    painter.setFont(font);
    painter.setPen(color);
    // The text is measured with the same font it is drawn in, so the ellipsis falls inside the
    // rectangle. Cutting at the head keeps the end of the text readable.
    const QString shown =
        QFontMetricsF(font).elidedText(text, head ? Qt::ElideLeft : Qt::ElideRight, rect.width());
    painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

int spinnerTick = 0;

}  // namespace

// ---- Style ------------------------------------------------------------------

struct LibraryRowStyle::Impl {
    QFont regular, mono, pill, extra;
    // First index is the `RowIcon` value, second is 0 for plain and 1 for emphasised. A new
    // `RowIcon` needs a larger first dimension and an entry in the constructor's table.
    std::array<std::array<QPixmap, 2>, 5> icons;
};

// Needs a running `QApplication`, as it reads the font and palette from there. The smaller fonts
// are ratios of the desktop font: at 13 points the pill gets 10 and the "+N" text 11.
LibraryRowStyle::LibraryRowStyle() : impl_(new Impl) {
    // The desktop font's digits are of one width in the fonts we meet
    // (Cantarell, DejaVu Sans, Noto Sans), so the figures need no other face.
    impl_->regular = QApplication::font();
    impl_->mono = impl_->regular;
    impl_->pill = scaled(impl_->regular, 10.0 / 13.0);
    impl_->extra = scaled(impl_->regular, 11.0 / 13.0);
    lineHeight = lineHeightOf(impl_->regular);
    extraLineHeight = lineHeightOf(impl_->extra);
    pillLineHeight = lineHeightOf(impl_->pill);

    const QPalette palette = QApplication::palette();
    const QColor on = emphasis(palette);
    struct Made {
        RowIcon which;
        const char* symbol;
        int size;
        QColor tint;
    };
    const Made made[] = {
        {RowIcon::chevronRight, "chevron.right", 10, secondary(palette)},
        {RowIcon::chevronDown, "chevron.down", 10, secondary(palette)},
        {RowIcon::notFound, "waveform.slash", 12, secondary(palette)},
        {RowIcon::drum, "circle.grid.3x3.fill", 12, orange},
        {RowIcon::star, "star.fill", 10, yellow},
    };
    for (const auto& each : made) {
        // Placed by enum value, so the order of the table above does not matter, but an icon left
        // out of it would stay a null pixmap, which `drawCentred` skips.
        auto& pair = impl_->icons[static_cast<std::size_t>(each.which)];
        pair[0] = SymbolIcons::pixmap(each.symbol, each.tint, each.size);
        pair[1] = SymbolIcons::pixmap(each.symbol, on, each.size);
    }
}

// Defined here, where `Impl` is complete. The class owns the raw pointer, and its deleted copy
// operations keep it from being freed twice.
LibraryRowStyle::~LibraryRowStyle() { delete impl_; }

const LibraryRowStyle& LibraryRowStyle::shared() {
    static const LibraryRowStyle style;
    return style;
}

const QFont& LibraryRowStyle::regularFont() const { return impl_->regular; }
const QFont& LibraryRowStyle::monoFont() const { return impl_->mono; }
const QFont& LibraryRowStyle::pillFont() const { return impl_->pill; }
const QFont& LibraryRowStyle::extraFont() const { return impl_->extra; }

const QPixmap& LibraryRowStyle::icon(RowIcon which, bool emphasized) const {
    return impl_->icons[static_cast<std::size_t>(which)][emphasized ? 1 : 0];
}

// ---- Row --------------------------------------------------------------------

void LibraryRowView::clearSample() {
    if (!sample) return;
    // The row owns neither the record nor the match, so both pointers are dropped, not deleted.
    sample = nullptr;
    drumTrack.reset();
    match = nullptr;
    disclosure.reset();
    onToggle = nullptr;
    notFound = false;
    isDisabled = false;
    spinnerShowing_ = false;
}

void LibraryRowView::updateSpinner(bool pending) { spinnerShowing_ = pending; }

// Moves the counter and nothing else; the rows on screen show the new step once the caller
// repaints them.
void LibraryRowView::advanceSpinners() { ++spinnerTick; }

int LibraryRowView::spinnerStep() { return spinnerTick; }

// Collects the row's state and text widths and lets `NameCellLayout::make` place the parts. It
// works from the fields as they are at the call, so a press or tooltip needs the row filled just
// as it was for painting.
NameCellLayout LibraryRowView::nameLayout(const Column& column, int height) const {
    const auto& style = LibraryRowStyle::shared();
    NameCellInput input;
    input.minX = column.x;
    input.width = column.width;
    input.height = height;
    input.disclosure = disclosure.has_value();
    input.drumLoaded = drumTrack.has_value();
    if (match) {
        // A match can have no moment to show; the pill's text width then keeps its default, as it
        // does for a row without a match.
        if (const auto best = match->bestShown()) {
            input.pillTextWidth = QFontMetricsF(style.pillFont()).horizontalAdvance(qs(RowTips::pill(best->start)));
        }
    }
    // With nothing hidden there is no "+N" to measure, though the chevron still counts through
    // `input.disclosure`.
    if (disclosure && disclosure->hiddenCount > 0) {
        input.extraTextWidth =
            QFontMetricsF(style.extraFont()).horizontalAdvance(qs(RowTips::extra(disclosure->hiddenCount)));
    }
    if (sample) {
        input.nameTextWidth = QFontMetricsF(style.regularFont()).horizontalAdvance(qs(sample->name));
        input.favorite = sample->favorite;
        input.pending = sample->status == SampleStatus::pending;
    }
    input.lineHeight = style.lineHeight;
    input.pillLineHeight = style.pillLineHeight;
    input.extraLineHeight = style.extraLineHeight;
    NameCellLayout layout = NameCellLayout::make(input);
    // The spinner's room is kept for every pending sample, but only a
    // turning spinner is placed.
    if (sample && sample->status == SampleStatus::pending && !spinnerShowing_) layout.spinner = {};
    return layout;
}

void LibraryRowView::paint(QPainter& painter, const QRect& row, const std::vector<Column>& columns,
                           const QRect& dirty, bool emphasized, const QPalette& palette) {
    if (!sample) return;
    painter.save();
    painter.translate(row.topLeft());
    // Multiplied into the painter's present opacity, so a list that is itself drawn at 0.5 shows a
    // disabled row at 0.325. `restore` at the end undoes this along with the translation.
    if (isDisabled) painter.setOpacity(painter.opacity() * disabledOpacity);
    // The dirty rectangle comes in the painter's space while columns are in the row's: for a row
    // at y 48, a dirty area from y 50 becomes one from y 2.
    const QRect local = dirty.translated(-row.topLeft());
    for (const Column& column : columns) {
        if (!column.column) continue;
        if (!QRect(column.x, 0, column.width, row.height()).intersects(local)) continue;
        if (column.column->id() == "name") {
            paintName(painter, column, row.height(), emphasized, palette);
        } else {
            paintText(painter, column, row.height(), emphasized, palette);
        }
    }
    painter.restore();
}

void LibraryRowView::paintName(QPainter& painter, const Column& column, int height, bool emphasized,
                               const QPalette& palette) {
    const auto& style = LibraryRowStyle::shared();
    const NameCellLayout layout = nameLayout(column, height);
    painter.setRenderHint(QPainter::Antialiasing, true);
    // The band is filled first because the icon, name and pill are drawn over it.
    if (!layout.band.isEmpty()) {
        QPainterPath band;
        band.addRoundedRect(toQt(layout.band), 4, 4);
        painter.fillPath(band, withAlpha(orange, drumBandOpacity));
    }
    if (disclosure) {
        drawCentred(painter, style.icon(disclosure->expanded ? RowIcon::chevronDown : RowIcon::chevronRight, emphasized),
                    toQt(layout.chevron));
    }
    // Both symbols use the same icon box, so a missing file hides the drum symbol. The band above
    // does not depend on this and stays.
    if (notFound) {
        drawCentred(painter, style.icon(RowIcon::notFound, emphasized), toQt(layout.icon));
    } else if (drumTrack) {
        drawCentred(painter, style.icon(RowIcon::drum, emphasized), toQt(layout.icon));
    }
    // Emphasis is tested first: on a selected row a missing file's name takes the highlight text
    // colour, since the grey could be hard to read there.
    const QColor nameColor = emphasized ? emphasis(palette) : notFound ? secondary(palette) : label(palette);
    if (!layout.name.isEmpty()) drawLine(painter, toQt(layout.name), qs(sample->name), style.regularFont(), nameColor);
    if (!layout.pill.isEmpty() && match) {
        QPainterPath capsule;
        // A corner radius of half the height makes the ends full half circles.
        capsule.addRoundedRect(toQt(layout.pill), layout.pill.height / 2, layout.pill.height / 2);
        painter.fillPath(capsule, emphasized ? withAlpha(emphasis(palette), 0.22) : withAlpha(accent(palette), 0.18));
        if (const auto best = match->bestShown()) {
            drawLine(painter, toQt(layout.pillText), qs(RowTips::pill(best->start)), style.pillFont(),
                     emphasized ? emphasis(palette) : label(palette));
        }
    }
    if (!layout.extraText.isEmpty() && disclosure) {
        drawLine(painter, toQt(layout.extraText), qs(RowTips::extra(disclosure->hiddenCount)), style.extraFont(),
                 emphasized ? emphasis(palette) : accent(palette));
    }
    if (!layout.star.isEmpty()) drawCentred(painter, style.icon(RowIcon::star, emphasized), toQt(layout.star));
    if (!layout.spinner.isEmpty()) {
        // Eight spokes, the brightest one turning a step per tick.
        const QRectF box = toQt(layout.spinner);
        const QPointF centre = box.center();
        const QColor ink = emphasized ? emphasis(palette) : secondary(palette);
        painter.save();
        painter.translate(centre);
        for (int spoke = 0; spoke < 8; ++spoke) {
            // Adding 8 before the last remainder keeps the age from going negative. At tick 10 the
            // leading spoke is 2: spoke 2 has age 0 and full ink, spoke 3 age 1 and 0.9, and spoke
            // 1 gives (1 - 2 + 8) % 8 = 7 and 0.3.
            const int age = (spoke - spinnerTick % 8 + 8) % 8;
            QPen pen(withAlpha(ink, 1.0 - age * 0.1));
            pen.setWidthF(1.5);
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            // Spokes stand 45 degrees apart and run from 2.5 to 5.5 units off the centre, leaving
            // the middle open. Qt's y axis points down, so rising spoke numbers go clockwise.
            const double angle = spoke * M_PI / 4;
            painter.drawLine(QPointF(std::cos(angle) * 2.5, std::sin(angle) * 2.5),
                             QPointF(std::cos(angle) * 5.5, std::sin(angle) * 5.5));
        }
        painter.restore();
    }
}

// Draws any column but the name: the column supplies its own text, digit font and side to cut.
// `sample` is read without a check here, which `paint` has already made.
void LibraryRowView::paintText(QPainter& painter, const Column& column, int height, bool emphasized,
                               const QPalette& palette) {
    const auto& style = LibraryRowStyle::shared();
    const LibraryColumn& kind = *column.column;
    const std::string text = kind.text(*sample);
    if (text.empty()) return;
    const bool isUses = kind.id() == "uses";
    const QFont& font = kind.monospacedDigits ? style.monoFont() : style.regularFont();
    const QColor color = emphasized                         ? emphasis(palette)
                         : isUses && sample->useCount == 0 ? tertiary(palette)
                                                           : secondary(palette);
    // Leaves 8 units on the left and 6 on the right: a column 60 wide has 46 for text, and one of
    // 14 or less draws none.
    const double available = std::max(column.width - 14, 0);
    if (available <= 0) return;
    const QString shown = qs(text);
    if (isUses) {
        // No opacity means no capsule, and the count is then drawn on the plain row.
        if (const auto heat = UsesHeat::opacity(sample->useCount)) {
            const double textWidth = std::ceil(QFontMetricsF(font).horizontalAdvance(shown));
            // The capsule reaches 5 units past the text on both sides: text 20 wide from x + 8
            // gets one from x + 3 to x + 33. Capping at the available width keeps it in its
            // column; at 60 wide it ends at x + 59 at the latest.
            const QRectF pill(column.x + 3, NameCellLayout::centred(height, 16), std::min(available, textWidth) + 10, 16);
            painter.setRenderHint(QPainter::Antialiasing, true);
            QPainterPath path;
            path.addRoundedRect(pill, 8, 8);
            painter.fillPath(path, withAlpha(orange, *heat));
        }
    }
    drawLine(painter, QRectF(column.x + 8, NameCellLayout::centred(height, style.lineHeight), available, style.lineHeight),
             shown, font, color, kind.truncatesHead);
}

std::string LibraryRowView::toolTip(const QPoint& point, const Column& column, int height) const {
    if (!sample || !column.column) return {};
    // Other columns answer with their full text wherever the point lies, so a value cut by a
    // narrow column can still be read.
    if (column.column->id() != "name") return column.column->text(*sample);
    NameCellTipInput input;
    // Points into this row's own optional, which is enough because the input lives no longer than
    // this call.
    input.disclosure = disclosure ? &*disclosure : nullptr;
    input.hasBestMatch = match && match->bestShown().has_value();
    input.notFound = notFound;
    input.drumTrack = drumTrack;
    input.name = sample->name;
    return nameCellTip(nameLayout(column, height), input, point.x(), point.y());
}

bool LibraryRowView::press(const QPoint& point, const Column& nameColumn, int height) {
    if (!sample) return false;
    // Uses the layout the row was drawn with, so the height passed must be the painted row's
    // height.
    if (!togglesAt(nameLayout(nameColumn, height), disclosure.has_value(), isDisabled, point.x(), point.y())) return false;
    // A hit counts as taken even when no callback is set, so the list still does not select or
    // drag on it.
    if (onToggle) onToggle();
    return true;
}

QPixmap LibraryRowView::dragImage(const std::string& name, const QPalette& palette) {
    const auto& style = LibraryRowStyle::shared();
    const QString text = qs(name);
    const double width = RowDragImage::width(QFontMetricsF(style.regularFont()).horizontalAdvance(text));
    const qreal scale = qApp ? qApp->devicePixelRatio() : 1.0;
    // The pixmap is sized in device pixels: a logical width of 100 at a ratio of 2 makes 200.
    QPixmap image(QSize(static_cast<int>(std::lround(width * scale)),
                        static_cast<int>(std::lround(RowDragImage::height * scale))));
    // Set before the painter starts, so that the drawing below can use logical units.
    image.setDevicePixelRatio(scale);
    // A new pixmap's content is undefined; clearing it keeps the area outside the rounded corners
    // see-through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath back;
    back.addRoundedRect(QRectF(0, 0, width, RowDragImage::height), 5, 5);
    painter.fillPath(back, withAlpha(palette.color(QPalette::Base), 0.9));
    drawLine(painter,
             QRectF(RowDragImage::padding, NameCellLayout::centred(RowDragImage::height, style.lineHeight),
                    width - 2 * RowDragImage::padding, style.lineHeight),
             text, style.regularFont(), label(palette));
    return image;
}

}  // namespace velk
