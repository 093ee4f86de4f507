/*
 * Lists groups of identical files as one flat table inside a tree view: a Keep or Hide cell, the
 * name over its folder, a detail and a preview icon. `show` hands the groups to the model, which
 * flattens them into rows; painting then asks the model, which looks up the record by id and reads
 * the ticks from a set the caller owns. A click on a box runs through `setData` to `onToggle`,
 * where the caller is expected to change that set, so the list holds no ticks of its own. The set
 * must stay alive as long as the list can be painted.
 */
#include "VelkStudio/Views/Duplicates/DuplicatesList.hpp"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTreeView>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Composition/Library/DuplicatesValues.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

// The values double as column numbers, so their order is the order on screen. columnTotal comes
// last and so equals the column count, 4.
enum Column { keepColumn, fileColumn, detailColumn, previewColumn, columnTotal };
// Carries the second line of the file cell, so the delegate and `rows` can read it from the same
// index as the name.
constexpr int folderRole = Qt::UserRole + 1;
constexpr int rowHeight = 36;
const QColor keepGreen(52, 168, 83);

// One flat list: each group's section row, then a row per copy. Flat, so
// thousands of groups need no expansion state and no persistent indexes.
class GroupsModel final : public QAbstractTableModel {
public:
    // Maps a visible row to its place in `groups`. Both numbers are positions, not ids, so they
    // hold until `groups` is replaced.
    struct Row {
        int group;
        int member;  // -1: the group's section row
    };
    std::vector<DuplicateGroup> groups;
    std::vector<Row> rowsShown;
    DuplicatesList::Lookup lookup;
    std::unordered_set<std::int64_t> unavailable;
    // Borrowed from the caller and read again at each paint; null counts as nothing ticked.
    const std::set<std::int64_t>* ticked = nullptr;
    std::function<void(std::int64_t, bool)> onToggle;

    // Needs a valid index into the current rows, which is why `isCopy` tests validity first.
    const Row& rowAt(const QModelIndex& index) const { return rowsShown[static_cast<std::size_t>(index.row())]; }
    bool isCopy(const QModelIndex& index) const { return index.isValid() && rowAt(index).member >= 0; }
    // The first copy of a group is the one to keep. A section row has member -1 and so is no
    // keeper either.
    bool isKeeper(const QModelIndex& index) const { return rowAt(index).member == 0; }
    // Takes copy rows: the -1 of a section row has no entry in `ids`.
    std::int64_t idAt(const QModelIndex& index) const {
        const Row& row = rowAt(index);
        return groups[static_cast<std::size_t>(row.group)].ids[static_cast<std::size_t>(row.member)];
    }

    // Rows have no children, so a valid parent gives 0 and the tree stays one level deep.
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(rowsShown.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : columnTotal; }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!isCopy(index)) return Qt::ItemIsEnabled;
        Qt::ItemFlags flags = Qt::ItemIsEnabled;
        // Qt's delegate flips a box on a click if this flag is set, so a keeper's cell does not
        // react.
        if (index.column() == keepColumn && !isKeeper(index)) flags |= Qt::ItemIsUserCheckable;
        return flags;
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        if (!isCopy(index)) {
            if (index.column() == 0 && role == Qt::DisplayRole) return QString::fromUtf8(DuplicatesSheetState::sectionTitle);
            return {};
        }
        const std::int64_t id = idAt(index);
        // Calling an empty std::function throws, hence the test. If no record is found, the row
        // stays in the list but its cells are blank.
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
            // `&&` binds tighter than `?:`, so a null set and an id outside the set both give an
            // unchecked box.
            if (role == Qt::CheckStateRole) return ticked && ticked->contains(id) ? Qt::Checked : Qt::Unchecked;
            return {};
        case fileColumn:
            if (role == Qt::DisplayRole || role == Qt::ToolTipRole) return qs(record->name);
            if (role == folderRole) return qs(DuplicatesSheetState::folderLine(*record));
            return {};
        case detailColumn:
            // A file that was not found gets its own text, tooltip and icon; roles not answered
            // here go on to the shared colour and alignment below.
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
            // Without an icon the click handler in the constructor treats the cell as having
            // nothing to preview.
            if (notFound) return {};
            if (role == Qt::DecorationRole) return SymbolIcons::icon("play.fill", QColor(128, 128, 128), 14);
            if (role == Qt::ToolTipRole) return QStringLiteral("Preview");
            if (role == Qt::AccessibleTextRole) return QStringLiteral("Preview ") + qs(record->name);
            return {};
        default: return {};
        }
    }

    bool setData(const QModelIndex& index, const QVariant& value, int role) override {
        // `isCopy` has to pass before `isKeeper`, which reads the row without testing the index.
        if (role != Qt::CheckStateRole || !isCopy(index) || index.column() != keepColumn || isKeeper(index)) return false;
        // The caller hears of the change before `dataChanged` goes out, so a view that reacts to
        // the signal reads the updated set. Any value other than Qt::Checked counts as unticked.
        if (onToggle) onToggle(idAt(index), value.toInt() == Qt::Checked);
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
        return true;
    }

    // Replaces the groups and the row map together between the begin and end calls, since the map
    // points into the groups. Two groups of 2 and 3 copies give 7 rows: {0,-1}, {0,0}, {0,1},
    // {1,-1}, {1,0}, {1,1}, {1,2}.
    void reset(std::vector<DuplicateGroup> next) {
        beginResetModel();
        groups = std::move(next);
        rowsShown.clear();
        for (std::size_t g = 0; g < groups.size(); ++g) {
            rowsShown.push_back({static_cast<int>(g), -1});
            for (std::size_t m = 0; m < groups[g].ids.size(); ++m)
                rowsShown.push_back({static_cast<int>(g), static_cast<int>(m)});
        }
        endResetModel();
    }
};

// The file column: the name, and under it the folder in a smaller, quieter line.
class FileDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (index.column() != fileColumn) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        painter->save();
        // A 36 pixel row leaves an area 32 high: the name gets the upper 16, and the folder line
        // starts at 17, one pixel below it.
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
        painter->drawText(bottom, Qt::AlignLeft | Qt::AlignTop,
                          QFontMetrics(small).elidedText(index.data(folderRole).toString(), Qt::ElideMiddle,
                                                         bottom.width()));
        painter->restore();
    }
    // Gives the same height for each index, as `setUniformRowHeights` needs: the view measures one
    // row and uses that height for the others.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(rowHeight);
        return size;
    }
};

// A group's section title spans its row: drawn here rather than through
// spanned columns, which Qt keeps as one persistent index each.
class GroupsView final : public QTreeView {
public:
    using QTreeView::QTreeView;

protected:
    // The cast relies on the constructor giving this view a GroupsModel. Section rows skip the
    // base class, so no cell is painted for them through the delegate.
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        if (static_cast<const GroupsModel*>(model())->isCopy(index)) {
            QTreeView::drawRow(painter, option, index);
            return;
        }
        painter->save();
        QFont bold = option.font;
        bold.setBold(true);
        painter->setFont(bold);
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        painter->drawText(option.rect.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignBottom,
                          QString::fromUtf8(DuplicatesSheetState::sectionTitle));
        painter->restore();
    }
};

}  // namespace

// Neither pointer owns its object: the view belongs to its parent widget and the model to the
// view.
struct DuplicatesList::Impl {
    QTreeView* view = nullptr;
    GroupsModel* model = nullptr;
};

DuplicatesList::DuplicatesList(QWidget* parent) : impl_(new Impl) {
    auto* view = new GroupsView(parent);
    view->setObjectName(QStringLiteral("duplicatesList"));
    auto* model = new GroupsModel();
    model->setParent(view);
    view->setModel(model);
    view->setItemDelegate(new FileDelegate(view));
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setHeaderHidden(true);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setFocusPolicy(Qt::StrongFocus);
    view->setFrameShape(QFrame::NoFrame);
    view->setIndentation(0);
    view->header()->setStretchLastSection(false);
    view->header()->setSectionResizeMode(keepColumn, QHeaderView::Fixed);
    view->header()->resizeSection(keepColumn, 64);
    // The fixed columns take 64 + 230 + 28 = 322 pixels and the file column gets the rest, 318 of
    // a viewport 640 wide.
    view->header()->setSectionResizeMode(fileColumn, QHeaderView::Stretch);
    // Fixed: sizing to contents would measure every row of every group.
    view->header()->setSectionResizeMode(detailColumn, QHeaderView::Fixed);
    view->header()->resizeSection(detailColumn, 230);
    view->header()->setSectionResizeMode(previewColumn, QHeaderView::Fixed);
    view->header()->resizeSection(previewColumn, 28);
    QObject::connect(view, &QTreeView::clicked, view, [this](const QModelIndex& index) {
        if (!impl_->model->isCopy(index) || index.column() != previewColumn) return;
        // No icon means that the file was not found or its record is gone, so the click is
        // dropped.
        if (!impl_->model->data(index, Qt::DecorationRole).isValid()) return;
        if (onPreview) onPreview(impl_->model->idAt(index));
    });
    // Looks at the public `onToggle` when a box changes, so the caller may set it after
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
    // With equal groups and roots the row map still fits, so the model reset, which would make the
    // view drop its state, is skipped. The lookup and the tick set are swapped all the same, and
    // the repaint shows what they now return.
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
}

// The model reads ticks while painting, so a repaint is enough to show a changed set.
void DuplicatesList::refreshTicks() {
    impl_->view->viewport()->update();
}

// Reads the cells back through the model, not from the screen. A section gives one string; a copy
// gives four: mark, name, folder and detail.
std::vector<std::vector<std::string>> DuplicatesList::rows() const {
    const GroupsModel& model = *impl_->model;
    std::vector<std::vector<std::string>> rows;
    for (int r = 0; r < model.rowCount({}); ++r) {
        const QModelIndex keep = model.index(r, keepColumn);
        if (!model.isCopy(keep)) {
            rows.push_back({keep.data().toString().toStdString()});
            continue;
        }
        std::string mark = keep.data().toString().toStdString();
        // A keeper has no check state; its empty QVariant converts to 0, which is Qt::Unchecked,
        // so no mark is added.
        if (keep.data(Qt::CheckStateRole).toInt() == Qt::Checked) mark += " ✓";
        rows.push_back({mark, model.index(r, fileColumn).data().toString().toStdString(),
                        model.index(r, fileColumn).data(folderRole).toString().toStdString(),
                        model.index(r, detailColumn).data().toString().toStdString()});
    }
    return rows;
}

void DuplicatesList::toggle(std::int64_t id) {
    GroupsModel& model = *impl_->model;
    for (int r = 0; r < model.rowCount({}); ++r) {
        const QModelIndex keep = model.index(r, keepColumn);
        // The tests run in this order because `idAt` needs a copy row. Keepers are passed over,
        // and an id that matches no other copy changes nothing.
        if (!model.isCopy(keep) || model.isKeeper(keep) || model.idAt(keep) != id) continue;
        const bool ticked = keep.data(Qt::CheckStateRole).toInt() == Qt::Checked;
        model.setData(keep, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        return;
    }
}

}  // namespace velk
