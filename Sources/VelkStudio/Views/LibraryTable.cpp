#include "VelkStudio/Views/LibraryTable.hpp"

#include <QAbstractTableModel>
#include <QHelpEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QTreeView>

#include <algorithm>
#include <set>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkStudio/Composition/Format.hpp"
#include "VelkStudio/Composition/LibraryColumn.hpp"
#include "VelkStudio/Composition/LibraryListValues.hpp"
#include "VelkStudio/Composition/LibraryRowWords.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Coordination/LibraryListCoordinator.hpp"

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

QString qt(const std::string& text) {
    return QString::fromStdString(text);
}

constexpr int cellPadding = 6;
constexpr int nameSection = 0;
// Child lines sit under their sample's name; a folder moves in by its depth.
constexpr int childInset = 25;
constexpr int folderStep = 16;
constexpr int folderInset = 3;
// The disclosure triangle at the start of a sample's name.
constexpr int disclosureWidth = 16;
constexpr double dimmed = 0.65;

// The header section of a column id (its place in the column list).
int sectionOf(std::string_view id) {
    return static_cast<int>(LibraryColumn::byID().find(id)->second - columns().data());
}

class RowsModel final : public QAbstractTableModel {
public:
    LibraryTableSource source;
    LibraryListCoordinator* list = nullptr;

    std::int64_t count() const {
        if (list) return list->rowCount();
        return source.count ? source.count() : 0;
    }
    const SampleRecord* record(std::int64_t row) const {
        if (list) return list->sample(row);
        if (row < 0 || row >= count()) return nullptr;
        return &source.record(row);
    }
    bool isChild(std::int64_t row) const {
        return list && (list->lines().joinedPart(row) || list->lines().timestamp(row) || list->lines().folder(row));
    }

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(count());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(columns().size());
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid()) return Qt::NoItemFlags;
        if (list && !list->shouldSelectRow(index.row())) return Qt::ItemIsEnabled;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid()) return {};
        if (role == Qt::SizeHintRole) return QSize(0, LibraryTable::rowHeight);
        if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
        const std::int64_t row = index.row();
        if (isChild(row)) return index.column() == nameSection ? qt(childText(row)) : QVariant();
        const SampleRecord* shown = record(row);
        if (!shown) return {};
        return qt(columns()[static_cast<std::size_t>(index.column())].text(*shown));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || section < 0 || section >= static_cast<int>(columns().size())) return {};
        if (role == Qt::DisplayRole) return qt(columns()[static_cast<std::size_t>(section)].title);
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(alignsRight(columns()[static_cast<std::size_t>(section)])
                                           ? Qt::AlignRight | Qt::AlignVCenter
                                           : Qt::AlignLeft | Qt::AlignVCenter);
        }
        return {};
    }
    // The text a child line shows.
    std::string childText(std::int64_t row) const {
        const ListLines& lines = list->lines();
        if (const auto part = lines.joinedPart(row)) return LibraryRowWords::joinedPart(*part, record(row)).name;
        if (const auto moment = lines.timestamp(row)) return LibraryRowWords::timestamp(*moment).text;
        if (const auto* folder = lines.folder(row)) return folder->folder.name;
        return {};
    }
    void reset() {
        beginResetModel();
        endResetModel();
    }
    void resize(std::int64_t from, std::int64_t to) {
        if (to > from) {
            beginInsertRows({}, static_cast<int>(from), static_cast<int>(to - 1));
            endInsertRows();
        } else if (to < from) {
            beginRemoveRows({}, static_cast<int>(to), static_cast<int>(from - 1));
            endRemoveRows();
        }
    }
};

class RowsView final : public QTreeView {
public:
    RowsModel* rows = nullptr;
    std::vector<char> selected;  // by row
    std::int64_t anchor = -1;
    KeyboardRange range;
    bool stripes = true;
    std::function<void()> columnsChanged;

    LibraryListCoordinator* list() const { return rows->list; }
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
    void selectOnly(std::int64_t low, std::int64_t high) {
        selected.assign(static_cast<std::size_t>(rows->count()), 0);
        for (std::int64_t row = std::max<std::int64_t>(low, 0); row <= high && row < rows->count(); ++row)
            if (selectable(row)) selected[static_cast<std::size_t>(row)] = 1;
        viewport()->update();
    }

    // The name column's cell rectangle of a line.
    QRect nameCell(const QRect& line) const {
        const QHeaderView* top = header();
        return QRect(top->sectionViewportPosition(nameSection), line.top(), top->sectionSize(nameSection), line.height());
    }

    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const std::int64_t row = index.row();
        const QRect line = option.rect;
        const bool isOn = isSelected(row);
        const QPalette& colors = palette();
        if (isOn) {
            painter->fillRect(line, colors.color(QPalette::Highlight));
        } else if (stripes && row % 2 == 1) {
            painter->fillRect(line, colors.color(QPalette::AlternateBase));
        }
        const QColor text = colors.color(isOn ? QPalette::HighlightedText : QPalette::Text);
        QColor secondary = text;
        secondary.setAlphaF(0.6f);
        if (list() && rows->isChild(row)) {
            drawChild(painter, line, row, text, secondary);
            return;
        }
        const SampleRecord* record = rows->record(row);
        if (!record) return;
        const bool missing = list() && list()->isNotFound(*record);
        QColor pen = text;
        if (missing) pen.setAlphaF(0.45f);
        painter->setPen(pen);
        const QFontMetrics metrics(painter->font());
        const QHeaderView* top = header();
        for (int visual = 0; visual < top->count(); ++visual) {
            const int logical = top->logicalIndex(visual);
            if (top->isSectionHidden(logical)) continue;
            const int x = top->sectionViewportPosition(logical);
            const int width = top->sectionSize(logical);
            if (x + width < line.left() || x > line.right()) continue;
            const auto& column = columns()[static_cast<std::size_t>(logical)];
            if (logical == nameSection) {
                drawName(painter, QRect(x, line.top(), width, line.height()), *record, pen, secondary);
                continue;
            }
            const QString cellText = qt(column.text(*record));
            if (cellText.isEmpty()) continue;
            const QRect cell(x + cellPadding, line.top(), width - 2 * cellPadding, line.height());
            const QString shown =
                metrics.elidedText(cellText, column.truncatesHead ? Qt::ElideLeft : Qt::ElideRight, cell.width());
            painter->drawText(cell, (alignsRight(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter, shown);
        }
    }

    // The name cell of a sample: disclosure, favourite star, name, the best
    // matching moment, a drum track badge and the indexing spinner.
    void drawName(QPainter* painter, const QRect& cell, const SampleRecord& record, const QColor& pen,
                  const QColor& secondary) const {
        const QFontMetrics metrics(painter->font());
        int left = cell.left() + cellPadding;
        int right = cell.right() - cellPadding;
        if (list()) {
            const ListLines& lines = list()->lines();
            if (const auto disclosure =
                    LibraryRowWords::Disclosure::of(lines.timestampDisclosure(record), lines.joinedExpanded(record))) {
                painter->setPen(secondary);
                painter->drawText(QRect(left - 2, cell.top(), disclosureWidth, cell.height()), Qt::AlignCenter,
                                  disclosure->isExpanded ? QStringLiteral("▾") : QStringLiteral("▸"));
            }
            left += disclosureWidth;
        }
        if (record.favorite) {
            painter->setPen(QColor(0xE5, 0xA5, 0x0A));
            painter->drawText(QRect(left, cell.top(), 14, cell.height()), Qt::AlignCenter, QStringLiteral("★"));
            left += 16;
        }
        if (list()) {
            if (record.status == SampleStatus::pending) {
                const int size = 10;
                const QRect ring(right - size, cell.center().y() - size / 2, size, size);
                painter->setPen(QPen(secondary, 1.5));
                painter->drawArc(ring, 90 * 16, -270 * 16);
                right -= size + 4;
            }
            if (const auto track = list()->drumTrack(record.id)) {
                const QString badge = QStringLiteral("D%1").arg(*track);
                const int width = metrics.horizontalAdvance(badge) + 8;
                const QRect box(right - width, cell.center().y() - 8, width, 16);
                painter->setPen(secondary);
                painter->drawRoundedRect(box, 4, 4);
                painter->drawText(box, Qt::AlignCenter, badge);
                right -= width + 4;
            }
            if (const auto match = list()->match(record.id)) {
                if (const auto best = match->bestShown()) {
                    QString words = qt("at " + Format::timestamp(best->start));
                    const auto disclosure = LibraryRowWords::Disclosure::of(list()->lines().timestampDisclosure(record),
                                                                            std::nullopt);
                    if (disclosure && disclosure->hidden > 0) words += QStringLiteral("  +%1").arg(disclosure->hidden);
                    const int width = metrics.horizontalAdvance(words);
                    painter->setPen(secondary);
                    painter->drawText(QRect(right - width, cell.top(), width, cell.height()),
                                      Qt::AlignRight | Qt::AlignVCenter, words);
                    right -= width + 8;
                }
            }
        }
        painter->setPen(pen);
        const QRect text(left, cell.top(), std::max(0, right - left), cell.height());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                          metrics.elidedText(qt(record.name), Qt::ElideRight, text.width()));
    }

    // Child lines span the row from under their sample's name.
    void drawChild(QPainter* painter, const QRect& line, std::int64_t row, const QColor& text,
                   const QColor& secondary) const {
        const ListLines& lines = list()->lines();
        const int origin = nameCell(line).left();
        const QFontMetrics metrics(painter->font());
        painter->save();
        if (const auto* folder = lines.folder(row)) {
            const auto words = LibraryRowWords::folder(folder->folder, folder->expanded);
            int x = origin + folder->depth * folderStep + folderInset;
            painter->setPen(secondary);
            painter->drawText(QRect(x, line.top(), 10, line.height()), Qt::AlignCenter,
                              folder->expanded ? QStringLiteral("▾") : QStringLiteral("▸"));
            x += 16;
            painter->drawText(QRect(x, line.top(), 14, line.height()), Qt::AlignCenter, QStringLiteral("▰"));
            x += 20;
            QFont bold = painter->font();
            bold.setWeight(QFont::DemiBold);
            painter->setFont(bold);
            painter->setPen(text);
            const int nameWidth = QFontMetrics(bold).horizontalAdvance(qt(words.name));
            painter->drawText(QRect(x, line.top(), nameWidth + 2, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              qt(words.name));
            painter->setFont(font());
            painter->setPen(secondary);
            painter->drawText(QRect(x + nameWidth + 8, line.top(), 80, line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              qt(words.count));
            painter->restore();
            return;
        }
        const SampleRecord* source = rows->record(row);
        const bool disabled = source && list()->isNotFound(*source);
        if (disabled) painter->setOpacity(dimmed);
        int x = origin + childInset;
        const int end = line.right() - cellPadding;
        if (const auto part = lines.joinedPart(row)) {
            const auto words = LibraryRowWords::joinedPart(*part, source);
            painter->setPen(secondary);
            painter->drawText(QRect(x, line.top(), 14, line.height()), Qt::AlignCenter, QStringLiteral("∿"));
            x += 20;
            int nameEnd = end;
            if (!words.inLibrary) {
                QFont small = font();
                small.setPointSizeF(small.pointSizeF() * 0.85);
                painter->setFont(small);
                const QString note = qt(LibraryRowWords::notInLibrary);
                const int width = QFontMetrics(small).horizontalAdvance(note);
                const int nameWidth = metrics.horizontalAdvance(qt(words.name));
                const int at = std::min(x + nameWidth + 8, end - width);
                painter->drawText(QRect(at, line.top(), width, line.height()), Qt::AlignLeft | Qt::AlignVCenter, note);
                painter->setFont(font());
                nameEnd = at - 6;
            }
            painter->setPen(source ? text : secondary);
            painter->drawText(QRect(x, line.top(), std::max(0, nameEnd - x), line.height()),
                              Qt::AlignLeft | Qt::AlignVCenter,
                              metrics.elidedText(qt(words.name), Qt::ElideRight, std::max(0, nameEnd - x)));
        } else if (const auto moment = lines.timestamp(row)) {
            painter->setPen(secondary);
            painter->drawText(QRect(x, line.top(), 14, line.height()), Qt::AlignCenter, QStringLiteral("♪"));
            x += 20;
            painter->setPen(text);
            painter->drawText(QRect(x, line.top(), std::max(0, end - x), line.height()), Qt::AlignLeft | Qt::AlignVCenter,
                              qt(LibraryRowWords::timestamp(*moment).text));
        }
        painter->restore();
    }

    void mousePressEvent(QMouseEvent* event) override {
        range.reset();
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid() || event->button() != Qt::LeftButton) {
            QTreeView::mousePressEvent(event);
            return;
        }
        const std::int64_t row = index.row();
        if (list()) {
            if (const auto* folder = list()->lines().folder(row)) {
                if (list()->lines().pool) {
                    const PoolLayout& pool = *list()->lines().pool;
                    if (onFolderToggle) onFolderToggle(pool.drive, folder->folder.path, pool.set);
                }
                return;
            }
            const int x = event->position().toPoint().x() - header()->sectionViewportPosition(nameSection);
            const SampleRecord* record = rows->record(row);
            if (record && !rows->isChild(row) && x >= cellPadding - 2 && x < cellPadding + disclosureWidth &&
                LibraryRowWords::Disclosure::of(list()->lines().timestampDisclosure(*record),
                                                list()->lines().joinedExpanded(*record))) {
                const SampleRecord toggled = *record;
                list()->toggle(toggled);
                return;
            }
        }
        if (!selectable(row)) return;
        selected.resize(static_cast<std::size_t>(rows->count()), 0);
        const auto modifiers = event->modifiers();
        if (modifiers & Qt::ShiftModifier && anchor >= 0) {
            selectOnly(std::min(anchor, row), std::max(anchor, row));
        } else if (modifiers & Qt::ControlModifier) {
            selected[static_cast<std::size_t>(row)] ^= 1;
            anchor = row;
        } else {
            selectOnly(row, row);
            anchor = row;
        }
        setCurrentIndex(index);
        viewport()->update();
    }

    void keyPressEvent(QKeyEvent* event) override {
        const bool up = event->key() == Qt::Key_Up;
        const bool down = event->key() == Qt::Key_Down;
        const auto held = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
        if ((up || down) && held == Qt::ShiftModifier) {
            const auto run = range.extend(down ? 1 : -1, selectedRows(), currentIndex().row(), rows->count(),
                                          [this](std::int64_t row) { return selectable(row); });
            if (run) {
                selectOnly(run->first, run->second);
                scrollTo(model()->index(static_cast<int>(range.cursorRow), 0));
            }
            return;
        }
        if ((up || down) && held == Qt::NoModifier) {
            std::int64_t row = currentIndex().isValid() ? currentIndex().row() : -1;
            do {
                row += down ? 1 : -1;
            } while (row >= 0 && row < rows->count() && !selectable(row));
            if (row >= 0 && row < rows->count()) {
                range.reset();
                selectOnly(row, row);
                anchor = row;
                setCurrentIndex(model()->index(static_cast<int>(row), 0));
                scrollTo(currentIndex());
            }
            return;
        }
        QTreeView::keyPressEvent(event);
    }

    bool viewportEvent(QEvent* event) override {
        if (event->type() == QEvent::ToolTip && toolTipAt) {
            auto* help = static_cast<QHelpEvent*>(event);
            if (const auto tip = toolTipAt(help->pos())) {
                QToolTip::showText(help->globalPos(), asTyped(*tip), viewport());
            } else {
                QToolTip::hideText();
                event->ignore();
            }
            return true;
        }
        return QTreeView::viewportEvent(event);
    }

    void resizeEvent(QResizeEvent* event) override {
        QTreeView::resizeEvent(event);
        fitName();
    }

    // Name takes what the other shown columns leave, never below its minimum.
    void fitName() {
        QHeaderView* top = header();
        int others = 0;
        for (int section = 0; section < top->count(); ++section)
            if (section != nameSection && !top->isSectionHidden(section)) others += top->sectionSize(section);
        const int least = static_cast<int>(columns()[nameSection].minWidth);
        const int wanted = std::max(least, viewport()->width() - others);
        if (top->sectionSize(nameSection) != wanted) top->resizeSection(nameSection, wanted);
    }

    // Tool tips show their text as typed, never as markup.
    static QString asTyped(const std::string& text) {
        return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(qt(text).toHtmlEscaped());
    }

    std::function<std::optional<std::string>(const QPoint&)> toolTipAt;
    std::function<void(const std::string&, const std::vector<std::string>&, const std::optional<std::string>&)>
        onFolderToggle;
};

// The table as the list's coordinator drives it.
class ViewTable final : public ListTable {
public:
    explicit ViewTable(RowsView& view) : view_(view) {}

    void reloadAll() override {
        view_.selected.assign(static_cast<std::size_t>(view_.rows->count()), 0);
        view_.anchor = -1;
        view_.range.reset();
        view_.rows->reset();
    }
    void rowCountChanged(std::int64_t from, std::int64_t to) override {
        view_.rows->resize(from, to);
        view_.selected.resize(static_cast<std::size_t>(to), 0);
    }
    void refreshRows(const std::vector<std::int64_t>& rows) override {
        for (const std::int64_t row : rows) {
            const QModelIndex index = view_.model()->index(static_cast<int>(row), 0);
            QRect line = view_.visualRect(index);
            line.setLeft(0);
            line.setRight(view_.viewport()->width());
            view_.viewport()->update(line);
        }
    }
    void refreshVisibleRows() override { view_.viewport()->update(); }
    std::vector<std::int64_t> visibleRows() const override {
        std::vector<std::int64_t> out;
        const int first = view_.indexAt(QPoint(1, 1)).row();
        if (first < 0) return out;
        int last = view_.indexAt(QPoint(1, view_.viewport()->height() - 1)).row();
        if (last < 0) last = static_cast<int>(view_.rows->count()) - 1;
        for (int row = first; row <= last; ++row) out.push_back(row);
        return out;
    }
    std::vector<std::int64_t> selectedRows() const override { return view_.selectedRows(); }
    void selectRows(const std::vector<std::int64_t>& rows) override {
        view_.selected.assign(static_cast<std::size_t>(view_.rows->count()), 0);
        for (const std::int64_t row : rows)
            if (row >= 0 && row < view_.rows->count()) view_.selected[static_cast<std::size_t>(row)] = 1;
        view_.viewport()->update();
    }
    std::optional<LibrarySortChoice> shownSort() const override { return shown_; }
    void showSort(const LibrarySortChoice& sort) override {
        shown_ = sort;
        for (std::size_t i = 0; i < columns().size(); ++i) {
            if (columns()[i].sort != sort.column) continue;
            QHeaderView* header = view_.header();
            const QSignalBlocker quiet(header);
            header->setSortIndicator(static_cast<int>(i), sort.ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        }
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

struct LibraryTable::Impl {
    RowsView* view = nullptr;
    RowsModel* model = nullptr;
    std::unique_ptr<ViewTable> table;
    std::unique_ptr<LibraryListCoordinator> list;
    AppModel* app = nullptr;
    MainQueue* queue = nullptr;
    Preferences* preferences = nullptr;
    std::set<std::string> hidden;
    bool updateQueued = false;
    std::shared_ptr<Impl*> self = std::make_shared<Impl*>(this);
    std::vector<Signal<>::Connection> connections;

    ~Impl() { *self = nullptr; }

    void queueUpdate() {
        if (updateQueued || !queue) return;
        updateQueued = true;
        queue->post([weak = std::weak_ptr<Impl*>(self)] {
            const auto alive = weak.lock();
            if (!alive || !*alive) return;
            Impl& impl = **alive;
            impl.updateQueued = false;
            if (impl.list) impl.list->update();
        });
    }

    void saveColumns() {
        if (!preferences) return;
        const QByteArray state = view->header()->saveState();
        preferences->set(LibraryListColumns::columnStateKey,
                         std::vector<std::uint8_t>(state.begin(), state.end()));
    }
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
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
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
    for (std::size_t i = 0; i < columns().size(); ++i) {
        const auto& column = columns()[i];
        const int section = static_cast<int>(i);
        header->resizeSection(section, static_cast<int>(column.width));
        header->setSectionHidden(section, column.hiddenByDefault);
    }
    QObject::connect(header, &QHeaderView::sectionResized, view, [this, header, view](int section, int, int size) {
        const int least = static_cast<int>(columns()[static_cast<std::size_t>(section)].minWidth);
        if (size < least) {
            header->resizeSection(section, least);
            return;
        }
        if (section != nameSection) view->fitName();
        impl_->saveColumns();
    });
    QObject::connect(header, &QHeaderView::sectionMoved, view, [this] { impl_->saveColumns(); });
    QObject::connect(header, &QHeaderView::sectionClicked, view, [this](int section) {
        if (onSortClicked) onSortClicked(columns()[static_cast<std::size_t>(section)].sort);
    });
    header->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(header, &QHeaderView::customContextMenuRequested, view, [this, header](const QPoint& at) {
        QMenu menu;
        for (const ColumnItem& item : headerMenu()) {
            QAction* action = menu.addAction(qt(item.title));
            action->setCheckable(true);
            action->setChecked(item.shown);
            QObject::connect(action, &QAction::triggered, header, [this, id = item.id] { toggleColumn(id); });
        }
        menu.exec(header->mapToGlobal(at));
    });
    view->toolTipAt = [this](const QPoint& at) { return toolTip(at); };
    impl_->view = view;
    impl_->model = model;
}

LibraryTable::~LibraryTable() {
    impl_->connections.clear();
    if (impl_->model) impl_->model->list = nullptr;
}

QWidget* LibraryTable::widget() const {
    return impl_->view;
}

void LibraryTable::setSource(LibraryTableSource source) {
    impl_->model->source = std::move(source);
    reload();
}

void LibraryTable::attach(AppModel& model, MainQueue& queue, Preferences& preferences) {
    Impl& impl = *impl_;
    impl.app = &model;
    impl.queue = &queue;
    impl.preferences = &preferences;
    impl.list = std::make_unique<LibraryListCoordinator>(ListModel::of(model), queue);
    impl.table = std::make_unique<ViewTable>(*impl.view);
    impl.list->attach(impl.table.get());
    impl.model->list = impl.list.get();
    impl.view->onFolderToggle = [&model](const std::string& drive, const std::vector<std::string>& path,
                                         const std::optional<std::string>& set) {
        model.togglePoolFolder(drive, path, set);
    };

    // Widths and order first, then which columns show; Name always does.
    QHeaderView* header = impl.view->header();
    if (const auto state = preferences.data(LibraryListColumns::columnStateKey)) {
        const QSignalBlocker quiet(header);
        header->restoreState(QByteArray(reinterpret_cast<const char*>(state->data()), static_cast<qsizetype>(state->size())));
    }
    impl.hidden = LibraryListColumns::hidden(preferences);
    for (std::size_t i = 0; i < columns().size(); ++i) {
        const int section = static_cast<int>(i);
        header->setSectionHidden(section, section != nameSection && impl.hidden.contains(std::string(columns()[i].id())));
        const int least = static_cast<int>(columns()[i].minWidth);
        if (header->sectionSize(section) < least) header->resizeSection(section, least);
    }
    impl.view->fitName();

    const auto watch = [&impl](const std::vector<std::pair<std::string_view, const ObservedBase*>>& fields,
                               std::initializer_list<std::string_view> names) {
        for (const auto& [name, field] : fields) {
            if (std::find(names.begin(), names.end(), name) == names.end()) continue;
            impl.connections.push_back(field->changed().connect([&impl] { impl.queueUpdate(); }));
        }
    };
    watch(model.observables(), {"visibleRows", "listViewRevision", "recordChangeRevision", "joinedLinksRevision",
                                "unavailableRootIDs", "soundSegments", "soundSearchState", "sampleByID"});
    watch(model.selectionState().observables(), {"ids"});
    watch(model.drums().observables(), {"pattern"});
    impl.connections.push_back(model.listChanged.connect([&impl] { impl.queueUpdate(); }));
    impl.connections.push_back(model.poolLayoutChanged.connect([&impl] { impl.queueUpdate(); }));
    update();
}

LibraryListCoordinator* LibraryTable::list() const {
    return impl_->list.get();
}

void LibraryTable::update() {
    if (impl_->list) impl_->list->update();
}

void LibraryTable::reload() {
    impl_->view->selected.assign(static_cast<std::size_t>(impl_->model->count()), 0);
    impl_->view->anchor = -1;
    impl_->model->reset();
    if (impl_->list) impl_->list->applySelection(impl_->app->selectionState().selectedIDs());
}

void LibraryTable::showSort(const LibrarySortChoice& sort) {
    if (impl_->table) {
        impl_->table->showSort(sort);
        return;
    }
    ViewTable(*impl_->view).showSort(sort);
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

std::vector<std::int64_t> LibraryTable::selectedRows() const {
    return impl_->view->selectedRows();
}

std::vector<LibraryTable::Line> LibraryTable::lines(std::int64_t limit) const {
    std::vector<Line> out;
    const RowsModel& model = *impl_->model;
    const std::int64_t count = std::min(limit, model.count());
    for (std::int64_t row = 0; row < count; ++row) {
        Line line;
        line.row = row;
        const SampleRecord* record = model.record(row);
        if (record) line.id = record->id;
        const ListLines* lines = model.list ? &model.list->lines() : nullptr;
        if (lines && lines->folder(row)) {
            line.kind = "folder";
        } else if (lines && lines->joinedPart(row)) {
            line.kind = "part";
        } else if (lines && lines->timestamp(row)) {
            line.kind = "timestamp";
        } else {
            line.kind = "sample";
        }
        line.text = line.kind == "sample" ? (record ? record->name : "") : model.childText(row);
        out.push_back(std::move(line));
    }
    return out;
}

std::optional<std::string> LibraryTable::toolTip(const QPoint& point) const {
    const RowsView& view = *impl_->view;
    const QModelIndex index = view.indexAt(point);
    if (!index.isValid()) return std::nullopt;
    const std::int64_t row = index.row();
    const RowsModel& model = *impl_->model;
    if (const LibraryListCoordinator* list = model.list) {
        const ListLines& lines = list->lines();
        if (const auto* folder = lines.folder(row)) return folder->folder.id();
        if (const auto part = lines.joinedPart(row)) {
            const SampleRecord* source = model.record(row);
            return (source ? source->url() : part->sourceURL).string();
        }
        if (const auto moment = lines.timestamp(row)) return LibraryRowWords::timestamp(*moment).spoken;
    }
    const SampleRecord* record = model.record(row);
    if (!record) return std::nullopt;
    const int column = index.column();
    if (column == nameSection && model.list) {
        const int x = point.x() - view.header()->sectionViewportPosition(nameSection);
        if (x < cellPadding + disclosureWidth) {
            const ListLines& lines = model.list->lines();
            if (const auto disclosure =
                    LibraryRowWords::Disclosure::of(lines.timestampDisclosure(*record), lines.joinedExpanded(*record)))
                return disclosure->toolTip;
        }
    }
    const std::string text = columns()[static_cast<std::size_t>(column)].text(*record);
    if (text.empty()) return std::nullopt;
    return text;
}

std::vector<LibraryTable::ColumnItem> LibraryTable::headerMenu() const {
    const QHeaderView* header = impl_->view->header();
    std::vector<ColumnItem> out;
    for (const auto& item : LibraryListColumns::headerMenu(
             [&](std::string_view id) { return !header->isSectionHidden(sectionOf(id)); }))
        out.push_back({item.id, item.title, item.checked});
    return out;
}

void LibraryTable::toggleColumn(const std::string& id) {
    Impl& impl = *impl_;
    InMemoryPreferences scratch;
    Preferences& preferences = impl.preferences ? *impl.preferences : scratch;
    if (!LibraryListColumns::toggle(preferences, impl.hidden, id)) return;
    impl.view->header()->setSectionHidden(sectionOf(id), impl.hidden.contains(id));
    impl.view->fitName();
    impl.saveColumns();
    impl.view->viewport()->update();
}

}  // namespace velk
