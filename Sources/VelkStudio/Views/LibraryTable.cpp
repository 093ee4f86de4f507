#include "VelkStudio/Views/LibraryTable.hpp"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QTreeView>

#include <algorithm>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Composition/LibraryColumn.hpp"

namespace velk {

namespace {

const std::vector<LibraryColumn>& columns() {
    return LibraryColumn::all();
}

// Counts and measures line up on the right, as numbers in a table should;
// Uses is a count too, though its digits are not drawn of equal width.
bool alignsRight(const LibraryColumn& column) {
    return column.monospacedDigits || column.sort == LibrarySortChoice::Column::uses;
}

constexpr int cellPadding = 6;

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
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::AccessibleTextRole) return {};
        const auto& record = source.record(index.row());
        return QString::fromStdString(columns()[static_cast<std::size_t>(index.column())].text(record));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns().size())) return {};
        if (role == Qt::DisplayRole) return QString::fromStdString(columns()[static_cast<std::size_t>(section)].title);
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(alignsRight(columns()[static_cast<std::size_t>(section)])
                                           ? Qt::AlignRight | Qt::AlignVCenter
                                           : Qt::AlignLeft | Qt::AlignVCenter);
        }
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
        painter->setPen(colors.color(isSelected ? QPalette::HighlightedText : QPalette::Text));
        const auto& record = rows->source.record(position);
        const QFontMetrics metrics(painter->font());
        const QHeaderView* top = header();
        for (int visual = 0; visual < top->count(); ++visual) {
            const int logical = top->logicalIndex(visual);
            if (top->isSectionHidden(logical)) continue;
            const int x = top->sectionViewportPosition(logical);
            const int width = top->sectionSize(logical);
            if (x + width < line.left() || x > line.right()) continue;
            const auto& column = columns()[static_cast<std::size_t>(logical)];
            const QString text = QString::fromStdString(column.text(record));
            if (text.isEmpty()) continue;
            const QRect cell(x + cellPadding, line.top(), width - 2 * cellPadding, line.height());
            const QString shown =
                metrics.elidedText(text, column.truncatesHead ? Qt::ElideLeft : Qt::ElideRight, cell.width());
            painter->drawText(cell, (alignsRight(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                              shown);
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid() || event->button() != Qt::LeftButton) {
            QTreeView::mousePressEvent(event);
            return;
        }
        const std::int64_t position = index.row();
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
        setCurrentIndex(index);
        viewport()->update();
    }
};

}  // namespace

struct LibraryTable::Impl {
    RowsView* view = nullptr;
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
    impl_->model = model;
}

LibraryTable::~LibraryTable() = default;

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

}  // namespace velk
