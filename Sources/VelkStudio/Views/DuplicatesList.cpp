/*
 * Shows groups of identical files as a two-level tree, a title per group with its copies below,
 * always unfolded. `show` resets the model and then sets the title spans and opens the groups, in
 * that order, because a reset clears both in the view. Cells are computed on demand from the
 * record lookup, the unavailable roots and the caller's set of ticks. A box click passes through
 * `setData` to `onToggle`, and a click on the preview icon goes to `onPreview`; changing the set
 * is left to the caller.
 */
#include "VelkStudio/Views/DuplicatesList.hpp"

#include <QAbstractItemModel>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "VelkCore/Features/Library/Library/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Composition/DuplicatesValues.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

// Takes the bytes as UTF-8, and `toStdString` in `rows` writes UTF-8 again, so names survive the
// round trip.
QString qs(const std::string& text) { return QString::fromStdString(text); }

// Used directly as column numbers; columnTotal stays last so that it gives the count.
enum Column { keepColumn, fileColumn, detailColumn, previewColumn, columnTotal };
// Lets the file cell offer its folder line beside the name without a column of its own.
constexpr int folderRole = Qt::UserRole + 1;
constexpr int rowHeight = 36;
const QColor keepGreen(52, 168, 83);

// Groups at the top level, their copies below; a copy's internal id is its
// group's row plus one, a group's is 0.
class GroupsModel final : public QAbstractItemModel {
public:
    std::vector<DuplicateGroup> groups;
    DuplicatesList::Lookup lookup;
    std::unordered_set<std::int64_t> unavailable;
    // Not owned: the caller's set is read at paint time, and null means that no box is ticked.
    const std::set<std::int64_t>* ticked = nullptr;
    std::function<void(std::int64_t, bool)> onToggle;

    // Takes the one off again: internal id 5 with row 2 means groups[4].ids[2]. A group's index
    // carries 0 and has no sample id, so check `isCopy` before calling.
    std::int64_t idAt(const QModelIndex& index) const {
        return groups[static_cast<std::size_t>(index.internalId() - 1)].ids[static_cast<std::size_t>(index.row())];
    }
    // Looks at the row alone, so it is also true for the first group's title; callers test
    // `isCopy` first.
    bool isKeeper(const QModelIndex& index) const { return index.row() == 0; }
    bool isCopy(const QModelIndex& index) const { return index.isValid() && index.internalId() > 0; }

    // Stores in a copy's index which group it came from: under the group in row 4 it gets internal
    // id 5. The added one keeps 0 free for the groups themselves. A copy has no children, so
    // asking below one gives an invalid index.
    QModelIndex index(int row, int column, const QModelIndex& parent) const override {
        if (!parent.isValid()) {
            if (row < 0 || row >= static_cast<int>(groups.size())) return {};
            return createIndex(row, column, quintptr(0));
        }
        if (parent.internalId() != 0) return {};
        return createIndex(row, column, quintptr(parent.row() + 1));
    }
    // The way back from `index`: internal id 5 leads to the group in row 4. The column is 0
    // because children hang below the first column, which `rowCount` also insists on.
    QModelIndex parent(const QModelIndex& child) const override {
        if (!child.isValid() || child.internalId() == 0) return {};
        return createIndex(static_cast<int>(child.internalId() - 1), 0, quintptr(0));
    }
    int rowCount(const QModelIndex& parent) const override {
        if (!parent.isValid()) return static_cast<int>(groups.size());
        if (parent.internalId() != 0 || parent.column() != 0) return 0;
        return static_cast<int>(groups[static_cast<std::size_t>(parent.row())].ids.size());
    }
    int columnCount(const QModelIndex&) const override { return columnCount_; }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!isCopy(index)) return Qt::ItemIsEnabled;
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        // A keeper gets no checkable flag, so Qt's delegate leaves its cell alone when it is
        // clicked.
        if (index.column() == keepColumn && !isKeeper(index)) flags |= Qt::ItemIsUserCheckable;
        return flags;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        if (!isCopy(index)) {
            // The title sits in the first column, which `show` spans over the whole row.
            if (index.column() == 0 && role == Qt::DisplayRole) return QString::fromUtf8(DuplicatesSheetState::sectionTitle);
            return {};
        }
        const std::int64_t id = idAt(index);
        // Guards against an empty function, which would throw. An id without a record still has
        // its row, but with empty cells.
        const SampleRecord* record = lookup ? lookup(id) : nullptr;
        if (!record) return {};
        const bool notFound = SampleAvailability::isNotFound(*record, unavailable);
        switch (index.column()) {
        case keepColumn:
            if (isKeeper(index)) {
                if (role == Qt::DisplayRole) return QString::fromUtf8(DuplicatesSheetState::keepTitle);
                if (role == Qt::ForegroundRole) return keepGreen;
                if (role == Qt::FontRole) {
                    QFont bold;
                    bold.setBold(true);
                    bold.setPointSizeF(bold.pointSizeF() * 0.85);
                    return bold;
                }
                return {};
            }
            if (role == Qt::DisplayRole) return QString::fromUtf8(DuplicatesSheetState::hideBoxTitle);
            if (role == Qt::CheckStateRole) return ticked && ticked->contains(id) ? Qt::Checked : Qt::Unchecked;
            return {};
        case fileColumn:
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return qs(record->name);
            if (role == folderRole) return qs(DuplicatesSheetState::folderLine(*record));
            return {};
        case detailColumn:
            // Only the text, tooltip and icon differ for a file that was not found; colour and
            // alignment are shared and answered after this block.
            if (notFound) {
                if (role == Qt::DisplayRole) return QString::fromUtf8(DuplicatesSheetState::notFoundTitle);
                if (role == Qt::ToolTipRole) return QString::fromUtf8(DuplicatesSheetState::notFoundHelp);
                if (role == Qt::DecorationRole) return SymbolIcons::icon("doc.questionmark", QColor(128, 128, 128), 14);
            } else if (role == Qt::DisplayRole) {
                return qs(DuplicatesSheetState::detail(*record));
            }
            if (role == Qt::ForegroundRole) return QColor(128, 128, 128);
            if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        case previewColumn:
            // A row without this icon cannot be previewed: the click handler asks for the same
            // decoration and stops if there is none.
            if (notFound) return {};
            if (role == Qt::DecorationRole) return SymbolIcons::icon("play.fill", QColor(128, 128, 128), 14);
            if (role == Qt::ToolTipRole) return QStringLiteral("Preview");
            if (role == Qt::AccessibleTextRole) return QStringLiteral("Preview ") + qs(record->name);
            return {};
        default: return {};
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        // Refuses everything but the box of a copy that is not the keeper. `isCopy` stands before
        // `isKeeper` because a group's title can also be in row 0.
        if (role != Qt::CheckStateRole || !isCopy(index) || index.column() != keepColumn || isKeeper(index)) return false;
        // The callback runs before the signal, so that a repaint caused by `dataChanged` finds the
        // caller's set already updated.
        if (onToggle) onToggle(idAt(index), value.toInt() == Qt::Checked);
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

    // Indexes hold positions in `groups`, so the swap has to happen between the begin and end
    // calls, which make views drop their old indexes.
    void reset(std::vector<DuplicateGroup> next) {
        beginResetModel();
        groups = std::move(next);
        endResetModel();
    }

private:
    static constexpr int columnCount_ = columnTotal;
};

// The file column: the name, and under it the folder in a smaller, quieter line.
class FileDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        // Group titles have no parent and use Qt's normal painting, as do the other columns with
        // their boxes and icons.
        if (index.column() != fileColumn || !index.parent().isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        const QRect area = option.rect.adjusted(4, 2, -4, -2);
        const QFontMetrics nameMetrics(option.font);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->setFont(option.font);
        const QRect top(area.left(), area.top(), area.width(), area.height() / 2);
        painter->drawText(top, Qt::AlignLeft | Qt::AlignBottom,
                          nameMetrics.elidedText(index.data().toString(), Qt::ElideRight, top.width()));
        QFont small = option.font;
        small.setPointSizeF(small.pointSizeF() * 0.85);
        painter->setFont(small);
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        const QRect bottom(area.left(), area.top() + area.height() / 2 + 1, area.width(), area.height() / 2);
        // Cutting in the middle keeps both the start and the end of the folder line readable.
        painter->drawText(bottom, Qt::AlignLeft | Qt::AlignTop,
                          QFontMetrics(small).elidedText(index.data(folderRole).toString(), Qt::ElideMiddle,
                                                         bottom.width()));
        painter->restore();
    }
    // Copies are 36 pixels high; a title gets Qt's own height plus 6, so 20 becomes 26. Because
    // the two differ, the view must not be switched to uniform row heights.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(index.parent().isValid() ? rowHeight : size.height() + 6);
        return size;
    }
};

}  // namespace

// Plain pointers without ownership: the parent widget owns the view, and the view owns the model.
struct DuplicatesList::Impl {
    QTreeView* view = nullptr;
    GroupsModel* model = nullptr;
};

DuplicatesList::DuplicatesList(QWidget* parent) : impl_(new Impl) {
    auto* view = new QTreeView(parent);
    view->setObjectName(QStringLiteral("duplicatesList"));
    auto* model = new GroupsModel();
    model->setParent(view);
    view->setModel(model);
    view->setItemDelegate(new FileDelegate(view));
    view->setRootIsDecorated(false);
    // Stops the user from folding a group; `expandAll` still works from code.
    view->setItemsExpandable(false);
    view->setHeaderHidden(true);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::StrongFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setIndentation(0);
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(keepColumn, QHeaderView::Fixed);
    view->header()->resizeSection(keepColumn, 64);
    view->header()->setSectionResizeMode(fileColumn, QHeaderView::Stretch);
    // This column follows the width of its text, and the stretching file column gives up or gains
    // the difference.
    view->header()->setSectionResizeMode(detailColumn, QHeaderView::ResizeToContents);
    view->header()->setSectionResizeMode(previewColumn, QHeaderView::Fixed);
    view->header()->resizeSection(previewColumn, 28);
    QObject::connect(view, &QTreeView::clicked, view, [this](const QModelIndex& index) {
        if (!impl_->model->isCopy(index) || index.column() != previewColumn) return;
        // Asks the model for the icon instead of repeating its test, so display and click agree on
        // which rows can be previewed.
        if (!impl_->model->data(index, Qt::DecorationRole).isValid()) return;
        if (onPreview) onPreview(impl_->model->idAt(index));
    });
    // Forwards to the public callback as it is at that moment, so it can be assigned after
    // construction.
    model->onToggle = [this](std::int64_t id, bool ticked) {
        if (onToggle) onToggle(id, ticked);
    };
    impl_->view = view;
    impl_->model = model;
}

DuplicatesList::~DuplicatesList() { delete impl_; }

QWidget* DuplicatesList::widget() const { return impl_->view; }

void DuplicatesList::show(std::vector<DuplicateGroup> groups, Lookup lookup,
                          std::unordered_set<std::int64_t> unavailableRoots, const std::set<std::int64_t>* ticked) {
    GroupsModel& model = *impl_->model;
    // Skips the reset when neither groups nor roots changed, which spares the view from spanning
    // and unfolding every group again. The new lookup and set still replace the old ones, as the
    // caller may have passed different objects.
    if (groups == model.groups && unavailableRoots == model.unavailable) {
        model.lookup = std::move(lookup);
        model.ticked = ticked;
        refreshTicks();
        return;
    }
    model.lookup = std::move(lookup);
    model.unavailable = std::move(unavailableRoots);
    model.ticked = ticked;
    model.reset(std::move(groups));
    // Has to follow the reset, since the view forgets spanned rows along with the old indexes.
    // Without it a title would be squeezed into the 64 pixel first column.
    for (int row = 0; row < model.rowCount({}); ++row) {
        impl_->view->setFirstColumnSpanned(row, {}, true);
    }
    impl_->view->expandAll();
}

// Ticks are not copied into the model, so painting again is all it takes to show them.
void DuplicatesList::refreshTicks() {
    impl_->view->viewport()->update();
}

// Walks the model in display order. A group of two copies gives three entries: the title as a
// single string, then two rows of four strings.
std::vector<std::vector<std::string>> DuplicatesList::rows() const {
    const GroupsModel& model = *impl_->model;
    std::vector<std::vector<std::string>> rows;
    for (int g = 0; g < model.rowCount({}); ++g) {
        const QModelIndex group = model.index(g, 0, {});
        rows.push_back({group.data().toString().toStdString()});
        for (int r = 0; r < model.rowCount(group); ++r) {
            const QModelIndex keep = model.index(r, keepColumn, group);
            std::string mark = keep.data().toString().toStdString();
            // The keeper's missing check state converts to 0, the value of Qt::Unchecked, so it
            // stays unmarked.
            if (keep.data(Qt::CheckStateRole).toInt() == Qt::Checked) mark += " ✓";
            rows.push_back({mark, model.index(r, fileColumn, group).data().toString().toStdString(),
                            model.index(r, fileColumn, group).data(folderRole).toString().toStdString(),
                            model.index(r, detailColumn, group).data().toString().toStdString()});
        }
    }
    return rows;
}

void DuplicatesList::toggle(std::int64_t id) {
    GroupsModel& model = *impl_->model;
    for (int g = 0; g < model.rowCount({}); ++g) {
        const QModelIndex group = model.index(g, 0, {});
        // Begins at 1 because row 0 is the keeper, which has no box. An id found nowhere else
        // leaves everything as it is.
        for (int r = 1; r < model.rowCount(group); ++r) {
            const QModelIndex keep = model.index(r, keepColumn, group);
            if (model.idAt(keep) != id) continue;
            const bool ticked = keep.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            // Going through `setData` makes the caller's `onToggle` run, which is what changes the
            // set.
            model.setData(keep, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            return;
        }
    }
}

}  // namespace velk
