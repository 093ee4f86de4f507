/*
 * Shows the library's samples as a one-level tree view that paints its own rows and keeps its own
 * selection. Rows come either from a plain source of callbacks or, after attach, from a
 * LibraryListCoordinator, which then decides count, order, child lines and selectable rows. Mouse
 * and keyboard input changes the selection in RowsView and is reported to the coordinator, which
 * draws back through the ListTable interface implemented by ViewTable. Model signals are mostly
 * gathered into one update per main-queue turn. The selection vector is indexed by row, so it has
 * to be resized or cleared together with the row count.
 */
#include "VelkStudio/Views/LibraryTable.hpp"
#include "VelkStudio/Views/QtText.hpp"

#include <QAbstractTableModel>
#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>
#include <set>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/DebugAssert.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/Library/LibraryColumn.hpp"
#include "VelkStudio/Composition/Library/LibraryListValues.hpp"
#include "VelkStudio/Composition/Library/LibraryRowWords.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/Coordination/Search/SearchCoordinator.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/LibraryListCoordinator.hpp"
#include "VelkStudio/Views/LibraryAccessibility.hpp"
#include "VelkStudio/Views/LibraryRowView.hpp"
#include "VelkStudio/Views/SampleDrag.hpp"
#include "VelkStudio/Views/SampleMenuView.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Views/WindowKeys.hpp"
#include "VelkStudio/Coordination/PoolOutline/PoolOutlineCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {

namespace {

// The list's order gives the header's logical section numbers: entry i is section i, wherever the
// user has dragged that column.
const std::vector<LibraryColumn>& columns() {
    return LibraryColumn::all();
}

// Cells start their text 8 px in; titles line up with them.
constexpr int cellPadding = 8;
// A spinner turns a step every so often while a visible row is pending.
constexpr int spinnerIntervalMs = 80;
// Name has to stay the first entry of the column list: child text, spinner placement and the width
// fitting all use section 0 for it.
constexpr int nameSection = 0;
// Child lines sit under their sample's name; a folder moves in by its depth.
constexpr int childInset = 25;
// Pixels a folder line moves in per level: depth 2 starts 2 * 16 + 3 = 35 px right of the Name
// column's left edge.
constexpr int folderStep = 16;
constexpr int folderInset = 3;

// The header section of a column id (its place in the column list); -1,
// which names no section, for an id the column list does not have.
int sectionOf(std::string_view id) {
    const auto& byID = LibraryColumn::byID();
    const auto found = byID.find(id);
    VELK_VERIFY_OR_DEBUG_ASSERT(found != byID.end()) { return -1; }
    // The map's values point into the same vector that columns() returns, so the pointer
    // difference is the index: the third column gives 2. A map pointing at copies would make this
    // subtraction meaningless.
    return static_cast<int>(found->second - columns().data());
}

// Tool tips show their text as typed, never as markup.
QString asTyped(const std::string& text) {
    // Escaping keeps a "<" in a file name from starting a tag, and the pre style keeps runs of
    // spaces that rich text would otherwise fold into one.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(qs(text).toHtmlEscaped());
}

// Qt carries one picture under the pointer: the first three names' drag
// images, one under the other.
QPixmap stackedDragImage(const std::vector<std::string>& names, const QPalette& palette) {
    constexpr std::size_t shown = 3;
    constexpr int gap = 2;
    std::vector<QPixmap> images;
    for (std::size_t i = 0; i < names.size() && i < shown; ++i)
        images.push_back(LibraryRowView::dragImage(names[i], palette));
    // With no name the result is a null pixmap, and a single image is returned as it is, so the
    // painting below runs for two or three images.
    if (images.size() <= 1) return images.empty() ? QPixmap() : images.front();
    QSizeF size;
    for (const QPixmap& image : images) {
        const QSizeF one = image.deviceIndependentSize();
        size.setWidth(std::max(size.width(), one.width()));
        size.setHeight(size.height() + one.height() + (size.height() > 0 ? gap : 0));
    }
    // The pixmap is allocated in device pixels and then marked with the ratio, so the painter
    // below works in logical units. At a ratio of 2, a stack 100 wide is stored 200 pixels wide.
    // The first image's ratio is used for the whole stack.
    const qreal scale = images.front().devicePixelRatio();
    QPixmap stacked((size * scale).toSize());
    stacked.setDevicePixelRatio(scale);
    // A new pixmap's contents are undefined; without the clear fill, the gaps and the space beside
    // narrower images would show garbage.
    stacked.fill(Qt::transparent);
    QPainter painter(&stacked);
    qreal y = 0;
    for (const QPixmap& image : images) {
        painter.drawPixmap(QPointF(0, y), image);
        y += image.deviceIndependentSize().height() + gap;
    }
    return stacked;
}

// The Qt model over whichever supplier of rows is in use. While `list` is set it answers for
// everything and `source` is ignored; otherwise the source's callbacks do. The rows themselves are
// not held here, so counts and records are read anew on each call.
class RowsModel final : public QAbstractTableModel {
public:
    LibraryTableSource source;
    // Not owned. LibraryTable sets it in attach and clears it before deleting the view, so that
    // nothing asked during the view's teardown reaches the list.
    LibraryListCoordinator* list = nullptr;

    std::int64_t count() const {
        if (list) return list->rowCount();
        // A table that has been given no source yet counts as empty.
        return source.count ? source.count() : 0;
    }
    // The record a row stands for; none for folders, parts outside the
    // library and rows past the end.
    const SampleRecord* record(std::int64_t row) const {
        if (list) return list->sample(row);
        // The source's record callback returns a reference and so cannot say "none"; the range is
        // checked here before it is called.
        if (row < 0 || row >= count()) return nullptr;
        return &source.record(row);
    }
    // A child line is a folder, a joined part or a matching moment. They exist only with a list,
    // so a plain source answers false for each row.
    bool isChild(std::int64_t row) const {
        if (!list) return false;
        const ListLines& lines = list->lines();
        return lines.folder(row) || lines.joinedPart(row) || lines.timestamp(row);
    }
    // The text a child line shows.
    std::string childText(std::int64_t row) const {
        // Needs `list` to be set, and callers make sure of it through isChild or a line kind found
        // in the list. A row that is no child line gives an empty string.
        const ListLines& lines = list->lines();
        if (const auto part = lines.joinedPart(row)) return LibraryRowWords::joinedPart(*part, record(row)).name;
        if (const auto moment = lines.timestamp(row)) return LibraryRowWords::timestamp(*moment).text;
        if (const auto* folder = lines.folder(row)) return folder->folder.name;
        return {};
    }

    int rowCount(const QModelIndex& parent) const override {
        // Only the invisible root has children; a valid parent answers 0, which keeps the tree one
        // level deep. Folders look nested only because of how they are painted and where the list
        // puts their rows.
        return parent.isValid() ? 0 : static_cast<int>(count());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns().size());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        // A row the list refuses to select stays enabled, so it is still an ordinary row to Qt and
        // can take clicks such as a folder's toggle.
        if (list && !list->shouldSelectRow(index.row())) return Qt::ItemIsEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        // The view is set to uniform row heights, so this one height applies to the whole table.
        // The width is left at 0 because the header sets the column widths.
        if (role == Qt::SizeHintRole) return QSize(0, LibraryTable::rowHeight);
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
        const std::int64_t row = index.row();
        // A child line spans the row, so its text is reported once, in the Name column, and its
        // other cells stay empty.
        if (isChild(row)) return index.column() == nameSection ? qs(childText(row)) : QVariant();
        const SampleRecord* shown = record(row);
        if (!shown) return {};
        return qs(columns()[static_cast<std::size_t>(index.column())].text(*shown));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns().size())) return {};
        if (role == Qt::DisplayRole) return qs(columns()[static_cast<std::size_t>(section)].title);
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    void reset() {
        // An empty reset is enough: there is no cached data to swap, and the view asks again for
        // the count and the rows it needs.
        beginResetModel();
        endResetModel();
    }
    // A plain list grew or shrank at its end.
    void resize(std::int64_t from, std::int64_t to) {
        // Qt takes inclusive row ranges, hence the - 1: going from 5 rows to 8 inserts rows 5 to
        // 7, and going from 8 to 5 removes rows 5 to 7. Equal counts send no signal.
        if (to > from) {
            beginInsertRows({}, static_cast<int>(from), static_cast<int>(to - 1));
            endInsertRows();
        } else if (to < from) {
            beginRemoveRows({}, static_cast<int>(to), static_cast<int>(from - 1));
            endRemoveRows();
        }
    }
};

// The list widget: it paints rows, turns spinners and handles selection, drags, menus and keys.
// Qt's own selection is switched off, and `selected` is the one record of which rows are chosen.
// The current index is still Qt's and serves as the starting point for the arrow keys.
class RowsView final : public QTreeView {
public:
    RowsModel* rows = nullptr;
    // Holds only 0 or 1, since toggling flips the lowest bit and selectedCount counts the ones. It
    // may be shorter than the row count for a while; isSelected treats the rows beyond its end as
    // not selected.
    std::vector<char> selected;  // by row
    // The fixed end of a Shift-click range, -1 while there is none. Shift-clicks leave it alone,
    // so with anchor 4 a Shift-click on 8 selects 4 to 8, and a further one on 2 selects 2 to 4.
    std::int64_t anchor = -1;
    // The state of a run of Shift+arrow presses. A mouse press, a plain arrow step or a full
    // reload ends the run by resetting it.
    KeyboardRange range;
    bool stripes = true;
    QTimer spinnerTimer;
    QRect dirty;                          // of the paint under way
    // Mutable because drawRow is const yet has to tell paintEvent that it met a turning spinner.
    mutable bool pendingVisible = false;  // a painted row's spinner turns
    // Set on a left press that reached the selection step and cleared once a drag starts or the
    // button is released; -1 means that moves and releases are of no interest here.
    std::int64_t pressRow = -1;           // a press that may become a drag
    QPoint pressPoint;
    SampleListClicks::Press press;        // the left press that may be a re-click
    // The row that becomes the only selected one on release, unless a drag starts first; -1 when
    // nothing is put off.
    std::int64_t deferredSingle = -1;     // a plain press inside a larger selection
    std::function<void(const std::string&, const std::vector<std::string>&, const std::optional<std::string>&)>
        onFolderToggle;

    RowsView() {
        spinnerTimer.setInterval(spinnerIntervalMs);
        QObject::connect(&spinnerTimer, &QTimer::timeout, this, [this] { turnSpinners(); });
    }

    LibraryListCoordinator* list() const { return rows->list; }
    // Without a list there are no folder lines or similar, so each row can be selected.
    bool selectable(std::int64_t row) const { return !list() || list()->shouldSelectRow(row); }
    bool isSelected(std::int64_t row) const {
        return row >= 0 && row < static_cast<std::int64_t>(selected.size()) && selected[static_cast<std::size_t>(row)];
    }
    std::vector<std::int64_t> selectedRows() const {
        std::vector<std::int64_t> out;
        for (std::size_t row = 0; row < selected.size(); ++row)
            if (selected[row]) out.push_back(static_cast<std::int64_t>(row));
        return out;
    }
    // Exactly the selectable rows from low to high.
    void selectOnly(std::int64_t low, std::int64_t high) {
        // Sized anew from the current count, which also drops whatever was selected before. The
        // loop clamps both ends, so a range reaching past the rows is harmless, and unselectable
        // rows inside the range are passed over.
        selected.assign(static_cast<std::size_t>(rows->count()), 0);
        for (std::int64_t row = std::max<std::int64_t>(low, 0); row <= high && row < rows->count(); ++row)
            if (selectable(row)) selected[static_cast<std::size_t>(row)] = 1;
        viewport()->update();
    }

    // The visible sections, in the coordinates of a row starting at `left`.
    std::vector<LibraryRowView::Column> rowColumns(int left) const {
        // Walks the header in visual order, so dragged columns are painted where the user put
        // them. Positions come from the viewport and therefore already include horizontal
        // scrolling; subtracting `left` makes them relative to the row.
        std::vector<LibraryRowView::Column> shown;
        const QHeaderView* top = header();
        for (int visual = 0; visual < top->count(); ++visual) {
            const int logical = top->logicalIndex(visual);
            if (top->isSectionHidden(logical)) continue;
            shown.push_back({&columns()[static_cast<std::size_t>(logical)], top->sectionViewportPosition(logical) - left,
                             top->sectionSize(logical)});
        }
        return shown;
    }
    // Returns nothing when the Name section is hidden, so callers have to check before laying out
    // the name cell.
    std::optional<LibraryRowView::Column> nameColumn(int left) const {
        for (const auto& column : rowColumns(left)) {
            if (column.column->id() == "name") return column;
        }
        return std::nullopt;
    }

    // Fills a row view for a sample row; false for a row without a sample.
    bool configure(LibraryRowView& row, std::int64_t position) const {
        // Painting, presses, tool tips and the spinner timer each build a short-lived row view
        // through here, which keeps what is drawn and what reacts to the pointer in step.
        const SampleRecord* record = rows->record(position);
        if (!record || rows->isChild(position)) return false;
        row.sample = record;
        if (LibraryListCoordinator* lines = list()) {
            row.drumTrack = lines->drumTrack(record->id);
            row.match = lines->matchOf(record->id);
            if (const auto words = LibraryRowWords::Disclosure::of(lines->lines().timestampDisclosure(*record),
                                                                   lines->lines().joinedExpanded(*record))) {
                row.disclosure = RowDisclosure{words->isExpanded, words->toolTip, words->hidden, words->extraLabel};
            }
            row.notFound = lines->isNotFound(*record);
            row.isDisabled = row.notFound;
            // The record is copied into the callback, so toggling does not rely on the record
            // pointer above still being valid when it runs.
            row.onToggle = [lines, toggled = *record] { lines->toggle(toggled); };
            row.updateSpinner(record->status == SampleStatus::pending);
        } else if (rows->source.configure) {
            // A source with its own configure callback fills in the row itself, spinner included;
            // the fallback below, which sets only the spinner, is not run for it.
            rows->source.configure(position, row);
        } else {
            row.updateSpinner(record->status == SampleStatus::pending);
        }
        return true;
    }

    void paintEvent(QPaintEvent* event) override {
        // Kept for drawRow, which is not handed the event but passes this area on to each row's
        // painting.
        dirty = event->rect();
        pendingVisible = false;
        QTreeView::paintEvent(event);
        // The timer is started by painting and not by a status change, so pending rows that are
        // out of sight cost nothing until they are scrolled into view.
        if (pendingVisible && !spinnerTimer.isActive()) spinnerTimer.start();
    }

    // Replaces the tree's own row drawing altogether, so no item delegate paints cells. The
    // background comes first, then either a child line or a sample row.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const std::int64_t position = index.row();
        const QRect line = option.rect;
        const bool isOn = isSelected(position);
        const QPalette& colors = palette();
        if (isOn) {
            // The highlight takes precedence over the stripe. Stripes fall on the odd row numbers
            // 1, 3, 5, counted from the top of the list, so they stay with their rows while
            // scrolling.
            painter->fillRect(line, colors.color(QPalette::Highlight));
        } else if (stripes && position % 2 == 1) {
            painter->fillRect(line, colors.color(QPalette::AlternateBase));
        }
        if (rows->isChild(position)) {
            // The emphasized text colours need both selection and keyboard focus; a selected row
            // in an unfocused list keeps its normal text colours.
            drawChild(painter, line, position, isOn && hasFocus());
            return;
        }
        LibraryRowView row;
        if (!configure(row, position)) return;
        if (row.spinnerShowing()) pendingVisible = true;
        row.paint(*painter, line, rowColumns(line.left()), dirty.isNull() ? line : dirty, isOn && hasFocus(), colors);
    }

    // Child lines span the row from under their sample's name.
    void drawChild(QPainter* painter, const QRect& line, std::int64_t row, bool emphasized) const {
        const ListLines& lines = list()->lines();
        const LibraryRowStyle& style = LibraryRowStyle::shared();
        const QPalette& colors = palette();
        const QColor text = colors.color(emphasized ? QPalette::HighlightedText : QPalette::Text);
        const QColor secondary = colors.color(emphasized ? QPalette::HighlightedText : QPalette::PlaceholderText);
        // Child lines start from wherever the Name column is now, so they follow it when it is
        // moved or scrolled sideways.
        const int origin = header()->sectionViewportPosition(nameSection);
        const int end = line.right() - cellPadding;
        const auto symbol = [&](std::string_view name, int x, int size) {
            const QPixmap icon = SymbolIcons::pixmap(name, secondary, size);
            if (!icon.isNull()) painter->drawPixmap(x, line.top() + (line.height() - size) / 2, icon);
        };
        painter->save();
        painter->setFont(style.regularFont());
        if (const auto* folder = lines.folder(row)) {
            const auto words = LibraryRowWords::folder(folder->folder, folder->expanded);
            int x = origin + folder->depth * folderStep + folderInset;
            symbol(folder->expanded ? "chevron.down" : "chevron.right", x, 10);
            x += 16;
            symbol("folder", x, 12);
            x += 18;
            QFont bold = style.regularFont();
            bold.setWeight(QFont::DemiBold);
            painter->setFont(bold);
            painter->setPen(text);
            // The name gives way before the count does.
            const QFontMetrics boldMetrics(bold);
            // Keeps 40 px free for the count. With 200 px left and a name 300 px wide, the name
            // gets 160 and is elided, and the count gets 200 - 160 - 6 = 34. The extra 2 px keep a
            // name that fits from being elided.
            const int nameWidth =
                std::min(boldMetrics.horizontalAdvance(qs(words.name)) + 2, std::max(0, end - x - 40));
            painter->drawText(QRect(x, line.top(), nameWidth, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              boldMetrics.elidedText(qs(words.name), Qt::ElideRight, nameWidth));
            painter->setFont(style.monoFont());
            painter->setPen(secondary);
            painter->drawText(QRect(x + nameWidth + 6, line.top(), std::max(0, end - x - nameWidth - 6), line.height()),
                              Qt::AlignLeft | Qt::AlignVCenter, qs(words.count));
            painter->restore();
            return;
        }
        const SampleRecord* source = rows->record(row);
        // The opacity reaches the icon and the texts drawn after it, and the restore at the end
        // takes it off again. Folder lines have returned before this point.
        if (source && list()->isNotFound(*source)) painter->setOpacity(LibraryRowView::disabledOpacity);
        int x = origin + childInset;
        const QFontMetrics metrics(style.regularFont());
        if (const auto part = lines.joinedPart(row)) {
            const auto words = LibraryRowWords::joinedPart(*part, source);
            symbol("waveform", x, 12);
            x += 18;
            int nameEnd = end;
            if (!words.inLibrary) {
                painter->setFont(style.extraFont());
                const QString note = qs(LibraryRowWords::notInLibrary);
                const int width = QFontMetrics(style.extraFont()).horizontalAdvance(note);
                // The note follows the name by 6 px if there is room, else it sits against the
                // right end and the name is shortened. With x 43, a name of 100 and a note of 80,
                // an end of 300 puts the note at 149 and the name fits whole; an end of 200 puts
                // it at 120 and leaves the name 71.
                const int at = std::max(x, std::min(x + metrics.horizontalAdvance(qs(words.name)) + 6, end - width));
                painter->setPen(secondary);
                painter->drawText(QRect(at, line.top(), width, line.height()), Qt::AlignLeft | Qt::AlignVCenter, note);
                painter->setFont(style.regularFont());
                nameEnd = at - 6;
            }
            // A part without a record of its own in the library is written in the secondary
            // colour.
            painter->setPen(source ? text : secondary);
            const int width = std::max(0, nameEnd - x);
            painter->drawText(QRect(x, line.top(), width, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(qs(words.name), Qt::ElideRight, width));
        } else if (const auto moment = lines.timestamp(row)) {
            symbol(SoundCategories::symbol(moment->sound), x, 11);
            x += 18;
            painter->setFont(style.monoFont());
            painter->setPen(text);
            painter->drawText(QRect(x, line.top(), std::max(0, end - x), line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              qs(LibraryRowWords::timestamp(*moment).text));
        }
        painter->restore();
    }

    // One tick for every spinner: only the spinners of visible pending rows
    // are drawn again; with none left the timer stops.
    void turnSpinners() {
        LibraryRowView::advanceSpinners();
        bool any = false;
        const int height = LibraryTable::rowHeight;
        // Rows have one height, so stepping by it probes row after row from the top edge without
        // going through the whole list. An invalid index means the rows have ended.
        for (int y = 0; y < viewport()->height(); y += height) {
            const QModelIndex index = indexAt(QPoint(0, y));
            if (!index.isValid()) break;
            LibraryRowView row;
            if (!configure(row, index.row()) || !row.spinnerShowing()) continue;
            // Set before the Name column is looked up, so the timer keeps running for a pending
            // row even if there is no Name cell to redraw.
            any = true;
            const QRect line = visualRect(index);
            // With a left edge of 0 the column's position is in viewport coordinates, so the
            // spinner's x can be used as it is, while its y still needs the line's top. The extra
            // pixel in width and height makes up for the fractions cut off by the casts.
            const auto name = nameColumn(0);
            if (!name) continue;
            const CellRect spin = row.nameLayout(*name, line.height()).spinner;
            viewport()->update(QRect(static_cast<int>(spin.x), line.top() + static_cast<int>(spin.y),
                                     static_cast<int>(spin.width) + 1, static_cast<int>(spin.height) + 1));
        }
        // paintEvent starts the timer again as soon as a pending row is painted.
        if (!any) spinnerTimer.stop();
    }

    std::string tipAt(const QPoint& point) const {
        const QModelIndex index = indexAt(point);
        if (!index.isValid()) return {};
        const std::int64_t position = index.row();
        // Child lines answer for their whole width, whatever column the pointer is over: a folder
        // gives its id, a part its file's location, a moment its spoken words. Sample rows depend
        // on the column, below.
        if (list()) {
            const ListLines& lines = list()->lines();
            if (const auto* folder = lines.folder(position)) return folder->folder.id();
            if (const auto part = lines.joinedPart(position)) {
                const SampleRecord* source = rows->record(position);
                return (source ? source->url() : part->sourceURL).string();
            }
            if (const auto moment = lines.timestamp(position)) return LibraryRowWords::timestamp(*moment).spoken;
        }
        const QRect line = visualRect(index);
        const int logical = header()->logicalIndexAt(point.x());
        if (logical < 0) return {};
        LibraryRowView row;
        if (!configure(row, position)) return {};
        // Built the same way as in rowColumns, with x relative to the row, because the point
        // passed on is also measured from the row's corner.
        const LibraryRowView::Column column{&columns()[static_cast<std::size_t>(logical)],
                                            header()->sectionViewportPosition(logical) - line.left(),
                                            header()->sectionSize(logical)};
        return row.toolTip(point - line.topLeft(), column, line.height());
    }

    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(event);
            const std::string tip = tipAt(help->pos());
            if (tip.empty()) {
                // A tip left over from a neighbouring cell has to go when the pointer rests where
                // there is none.
                QToolTip::hideText();
                event->ignore();
            } else {
                QToolTip::showText(help->globalPos(), asTyped(tip), viewport());
            }
            return true;
        }
        return QTreeView::viewportEvent(event);
    }

    // The rows a press on `row` acts on: the whole selection when the row
    // is in it, else the row alone.
    std::vector<std::int64_t> rowsFor(std::int64_t row) const {
        // Menus and drags share this rule, so a right click on an unselected row acts on that row
        // alone while the highlight stays where it was.
        if (isSelected(row)) return selectedRows();
        return {row};
    }

    // The selection changed by the user's hand; `at` is the row of the key
    // or press that did it.
    void userChanged(std::int64_t at) {
        // Only user actions come through here. Selections set by the coordinator or by setSelected
        // skip it, so they are not reported back as if the user had made them.
        viewport()->update();
        if (list()) list()->selectionDidChange(at);
    }

    void mousePressEvent(QMouseEvent* event) override {
        // What is left of an earlier press is cleared before the early returns below, so a press
        // that ends in one of them can neither start a drag nor count as a re-click.
        pressRow = -1;
        press = {};
        range.reset();
        const QModelIndex index = indexAt(event->position().toPoint());
        // A right press opens the rows' menu and leaves the selection as it is.
        if (event->button() == Qt::RightButton) {
            event->accept();
            return;
        }
        if (!index.isValid() || event->button() != Qt::LeftButton) {
            QTreeView::mousePressEvent(event);
            return;
        }
        const std::int64_t position = index.row();
        if (list()) {
            // A press on a folder line opens or closes it and never selects it. The event is
            // accepted even when there is no pool or callback to carry it out.
            if (const auto* folder = list()->lines().folder(position)) {
                const auto& pool = list()->lines().pool;
                if (pool && onFolderToggle) onFolderToggle(pool->drive, folder->folder.path, pool->set);
                event->accept();
                return;
            }
        }
        const QRect line = visualRect(index);
        // The row view gets the press before the selection does. If it uses the press, for
        // instance on its disclosure control, the selection stays as it was.
        if (const auto name = nameColumn(line.left())) {
            LibraryRowView row;
            if (configure(row, position) && row.press(event->position().toPoint() - line.topLeft(), *name, line.height())) {
                event->accept();
                return;
            }
        }
        if (!selectable(position)) return;
        // Brings the vector to the present row count, with added rows unselected, so that the
        // toggle further down cannot index past its end.
        selected.resize(static_cast<std::size_t>(rows->count()), 0);
        // Taken before anything changes: it tells whether this row was already the only one
        // selected, which a re-click depends on, and whether the press changed the selection at
        // all.
        const auto before = selectedRows();
        const auto modifiers = event->modifiers();
        press.wasOnlySelected = before.size() == 1 && before.front() == position;
        press.modified =
            (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0;
        press.x = event->position().x();
        press.y = event->position().y();
        pressRow = position;
        pressPoint = event->position().toPoint();
        // A press on a row of the selection may start dragging all of it:
        // a plain press makes the row the only one when released instead.
        deferredSingle = -1;
        // Shift without an anchor falls through to the cases below. Control moves the anchor even
        // when it takes the row out of the selection.
        if (modifiers & Qt::ShiftModifier && anchor >= 0) {
            selectOnly(std::min(anchor, position), std::max(anchor, position));
        } else if (modifiers & Qt::ControlModifier) {
            selected[static_cast<std::size_t>(position)] ^= 1;
            anchor = position;
        } else if (isSelected(position) && before.size() > 1) {
            deferredSingle = position;
            anchor = position;
        } else {
            selectOnly(position, position);
            anchor = position;
        }
        // The next arrow key starts from the current index, so it has to follow the mouse. In the
        // no-selection mode this does not select anything in Qt's own model.
        setCurrentIndex(index);
        viewport()->update();
        // A press that leaves the selection as it was is not reported. A plain press on the only
        // selected row is therefore silent here and may count as a re-click on release.
        if (selectedRows() != before) userChanged(position);
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (pressRow < 0 || !(event->buttons() & Qt::LeftButton)) {
            QTreeView::mouseMoveEvent(event);
            return;
        }
        // The distance is the sum of both axes: 3 px across and 4 px down count as 7. Below the
        // platform's threshold the press may still end as a click.
        if ((event->position().toPoint() - pressPoint).manhattanLength() < QApplication::startDragDistance()) return;
        const std::int64_t position = pressRow;
        // The press is spent once the drag begins; otherwise the release could still narrow the
        // selection to one row or be taken for a re-click.
        pressRow = -1;
        deferredSingle = -1;
        press = {};
        if (LibraryListCoordinator* lines = list()) {
            const auto drag = lines->startDrag(rowsFor(position));
            if (drag.files.empty()) return;
            SampleDrag::run(this, drag.files, stackedDragImage(drag.names, palette()));
            return;
        }
        // Matching moments and rows without a record carry nothing.
        const SampleRecord* record = rows->record(position);
        if (!record) return;
        // Dragged from a copy, so the drag does not depend on the source's record staying in place
        // while it runs.
        const SampleRecord dragged = *record;
        SampleDrag::run(this, dragged, rows->source.grabbed, LibraryRowView::dragImage(dragged.name, palette()));
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        // pressRow is cleared on any release, but only a left release goes on to act on it.
        const std::int64_t row = pressRow;
        pressRow = -1;
        if (row >= 0 && event->button() == Qt::LeftButton) {
            // The plain press inside a larger selection did not turn into a drag, so it now
            // selects the one row. This case comes first and is never treated as a re-click as
            // well.
            if (deferredSingle == row) {
                deferredSingle = -1;
                selectOnly(row, row);
                userChanged(row);
            } else if (list() && SampleListClicks::isReclick(press, event->position().x(), event->position().y())) {
                list()->reclick(row);
            }
        }
        press = {};
        QTreeView::mouseReleaseEvent(event);
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        if (QMenu* menu = openMenuAt(event->pos())) {
            event->accept();
            (void)menu;
        }
    }

    // The menu of the rows under a viewport point, popped up there; none
    // when the point is below the last row or the rows have no menu.
    QMenu* openMenuAt(QPoint point) {
        const auto entries = menuAt(point);
        if (!entries) return nullptr;
        QMenu* menu = SampleMenuView::make(*entries, this);
        menu->popup(viewport()->mapToGlobal(point));
        return menu;
    }
    std::optional<std::vector<SampleMenuEntry>> menuAt(QPoint point) {
        const QModelIndex index = indexAt(point);
        // Only a table with a list has row menus; a plain source has none.
        if (!index.isValid() || !list()) return std::nullopt;
        return list()->menuForRows(rowsFor(index.row()));
    }

    void keyPressEvent(QKeyEvent* event) override {
        // Only these four modifiers are looked at, so the keypad flag that some platforms add to
        // arrow keys does not stop them from counting as plain arrows.
        const auto held =
            event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        // The list sees each key first. Whatever it takes, arrows included, never gets to the
        // selection code below.
        if (list() && list()->handleKey(KeyReading::keyPress(*event))) {
            event->accept();
            return;
        }
        const bool up = event->key() == Qt::Key_Up;
        const bool down = event->key() == Qt::Key_Down;
        if ((up || down) && held == Qt::ShiftModifier) {
            // `range` works out the new run and the row its moving end stands on. The current
            // index is not moved here, only the scroll position, and the key is used up even when
            // there is nothing to extend.
            const auto run = range.extend(down ? 1 : -1, selectedRows(), currentIndex().row(), rows->count(),
                                          [this](std::int64_t row) { return selectable(row); });
            if (run) {
                const auto before = selectedRows();
                selectOnly(run->first, run->second);
                scrollTo(model()->index(static_cast<int>(range.cursorRow), 0));
                if (selectedRows() != before) userChanged(range.cursorRow);
            }
            return;
        }
        if ((up || down) && held == Qt::NoModifier) {
            // With no current row the search starts at -1, so Down lands on the first selectable
            // row and Up finds nothing.
            std::int64_t row = currentIndex().isValid() ? currentIndex().row() : -1;
            // Steps over unselectable rows: if 4 and 5 are folder lines, Down from 3 goes to 6.
            // When no selectable row remains in that direction, the selection and the current row
            // stay put.
            do {
                row += down ? 1 : -1;
            } while (row >= 0 && row < rows->count() && !selectable(row));
            if (row >= 0 && row < rows->count()) {
                range.reset();
                const auto before = selectedRows();
                selectOnly(row, row);
                anchor = row;
                setCurrentIndex(model()->index(static_cast<int>(row), 0));
                scrollTo(currentIndex());
                if (selectedRows() != before) userChanged(row);
            }
            return;
        }
        // Typed text never searches the rows: letters and digits are the
        // list's commands, and one it does not use must not move the row.
        const QString text = event->text();
        // Shift alone still counts as typing a character, while combinations with Control, Alt or
        // Meta go on to the tree view. Ignoring the event lets a parent widget have it.
        if (!text.isEmpty() && text.at(0).isPrint() && !(held & ~Qt::ShiftModifier)) {
            event->ignore();
            return;
        }
        QTreeView::keyPressEvent(event);
    }

    void resizeEvent(QResizeEvent* event) override {
        QTreeView::resizeEvent(event);
        fitName();
    }

    // Name takes what the other shown columns leave, never below its minimum.
    void fitName() {
        QHeaderView* top = header();
        int others = 0;
        // Hidden columns are left out, so hiding one gives its width to Name. With 800 px and
        // others at 500, Name gets 300; with a minimum of 200 and only 600 px, it gets 200 and the
        // columns run past the edge.
        for (int section = 0; section < top->count(); ++section)
            if (section != nameSection && !top->isSectionHidden(section)) others += top->sectionSize(section);
        const int least = static_cast<int>(columns()[nameSection].minWidth);
        const int wanted = std::max(least, viewport()->width() - others);
        // An unchanged width is not set again, which avoids a pointless resize and the saving of
        // the column state that could follow it.
        if (top->sectionSize(nameSection) != wanted) top->resizeSection(nameSection, wanted);
    }
};

// The table as the list's coordinator drives it.
class ViewTable final : public ListTable {
public:
    explicit ViewTable(RowsView& view) : view_(view) {}

    void reloadAll() override {
        // The selection is cleared and sized to the new count before the model resets, so a
        // repaint caused by the reset cannot show old marks on new rows.
        view_.selected.assign(static_cast<std::size_t>(view_.rows->count()), 0);
        view_.anchor = -1;
        view_.range.reset();
        view_.rows->reset();
        LibraryAXTree::invalidate(&view_, nullptr);
    }
    void rowCountChanged(std::int64_t from, std::int64_t to) override {
        view_.rows->resize(from, to);
        // Rows change at the end of the list only, so the remaining entries still belong to their
        // rows: marks on them are kept, and added rows begin unselected.
        view_.selected.resize(static_cast<std::size_t>(to), 0);
        LibraryAXTree::invalidate(&view_, nullptr);
    }
    void refreshRows(const std::vector<std::int64_t>& rows) override {
        LibraryAXTree::invalidate(&view_, &rows);
        for (const std::int64_t row : rows) {
            // The model index covers just the Name cell, so its rectangle is widened to the
            // viewport to repaint the whole line. A row without a rectangle is skipped, though its
            // accessibility entry was already invalidated above.
            QRect line = view_.visualRect(view_.model()->index(static_cast<int>(row), 0));
            if (line.isEmpty()) continue;
            line.setLeft(0);
            line.setRight(view_.viewport()->width());
            view_.viewport()->update(line);
        }
    }
    void refreshVisibleRows() override {
        view_.viewport()->update();
        LibraryAXTree::invalidate(&view_, nullptr);
    }
    std::vector<std::int64_t> visibleRows() const override {
        std::vector<std::int64_t> out;
        const int first = view_.indexAt(QPoint(1, 1)).row();
        if (first < 0) return out;
        int last = view_.indexAt(QPoint(1, view_.viewport()->height() - 1)).row();
        // The probe at the bottom edge misses when the rows end above it, and the last row is then
        // taken: 10 rows in a view with room for 20 give 0 to 9. An empty list has already
        // returned at the first probe.
        if (last < 0) last = static_cast<int>(view_.rows->count()) - 1;
        for (int row = first; row <= last; ++row) out.push_back(row);
        return out;
    }
    std::vector<std::int64_t> selectedRows() const override { return view_.selectedRows(); }
    bool isSelected(std::int64_t row) const override { return view_.isSelected(row); }
    void selectRows(const std::vector<std::int64_t>& rows) override {
        // Replaces the selection with the given rows and skips those outside the list. It does not
        // ask whether a row is selectable and sends no report, because the caller is the one
        // deciding the selection.
        view_.selected.assign(static_cast<std::size_t>(view_.rows->count()), 0);
        for (const std::int64_t row : rows)
            if (row >= 0 && row < view_.rows->count()) view_.selected[static_cast<std::size_t>(row)] = 1;
        view_.viewport()->update();
    }
    std::optional<LibrarySortChoice> shownSort() const override { return shown_; }
    void showSort(const LibrarySortChoice& sort) override {
        shown_ = sort;
        QHeaderView* header = view_.header();
        // Setting the indicator makes the header emit a signal; blocking it keeps a sort that is
        // merely being shown from looking like a new request.
        const QSignalBlocker quiet(header);
        header->setSortIndicator(sectionOf(toString(sort.column)),
                                 sort.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    }
    void scrollToTop() override { view_.scrollToTop(); }
    bool stripes() const override { return view_.stripes; }
    void setStripes(bool on) override {
        view_.stripes = on;
        view_.viewport()->update();
    }

private:
    RowsView& view_;
    std::optional<LibrarySortChoice> shown_;
};

}  // namespace

// What the table owns and shares with its callbacks. Members are destroyed in reverse order, so
// the connections go before the list they would update, and the list goes before the table it
// draws through.
struct LibraryTable::Impl {
    RowsView* view = nullptr;
    QPointer<QWidget> guard;  // the view, unless its parent deleted it first
    RowsModel* model = nullptr;
    std::unique_ptr<ViewTable> table;
    std::unique_ptr<LibraryListCoordinator> list;
    AppModel* app = nullptr;
    MainQueue* queue = nullptr;
    Preferences* preferences = nullptr;
    // The ids of the columns the user has hidden, read from the preferences in attach and changed
    // by toggleColumn.
    std::set<std::string> hidden;
    bool updateQueued = false;
    // Posted updates hold this weakly. It lets them find out that the table has gone, since the
    // queue may run them later than that.
    std::shared_ptr<Impl*> self = std::make_shared<Impl*>(this);
    std::vector<Signal<>::Connection> connections;
    std::unique_ptr<LibraryAXTree> accessibility;

    ~Impl() { *self = nullptr; }

    // Changes arrive one by one; the list updates once per main-queue turn.
    void queueUpdate() {
        // The first change in a turn posts an update and the rest find the flag set: five changes
        // cost one update. Before attach there is no queue, and nothing is posted.
        if (updateQueued || !queue) return;
        updateQueued = true;
        queue->post([weak = std::weak_ptr<Impl*>(self)] {
            const auto alive = weak.lock();
            if (!alive || !*alive) return;
            Impl& impl = **alive;
            // Cleared before the update runs, so that a change made during the update queues
            // another one and is not lost.
            impl.updateQueued = false;
            if (impl.list) impl.list->update();
        });
    }

    void saveColumns() {
        // Before attach there is nowhere to save, so changes to columns of a plain table last only
        // as long as the table.
        if (!preferences) return;
        const QByteArray state = view->header()->saveState();
        preferences->set(LibraryListColumns::columnStateKey, std::vector<std::uint8_t>(state.begin(), state.end()));
    }
};

LibraryTable::LibraryTable(QWidget* parent) : impl_(std::make_unique<Impl>()) {
    auto* view = new RowsView();
    if (parent) view->setParent(parent);
    auto* model = new RowsModel();
    // The model is the view's child and is deleted with it, whether by the destructor here or by
    // the view's parent.
    model->setParent(view);
    view->rows = model;
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    // Turns off Qt's selection in favour of RowsView's own vector; with both active, rows could be
    // marked in one and not in the other.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFrameShape(QFrame::NoFrame);
    view->setTextElideMode(Qt::ElideRight);
    QHeaderView* header = view->header();
    // Header clicks must not select whole columns of a long list.
    header->setSelectionModel(new QItemSelectionModel(model, header));
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSectionsMovable(true);
    header->setFirstSectionMovable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(24);
    // Titles sit where the cells' texts start and end.
    header->setStyleSheet(QStringLiteral("QHeaderView::section { padding: 2px %1px; }").arg(cellPadding));
    // Runs before the resize slot is connected, so these default widths are neither refitted nor
    // saved. attach later puts the stored widths and hidden columns over them.
    for (std::size_t i = 0; i < columns().size(); ++i) {
        const auto& column = columns()[i];
        const int section = static_cast<int>(i);
        header->resizeSection(section, static_cast<int>(column.width));
        header->setSectionHidden(section, column.hiddenByDefault);
    }
    QObject::connect(header, &QHeaderView::sectionResized, view, [this, header, view](int section, int, int size) {
        const int least = static_cast<int>(columns()[static_cast<std::size_t>(section)].minWidth);
        // A column dragged too narrow is set back to its minimum. That resize enters this slot
        // again with an allowed size, and the inner call does the fitting and saving.
        if (size < least) {
            header->resizeSection(section, least);
            return;
        }
        // Name is refitted only for changes to other columns; refitting it on its own change would
        // call back into this slot for no purpose.
        if (section != nameSection) view->fitName();
        impl_->saveColumns();
    });
    QObject::connect(header, &QHeaderView::sectionMoved, view, [this] { impl_->saveColumns(); });
    QObject::connect(header, &QHeaderView::sectionClicked, view, [this](int section) {
        if (onSortClicked) onSortClicked(columns()[static_cast<std::size_t>(section)].sort);
    });
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(header, &QHeaderView::customContextMenuRequested, view,
                     [this](const QPoint& at) { openHeaderMenu(at.x()); });
    impl_->view = view;
    impl_->guard = view;
    impl_->model = model;
    // The list is looked up at each call because it does not exist until attach; a pointer taken
    // here would stay null.
    impl_->accessibility =
        std::make_unique<LibraryAXTree>(view, [impl = impl_.get()] { return impl->list.get(); });
}

// The view reads the source and the list, which may not outlive this table:
// it goes with them.
LibraryTable::~LibraryTable() {
    // The order matters: first no signal can reach the table any more, then the accessibility tree
    // lets go of the view and the list, then the model forgets the list, and last the view is
    // deleted while the list still exists.
    impl_->connections.clear();
    impl_->accessibility.reset();
    // If the view's parent has already deleted it, the model went with it and must not be touched.
    // The guard is then null, and deleting null does nothing.
    if (impl_->guard) impl_->model->list = nullptr;
    delete impl_->guard.data();
}

QWidget* LibraryTable::widget() const {
    return impl_->view;
}

void LibraryTable::setSource(LibraryTableSource source) {
    impl_->model->source = std::move(source);
    reload();
}

// Switches the table from a plain source to the library's list. The model, queue and preferences
// are kept by address, so they have to outlive the table. The final update fills the rows once
// everything is connected.
void LibraryTable::attach(AppModel& model, MainQueue& queue, Preferences& preferences) {
    Impl& impl = *impl_;
    impl.app = &model;
    impl.queue = &queue;
    impl.preferences = &preferences;
    impl.list = std::make_unique<LibraryListCoordinator>(ListModel::of(model), queue);
    impl.table = std::make_unique<ViewTable>(*impl.view);
    impl.list->attach(impl.table.get());
    impl.model->list = impl.list.get();
    // Header clicks sort through the list, which shows the new sort at once.
    onSortClicked = [list = impl.list.get()](LibrarySortChoice::Column column) { list->sortClicked(column); };
    impl.view->onFolderToggle = [&model](const std::string& drive, const std::vector<std::string>& path,
                                         const std::optional<std::string>& set) {
        area<PoolOutlineCoordinator>(model).togglePoolFolder(drive, path, set);
    };

    // Widths and order first, then which columns show; Name always does.
    QHeaderView* header = impl.view->header();
    if (const auto state = preferences.data(LibraryListColumns::columnStateKey)) {
        // Restoring moves and resizes sections one after another; with signals blocked,
        // half-restored states are neither refitted nor saved over the stored one.
        const QSignalBlocker quiet(header);
        header->restoreState(
            QByteArray(reinterpret_cast<const char*>(state->data()), static_cast<qsizetype>(state->size())));
    }
    impl.hidden = LibraryListColumns::hidden(preferences);
    for (std::size_t i = 0; i < columns().size(); ++i) {
        const int section = static_cast<int>(i);
        // The stored list of hidden ids has the last word over the visibility in the restored
        // header state, and Name is shown even if its id is in that list.
        header->setSectionHidden(section,
                                 section != nameSection && impl.hidden.contains(std::string(columns()[i].id())));
        // A stored width may be below the column's minimum, and the slot that would raise it was
        // silent during the restore.
        const int least = static_cast<int>(columns()[i].minWidth);
        if (header->sectionSize(section) < least) header->resizeSection(section, least);
    }
    impl.view->fitName();

    // Subscribes to the named fields only, so other changes in the same state object do not cause
    // list updates. A name that matches no field is passed over silently.
    const auto watch = [&impl](const std::vector<std::pair<std::string_view, const ObservedBase*>>& fields,
                               std::initializer_list<std::string_view> names) {
        for (const auto& [name, field] : fields) {
            if (std::find(names.begin(), names.end(), name) == names.end()) continue;
            impl.connections.push_back(field->changed().connect([&impl] { impl.queueUpdate(); }));
        }
    };
    const LibraryDataCoordinator& data = area<LibraryDataCoordinator>(model);
    const SearchCoordinator& search = area<SearchCoordinator>(model);
    // The casts give the differently typed observables one base type, which the braced list needs
    // in order to be looped over.
    for (const ObservedBase* field : {static_cast<const ObservedBase*>(&data.visibleRowsObserved()),
                                      static_cast<const ObservedBase*>(&data.listViewRevisionObserved()),
                                      static_cast<const ObservedBase*>(&data.recordChangeRevisionObserved()),
                                      static_cast<const ObservedBase*>(&data.joinedLinksRevisionObserved()),
                                      static_cast<const ObservedBase*>(&data.unavailableRootIDsObserved()),
                                      static_cast<const ObservedBase*>(&data.sampleByIDObserved()),
                                      static_cast<const ObservedBase*>(&search.soundSegmentsObserved()),
                                      static_cast<const ObservedBase*>(&search.soundSearchStateObserved())})
        impl.connections.push_back(field->changed().connect([&impl] { impl.queueUpdate(); }));
    watch(area<SelectionState>(model).observables(), {"ids"});
    watch(area<DrumState>(model).observables(), {"session"});
    watch(area<LibraryState>(model).observables(), {"search"});
    // A new list shows at once: the rows and the model agree within the turn.
    impl.connections.push_back(area<LibraryDataCoordinator>(model).listChanged.connect([&impl] {
        // Runs at once, unlike the other signals. An update already queued for this turn stays
        // queued and still runs later.
        if (impl.list) impl.list->update();
    }));
    impl.connections.push_back(
        area<PoolOutlineCoordinator>(model).poolLayoutChanged.connect([&impl] { impl.queueUpdate(); }));
    update();
}

LibraryListCoordinator* LibraryTable::list() const {
    return impl_->list.get();
}

void LibraryTable::update() {
    if (impl_->list) impl_->list->update();
}

void LibraryTable::reload() {
    // The selection is sized to the new count before the reset. With a list, it is then rebuilt
    // from the model's selected ids, since row numbers may now stand for other samples. The app
    // pointer is set whenever the list is, both in attach.
    impl_->view->selected.assign(static_cast<std::size_t>(impl_->model->count()), 0);
    impl_->view->anchor = -1;
    impl_->model->reset();
    if (impl_->list) impl_->list->applySelection(area<SelectionState>(*impl_->app).selectedIDs());
}

void LibraryTable::showSort(const LibrarySortChoice& sort) {
    if (impl_->table) {
        impl_->table->showSort(sort);
        return;
    }
    // A plain table has no lasting ViewTable; a temporary one is enough to set the header's arrow,
    // and the choice is not remembered.
    ViewTable(*impl_->view).showSort(sort);
}

// Gives the ids from left to right as shown, so a moved column appears at its present place and
// hidden ones are left out.
std::vector<std::string> LibraryTable::visibleColumnIDs() const {
    std::vector<std::string> ids;
    const QHeaderView* header = impl_->view->header();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical)) ids.emplace_back(columns()[static_cast<std::size_t>(logical)].id());
    }
    return ids;
}

void LibraryTable::setSelected(std::int64_t position, bool selected) {
    auto& rows = impl_->view->selected;
    // Compared with the selection vector and not with the row count; positions outside it are
    // ignored. No change is reported to the list.
    if (position < 0 || position >= static_cast<std::int64_t>(rows.size())) return;
    rows[static_cast<std::size_t>(position)] = selected ? 1 : 0;
    impl_->view->viewport()->update();
}

std::int64_t LibraryTable::selectedCount() const {
    const auto& rows = impl_->view->selected;
    return std::count(rows.begin(), rows.end(), 1);
}

std::vector<std::int64_t> LibraryTable::selectedRows() const {
    return impl_->view->selectedRows();
}

// Describes the first rows, at most `limit` of them, as kind, id and text. A child line also
// carries an id when the list has a record for it.
std::vector<LibraryTable::Line> LibraryTable::lines(std::int64_t limit) const {
    std::vector<Line> out;
    const RowsModel& model = *impl_->model;
    const ListLines* lines = model.list ? &model.list->lines() : nullptr;
    const std::int64_t count = std::min(limit, model.count());
    for (std::int64_t row = 0; row < count; ++row) {
        Line line;
        line.row = row;
        const SampleRecord* record = model.record(row);
        // The kinds are tested before falling back to "sample", so a row of a plain source is a
        // sample even when it has no record, and its text is then empty.
        if (lines && lines->folder(row)) {
            line.kind = "folder";
        } else if (lines && lines->joinedPart(row)) {
            line.kind = "part";
        } else if (lines && lines->timestamp(row)) {
            line.kind = "timestamp";
        } else {
            line.kind = "sample";
        }
        if (record) line.id = record->id;
        line.text = line.kind == "sample" ? (record ? record->name : std::string()) : model.childText(row);
        out.push_back(std::move(line));
    }
    return out;
}

std::string LibraryTable::toolTipAt(int x, int y) const {
    return impl_->view->tipAt(QPoint(x, y));
}

void LibraryTable::setColumnWidth(std::string_view id, int width) {
    for (std::size_t i = 0; i < columns().size(); ++i) {
        // Goes through the header's resize slot, so a width below the minimum is raised and Name
        // is refitted. An unknown id changes nothing.
        if (columns()[i].id() == id) impl_->view->header()->resizeSection(static_cast<int>(i), width);
    }
}

bool LibraryTable::spinnerRunning() const {
    return impl_->view->spinnerTimer.isActive();
}

QMenu* LibraryTable::openHeaderMenu(int x) {
    QHeaderView* header = impl_->view->header();
    auto* menu = new QMenu(header);
    // The menu is shown without waiting and is returned open; it deletes itself on closing, so
    // callers must not keep the pointer beyond that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const ColumnItem& item : headerMenu()) {
        QAction* action = menu->addAction(SampleMenuView::title(item.title));
        action->setCheckable(true);
        action->setChecked(item.shown);
        // The id is copied into the slot because the items being looped over are gone by the time
        // the user picks one.
        QObject::connect(action, &QAction::triggered, header, [this, id = item.id] { toggleColumn(id); });
    }
    menu->popup(header->mapToGlobal(QPoint(x, header->height())));
    return menu;
}

std::optional<std::vector<SampleMenuEntry>> LibraryTable::menuAt(int x, int y) {
    return impl_->view->menuAt(QPoint(x, y));
}

QMenu* LibraryTable::openMenuAt(int x, int y) {
    return impl_->view->openMenuAt(QPoint(x, y));
}

QRect LibraryTable::rowRect(std::int64_t row) const {
    QRect line = impl_->view->visualRect(impl_->model->index(static_cast<int>(row), 0));
    // The index covers the Name cell alone; the edges are moved so that the result spans the
    // viewport's full width.
    line.setLeft(0);
    line.setRight(impl_->view->viewport()->width() - 1);
    return line;
}

std::vector<LibraryTable::ColumnItem> LibraryTable::headerMenu() const {
    const QHeaderView* header = impl_->view->header();
    std::vector<ColumnItem> out;
    // The check marks come from the header's actual state and not from the stored set, so they
    // match what is on screen.
    for (const auto& item : LibraryListColumns::headerMenu(
             [&](std::string_view id) { return !header->isSectionHidden(sectionOf(id)); }))
        out.push_back({item.id, item.title, item.checked});
    return out;
}

void LibraryTable::toggleColumn(const std::string& id) {
    Impl& impl = *impl_;
    InMemoryPreferences scratch;
    // Without preferences the choice goes into a scratch store that ends with this call, while
    // `hidden` still remembers it for as long as the table lives.
    Preferences& preferences = impl.preferences ? *impl.preferences : scratch;
    // A refused toggle leaves the header untouched. After an accepted one `hidden` already holds
    // the new state, which the next line applies before Name takes up or gives back the width.
    if (!LibraryListColumns::toggle(preferences, impl.hidden, id)) return;
    impl.view->header()->setSectionHidden(sectionOf(id), impl.hidden.contains(id));
    impl.view->fitName();
    impl.saveColumns();
    impl.view->viewport()->update();
}

}  // namespace velk
