#include "VelkStudio/Views/LibraryTable.hpp"

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Composition/LibraryColumn.hpp"
#include "VelkStudio/Views/LibraryRowView.hpp"
#include "VelkStudio/Views/SampleDrag.hpp"

namespace velk {

namespace {

const std::vector<LibraryColumn>& columns() {
    return LibraryColumn::all();
}

// Cells start their text 8 px in; titles line up with them.
constexpr int cellPadding = 8;
// A spinner turns a step every so often while a visible row is pending.
constexpr int spinnerIntervalMs = 80;

class RowsModel final : public QAbstractTableModel {
public:
    LibraryTableSource source;

    std::int64_t count() const { return source.count ? source.count() : 0; }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(count());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        if (role == Qt::SizeHintRole) return QSize(0, LibraryTable::rowHeight);
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
        const auto& record = source.record(index.row());
        return QString::fromStdString(columns()[static_cast<std::size_t>(index.column())].text(record));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns().size())) return {};
        if (role == Qt::DisplayRole) return QString::fromStdString(columns()[static_cast<std::size_t>(section)].title);
        if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    void reset() {
        beginResetModel();
        endResetModel();
    }
};

class RowsView final : public QTreeView {
public:
    RowsModel* rows = nullptr;
    std::vector<char> selected;  // by position
    std::int64_t anchor = -1;
    QTimer spinnerTimer;
    QRect dirty;                       // of the paint under way
    mutable bool pendingVisible = false;  // a painted row's spinner turns
    std::int64_t pressRow = -1;        // a press that may become a drag
    QPoint pressPoint;

    RowsView() {
        spinnerTimer.setInterval(spinnerIntervalMs);
        QObject::connect(&spinnerTimer, &QTimer::timeout, this, [this] { turnSpinners(); });
    }

    // The visible sections, in the coordinates of a row starting at `left`.
    std::vector<LibraryRowView::Column> rowColumns(int left) const {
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
    std::optional<LibraryRowView::Column> nameColumn(int left) const {
        for (const auto& column : rowColumns(left)) {
            if (column.column->id() == "name") return column;
        }
        return std::nullopt;
    }

    // The source may have shrunk before the table is reloaded (a timer or a
    // paint between the two): rows past its end show nothing.
    bool configure(LibraryRowView& row, std::int64_t position) const {
        if (position < 0 || position >= rows->count()) return false;
        const SampleRecord& record = rows->source.record(position);
        row.sample = &record;
        if (rows->source.configure) {
            rows->source.configure(position, row);
        } else {
            row.updateSpinner(record.status == SampleStatus::pending);
        }
        return true;
    }

    void paintEvent(QPaintEvent* event) override {
        dirty = event->rect();
        pendingVisible = false;
        QTreeView::paintEvent(event);
        if (pendingVisible && !spinnerTimer.isActive()) spinnerTimer.start();
    }

    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const int position = index.row();
        const QRect line = option.rect;
        const bool isSelected = position < static_cast<int>(selected.size()) && selected[static_cast<std::size_t>(position)];
        const QPalette& colors = palette();
        if (isSelected) {
            painter->fillRect(line, colors.color(QPalette::Highlight));
        } else if (position % 2 == 1) {
            painter->fillRect(line, colors.color(QPalette::AlternateBase));
        }
        LibraryRowView row;
        if (!configure(row, position)) return;
        if (row.spinnerShowing()) pendingVisible = true;
        row.paint(*painter, line, rowColumns(line.left()), dirty.isNull() ? line : dirty, isSelected && hasFocus(),
                  colors);
    }

    // One tick for every spinner: only the spinners of visible pending rows
    // are drawn again; with none left the timer stops.
    void turnSpinners() {
        LibraryRowView::advanceSpinners();
        bool any = false;
        const int height = LibraryTable::rowHeight;
        for (int y = 0; y < viewport()->height(); y += height) {
            const QModelIndex index = indexAt(QPoint(0, y));
            if (!index.isValid()) break;
            LibraryRowView row;
            if (!configure(row, index.row()) || !row.spinnerShowing()) continue;
            any = true;
            const QRect line = visualRect(index);
            const auto name = nameColumn(0);
            if (!name) continue;
            const CellRect spin = row.nameLayout(*name, line.height()).spinner;
            viewport()->update(QRect(static_cast<int>(spin.x), line.top() + static_cast<int>(spin.y),
                                     static_cast<int>(spin.width) + 1, static_cast<int>(spin.height) + 1));
        }
        if (!any) spinnerTimer.stop();
    }

    std::string tipAt(const QPoint& point) const {
        const QModelIndex index = indexAt(point);
        if (!index.isValid()) return {};
        const QRect line = visualRect(index);
        const int logical = header()->logicalIndexAt(point.x());
        if (logical < 0) return {};
        LibraryRowView row;
        if (!configure(row, index.row())) return {};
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
                QToolTip::hideText();
                event->ignore();
            } else {
                // Names are shown as typed, never read as markup.
                QToolTip::showText(help->globalPos(),
                                   QStringLiteral("<p style='white-space:pre'>%1</p>")
                                       .arg(QString::fromStdString(tip).toHtmlEscaped()),
                                   viewport());
            }
            return true;
        }
        return QTreeView::viewportEvent(event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        pressRow = -1;
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid() || event->button() != Qt::LeftButton) {
            QTreeView::mousePressEvent(event);
            return;
        }
        const std::int64_t position = index.row();
        const QRect line = visualRect(index);
        if (const auto name = nameColumn(line.left())) {
            LibraryRowView row;
            if (configure(row, position) && row.press(event->position().toPoint() - line.topLeft(), *name, line.height())) {
                event->accept();
                return;
            }
        }
        selected.resize(static_cast<std::size_t>(rows->count()), 0);
        const auto modifiers = event->modifiers();
        if (modifiers & Qt::ShiftModifier && anchor >= 0) {
            std::fill(selected.begin(), selected.end(), 0);
            const auto [low, high] = std::minmax(anchor, position);
            std::fill(selected.begin() + low, selected.begin() + high + 1, 1);
        } else if (modifiers & Qt::ControlModifier) {
            selected[static_cast<std::size_t>(position)] ^= 1;
            anchor = position;
        } else {
            std::fill(selected.begin(), selected.end(), 0);
            selected[static_cast<std::size_t>(position)] = 1;
            anchor = position;
        }
        pressRow = position;
        pressPoint = event->position().toPoint();
        setCurrentIndex(index);
        viewport()->update();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (pressRow < 0 || !(event->buttons() & Qt::LeftButton)) {
            QTreeView::mouseMoveEvent(event);
            return;
        }
        if ((event->position().toPoint() - pressPoint).manhattanLength() < QApplication::startDragDistance()) return;
        const std::int64_t position = pressRow;
        pressRow = -1;
        if (position >= rows->count()) return;
        const SampleRecord& record = rows->source.record(position);
        SampleDrag::run(this, record, rows->source.grabbed, LibraryRowView::dragImage(record.name, palette()));
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        pressRow = -1;
        QTreeView::mouseReleaseEvent(event);
    }
};

}  // namespace

struct LibraryTable::Impl {
    RowsView* view = nullptr;
    QPointer<QWidget> guard;  // the view, unless its parent deleted it first
    RowsModel* model = nullptr;
};

LibraryTable::LibraryTable(QWidget* parent) : impl_(std::make_unique<Impl>()) {
    auto* view = new RowsView();
    if (parent) view->setParent(parent);
    auto* model = new RowsModel();
    model->setParent(view);
    view->rows = model;
    view->setModel(model);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setAllColumnsShowFocus(true);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFrameShape(QFrame::NoFrame);
    view->setTextElideMode(Qt::ElideRight);
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    header->setMinimumSectionSize(24);
    // Titles sit where the cells' texts start and end.
    header->setStyleSheet(QStringLiteral("QHeaderView::section { padding: 2px %1px; }").arg(cellPadding));
    for (std::size_t i = 0; i < columns().size(); ++i) {
        const auto& column = columns()[i];
        const int section = static_cast<int>(i);
        header->resizeSection(section, static_cast<int>(column.width));
        header->setSectionHidden(section, column.hiddenByDefault);
    }
    QObject::connect(header, &QHeaderView::sectionResized, view, [header](int section, int, int size) {
        const int least = static_cast<int>(columns()[static_cast<std::size_t>(section)].minWidth);
        if (size < least) header->resizeSection(section, least);
    });
    QObject::connect(header, &QHeaderView::sectionClicked, view, [this](int section) {
        if (onSortClicked) onSortClicked(columns()[static_cast<std::size_t>(section)].sort);
    });
    impl_->view = view;
    impl_->guard = view;
    impl_->model = model;
}

// The view reads the source, which may not outlive this table: it goes with it.
LibraryTable::~LibraryTable() {
    delete impl_->guard.data();
}

QWidget* LibraryTable::widget() const {
    return impl_->view;
}

void LibraryTable::setSource(LibraryTableSource source) {
    impl_->model->source = std::move(source);
    reload();
}

void LibraryTable::reload() {
    impl_->view->selected.assign(static_cast<std::size_t>(impl_->model->count()), 0);
    impl_->view->anchor = -1;
    impl_->model->reset();
}

void LibraryTable::showSort(const LibrarySortChoice& sort) {
    for (std::size_t i = 0; i < columns().size(); ++i) {
        if (columns()[i].sort == sort.column) {
            QHeaderView* header = impl_->view->header();
            const QSignalBlocker quiet(header);
            header->setSortIndicator(static_cast<int>(i), sort.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        }
    }
}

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
    if (position < 0 || position >= static_cast<std::int64_t>(rows.size())) return;
    rows[static_cast<std::size_t>(position)] = selected ? 1 : 0;
    impl_->view->viewport()->update();
}

std::int64_t LibraryTable::selectedCount() const {
    const auto& rows = impl_->view->selected;
    return std::count(rows.begin(), rows.end(), 1);
}

std::string LibraryTable::toolTipAt(int x, int y) const {
    return impl_->view->tipAt(QPoint(x, y));
}

void LibraryTable::setColumnWidth(std::string_view id, int width) {
    for (std::size_t i = 0; i < columns().size(); ++i) {
        if (columns()[i].id() == id) impl_->view->header()->resizeSection(static_cast<int>(i), width);
    }
}

bool LibraryTable::spinnerRunning() const {
    return impl_->view->spinnerTimer.isActive();
}

}  // namespace velk
