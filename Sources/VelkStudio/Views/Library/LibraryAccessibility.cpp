/*
 * Presents the library's tree view to assistive technology as a table of rows, cells and the items
 * inside them, built only as they are asked for. Qt reaches the table through a factory that looks
 * the view up in a shared map of trees; the table, its rows and their cells then ask the tree,
 * which reads texts and selection from the list coordinator and rectangles from the view. Built
 * elements stay cached until invalidateAXLines drops them, so changed rows or columns must be
 * reported there. Elements reach the tree through a weak link and answer emptily once it is gone.
 */
#include "VelkStudio/Views/Library/LibraryAccessibility.hpp"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QAccessibleTableModelChangeEvent>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

#include "VelkStudio/Composition/Library/LibraryAXLine.hpp"
#include "VelkStudio/Composition/Library/LibraryColumn.hpp"
#include "VelkStudio/Coordination/LibraryList/LibraryListCoordinator.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

// Maps each view to its tree. The tree's constructor adds the entry and its destructor removes it,
// so an entry found here points to a living tree. Keys are compared by address and not
// dereferenced.
QHash<const QObject*, LibraryAXTree*>& trees() {
    static QHash<const QObject*, LibraryAXTree*> made;
    return made;
}

// Keeps an absent text apart from an empty one.
std::optional<QString> optionalText(const std::optional<std::string>& text) {
    return text ? std::optional(qs(*text)) : std::nullopt;
}

QAccessible::Role roleOf(LibraryAXRole role) {
    switch (role) {
        case LibraryAXRole::cell: return QAccessible::Cell;
        case LibraryAXRole::image: return QAccessible::Graphic;
        case LibraryAXRole::staticText: return QAccessible::StaticText;
        case LibraryAXRole::button: return QAccessible::Button;
    }
    // Reached only by a value outside the enumeration; such an element reads as plain text.
    return QAccessible::StaticText;
}

// Compares addresses only, so the child is never dereferenced and may be of any element type.
// Gives -1 when it is not in the list.
template <typename Element>
int indexIn(const std::vector<Element*>& elements, const QAccessibleInterface* child) {
    for (std::size_t i = 0; i < elements.size(); ++i)
        if (elements[i] == child) return static_cast<int>(i);
    return -1;
}

// The list view itself: a table whose children are the rows, made when asked.
class LibraryAXTableElement final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    LibraryAXTableElement(QWidget* view, std::weak_ptr<LibraryAXTree*> owner)
        : QAccessibleWidget(view, QAccessible::Table), owner_(std::move(owner)) {}

    // Null in two cases: the shared holder is gone, or the tree's destructor has already cleared
    // the pointer in it. Ask again in each method instead of keeping the result.
    LibraryAXTree* tree() const {
        const auto alive = owner_.lock();
        return alive ? *alive : nullptr;
    }

    // The header is not counted as a child, so a child's index is its row number.
    int childCount() const override {
        LibraryAXTree* t = tree();
        return t ? static_cast<int>(t->rowCount()) : 0;
    }
    QAccessibleInterface* child(int index) const override {
        LibraryAXTree* t = tree();
        return t ? t->axRow(index) : nullptr;
    }
    // A row's stored number is not enough: the element must also be the one the tree holds for
    // that number now. The range is checked first because axRow returns null past the end.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const LibraryAXRowElement*>(child);
        LibraryAXTree* t = tree();
        if (!row || !t || row->index() >= t->rowCount() || t->axRow(row->index()) != row) return -1;
        return static_cast<int>(row->index());
    }
    // Takes screen coordinates, while indexAt expects the viewport's. Gives the row, not the cell,
    // and null where no row lies, such as below the last one.
    QAccessibleInterface* childAt(int x, int y) const override {
        LibraryAXTree* t = tree();
        if (!t) return nullptr;
        const QPoint at = t->view()->viewport()->mapFromGlobal(QPoint(x, y));
        const QModelIndex index = t->view()->indexAt(at);
        return index.isValid() ? t->axRow(index.row()) : nullptr;
    }
    // The current row counts as focused only while the view itself has the keyboard focus.
    QAccessibleInterface* focusChild() const override {
        LibraryAXTree* t = tree();
        if (!t || !t->view()->hasFocus()) return nullptr;
        const QModelIndex current = t->view()->currentIndex();
        return current.isValid() ? t->axRow(current.row()) : nullptr;
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    // The column is a position in the row's list of cells, not a header section number. A row that
    // doesn't exist or a position out of range gives null.
    QAccessibleInterface* cellAt(int row, int column) const override {
        LibraryAXTree* t = tree();
        LibraryAXRowElement* element = t ? t->axRow(row) : nullptr;
        if (!element) return nullptr;
        const auto& cells = element->cellElements();
        return column >= 0 && column < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(column)]
                                                                       : nullptr;
    }
    // Selection is kept by whole rows, so the cell and column questions are answered with none,
    // and selecting a column is refused.
    int selectedCellCount() const override { return 0; }
    QList<QAccessibleInterface*> selectedCells() const override { return {}; }
    QString columnDescription(int column) const override {
        LibraryAXTree* t = tree();
        if (!t || column < 0 || column >= static_cast<int>(t->axColumns().size())) return {};
        // Turns a position among the shown columns into a header section, which also indexes
        // LibraryColumn::all(); the two must keep the same order. With sections 2, 0, 3 shown,
        // column 1 gives section 0 and so the title of the first library column.
        const auto section = static_cast<std::size_t>(t->axColumns()[static_cast<std::size_t>(column)]);
        const auto& all = LibraryColumn::all();
        return section < all.size() ? qs(all[section].title) : QString();
    }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override {
        LibraryAXTree* t = tree();
        return t ? static_cast<int>(t->axColumns().size()) : 0;
    }
    int rowCount() const override { return childCount(); }
    QList<int> selectedColumns() const override { return {}; }
    // Read from the coordinator at each call, so no second copy of the selection can go stale. Row
    // numbers narrow from 64 bits to the int that Qt's interface uses.
    QList<int> selectedRows() const override {
        QList<int> rows;
        LibraryAXTree* t = tree();
        if (LibraryListCoordinator* list = t ? t->list() : nullptr)
            for (const std::int64_t row : list->axSelectedRows()) rows.push_back(static_cast<int>(row));
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        LibraryAXTree* t = tree();
        LibraryListCoordinator* list = t ? t->list() : nullptr;
        return list && list->axIsSelected(row);
    }
    bool selectRow(int row) override { return select(row, true); }
    bool unselectRow(int row) override { return select(row, false); }
    bool selectColumn(int) override { return false; }
    bool unselectColumn(int) override { return false; }
    // Nothing to update here: the tree drops its outdated elements itself before it sends such an
    // event.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    // Success is judged by reading the selection back, so a request the coordinator doesn't carry
    // out returns false. Asking for a state the row already has returns true if it still holds.
    bool select(int row, bool selected) {
        LibraryAXTree* t = tree();
        LibraryListCoordinator* list = t ? t->list() : nullptr;
        if (!list) return false;
        list->axSelect(row, selected);
        return isRowSelected(row) == selected;
    }

    std::weak_ptr<LibraryAXTree*> owner_;
};

// Answers for our list views before Qt's own interface does.
QAccessibleInterface* libraryAccessibleFactory(const QString&, QObject* object) {
    // A null answer for any other object lets Qt go on to its own interfaces. The element gets
    // only a weak link, since Qt keeps it and it may outlive the tree.
    const auto found = trees().constFind(object);
    if (found == trees().constEnd()) return nullptr;
    return new LibraryAXTableElement(static_cast<QWidget*>(object), (*found)->self());
}

}  // namespace

// Deletes the element and removes it from Qt's cache by its id. The pointer is dead afterwards, so
// whoever holds it must clear it or have let go of it already.
void releaseAccessible(QAccessibleInterface* element) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(element));
}

// ---- Rows ---------------------------------------------------------------------

LibraryAXRowElement::LibraryAXRowElement(std::int64_t index, std::weak_ptr<LibraryAXTree*> owner)
    : index_(index), owner_(std::move(owner)) {}

LibraryAXRowElement::~LibraryAXRowElement() = default;

LibraryAXTree* LibraryAXRowElement::tree() const {
    const auto alive = owner_.lock();
    return alive ? *alive : nullptr;
}

// Makes the cells at the first request and keeps them until dropCells. An empty result is kept
// too: a row asked while the coordinator has no line for it stays without cells until it is
// invalidated. Setting the parent here is what lets a cell find its row, its selection and its
// table.
const std::vector<LibraryAXContentElement*>& LibraryAXRowElement::cellElements() {
    if (!cells_) {
        LibraryAXTree* t = tree();
        cells_ = t ? t->axCells(index_) : std::vector<LibraryAXContentElement*>{};
        for (LibraryAXContentElement* cell : *cells_) cell->setParent(this);
    }
    return *cells_;
}

// The list is emptied before anything is deleted, so the row never holds pointers to dead cells.
// Leaves go before their cell because the cell's own list is needed to find them, and deleting a
// cell doesn't delete its leaves.
void LibraryAXRowElement::dropCells() {
    if (!cells_) return;
    const auto cells = std::move(*cells_);
    cells_.reset();
    for (LibraryAXContentElement* cell : cells) {
        for (LibraryAXContentElement* leaf : cell->children()) releaseAccessible(leaf);
        releaseAccessible(cell);
    }
}

bool LibraryAXRowElement::axIsSelected() const {
    LibraryAXTree* t = tree();
    LibraryListCoordinator* list = t ? t->list() : nullptr;
    return list && list->axIsSelected(index_);
}

void LibraryAXRowElement::axSetSelected(bool selected) {
    LibraryAXTree* t = tree();
    if (LibraryListCoordinator* list = t ? t->list() : nullptr) list->axSelect(index_, selected);
}

// Turns false when the list shrinks below this row: with 10 rows left, row 9 is valid and row 10
// is not. Without a coordinator the count is 0 and no row is valid.
bool LibraryAXRowElement::isValid() const {
    LibraryAXTree* t = tree();
    return t && index_ < t->rowCount();
}

// Searches only cells already made and builds none, so it gives null until the cells have been
// asked for by another route.
QAccessibleInterface* LibraryAXRowElement::childAt(int x, int y) const {
    if (!cells_) return nullptr;
    for (LibraryAXContentElement* cell : *cells_)
        if (cell->rect().contains(x, y)) return cell;
    return nullptr;
}

// Asks Qt for the view's interface, which the factory supplies as the table element, so the row
// needs no pointer of its own to the table.
QAccessibleInterface* LibraryAXRowElement::parent() const {
    LibraryAXTree* t = tree();
    return t ? QAccessible::queryAccessibleInterface(t->view()) : nullptr;
}

// The const_cast is needed because Qt's query is const while the first request fills the cell
// cache.
QAccessibleInterface* LibraryAXRowElement::child(int index) const {
    const auto& cells = const_cast<LibraryAXRowElement*>(this)->cellElements();
    return index >= 0 && index < static_cast<int>(cells.size()) ? cells[static_cast<std::size_t>(index)] : nullptr;
}

int LibraryAXRowElement::childCount() const {
    return static_cast<int>(const_cast<LibraryAXRowElement*>(this)->cellElements().size());
}

// A child of this row can exist only once the cells are made, so an unfilled cache means -1 and
// nothing is built.
int LibraryAXRowElement::indexOfChild(const QAccessibleInterface* child) const {
    return cells_ ? indexIn(*cells_, child) : -1;
}

// The row has no text of its own; its cells carry the names and values.
QString LibraryAXRowElement::text(QAccessible::Text) const {
    return {};
}

QRect LibraryAXRowElement::rect() const {
    LibraryAXTree* t = tree();
    return t ? t->axFrame(index_) : QRect();
}

QAccessible::State LibraryAXRowElement::state() const {
    QAccessible::State state;
    LibraryAXTree* t = tree();
    LibraryListCoordinator* list = t ? t->list() : nullptr;
    // With the tree or its coordinator gone, the element reports itself invalid rather than merely
    // unselected.
    if (!list) {
        state.invalid = true;
        return state;
    }
    state.selectable = list->shouldSelectRow(index_);
    state.multiSelectable = true;
    state.selected = axIsSelected();
    return state;
}

// ---- Cells and what is inside them --------------------------------------------

LibraryAXContentElement::LibraryAXContentElement(QAccessible::Role role, Frame frame, std::optional<QString> value,
                                                 std::optional<QString> label, bool isEnabled,
                                                 std::optional<int> row, std::optional<int> column,
                                                 std::vector<LibraryAXContentElement*> children)
    : role_(role),
      frame_(std::move(frame)),
      value_(std::move(value)),
      label_(std::move(label)),
      isEnabled_(isEnabled),
      row_(row),
      column_(column),
      children_(std::move(children)) {
    // Leaves are made before their cell, so their parent can be set only here.
    for (LibraryAXContentElement* child : children_) child->setParent(this);
}

LibraryAXContentElement::~LibraryAXContentElement() = default;

QAccessibleInterface* LibraryAXContentElement::childAt(int x, int y) const {
    for (LibraryAXContentElement* child : children_)
        if (child->rect().contains(x, y)) return child;
    return nullptr;
}

QAccessibleInterface* LibraryAXContentElement::child(int index) const {
    return index >= 0 && index < childCount() ? children_[static_cast<std::size_t>(index)] : nullptr;
}

int LibraryAXContentElement::indexOfChild(const QAccessibleInterface* child) const {
    return indexIn(children_, child);
}

// The label is read as the name and the value as the value; a missing one, or any other kind of
// text, gives an empty string.
QString LibraryAXContentElement::text(QAccessible::Text t) const {
    switch (t) {
        case QAccessible::Name: return label_.value_or(QString());
        case QAccessible::Value: return value_.value_or(QString());
        default: return {};
    }
}

QAccessible::State LibraryAXContentElement::state() const {
    QAccessible::State state;
    state.disabled = !isEnabled_;
    // Only a cell reports selection; an item inside it leaves the flag unset.
    if (role_ == QAccessible::Cell) state.selected = isSelected();
    return state;
}

// Every element of this class has the cell methods, but only one with the cell role may offer
// them, or Qt would treat a leaf as a table cell.
void* LibraryAXContentElement::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TableCellInterface && role_ == QAccessible::Cell)
        return static_cast<QAccessibleTableCellInterface*>(this);
    return nullptr;
}

// Selection belongs to the row. A leaf's parent is a cell, so the cast fails and the answer is
// false.
bool LibraryAXContentElement::isSelected() const {
    const auto* row = dynamic_cast<const LibraryAXRowElement*>(parent_);
    return row && row->axIsSelected();
}

// Two steps up from a cell: its row, then the row's parent, which is the table.
QAccessibleInterface* LibraryAXContentElement::table() const {
    return parent_ ? parent_->parent() : nullptr;
}

LibraryAXPressElement::LibraryAXPressElement(Frame frame, QString label, bool isEnabled, std::function<void()> press)
    : LibraryAXContentElement(QAccessible::Button, std::move(frame), std::nullopt, std::move(label), isEnabled, std::nullopt,
                              std::nullopt, {}),
      press_(std::move(press)) {}

// The press action is offered here; other requests go to the base class, which offers no cell
// interface to a button.
void* LibraryAXPressElement::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return LibraryAXContentElement::interface_cast(type);
}

QStringList LibraryAXPressElement::actionNames() const {
    return {pressAction()};
}

void LibraryAXPressElement::doAction(const QString& actionName) {
    if (actionName != pressAction() || !press_) return;
    // Pressing reloads the rows, which deletes this element: the action runs
    // from a copy and nothing of this element is touched afterwards.
    const std::function<void()> press = press_;
    press();
}

// ---- The tree -----------------------------------------------------------------

LibraryAXTree::LibraryAXTree(QTreeView* view, std::function<LibraryListCoordinator*()> list)
    : view_(view), list_(std::move(list)), self_(std::make_shared<LibraryAXTree*>(this)) {
    QAccessible::installFactory(&libraryAccessibleFactory);
    // From here on the factory recognises the view; before this it would leave the view to Qt's
    // own interface.
    trees().insert(view, this);
    // Moved, resized or hidden columns describe every line anew.
    QHeaderView* header = view->header();
    // Null stands for all rows: the cached column order is dropped along with every cell made from
    // it.
    const auto columnsChanged = [this] { invalidateAXLines(nullptr); };
    QObject::connect(header, &QHeaderView::sectionMoved, view, columnsChanged);
    QObject::connect(header, &QHeaderView::sectionResized, view, columnsChanged);
    // Rows' frames are worked out when asked, but assistive technology
    // keeps what it was told: a scroll tells it that every shown line moved.
    const auto scrolled = [this] {
        if (!QAccessible::isActive()) return;
        QAccessibleEvent moved(view_, QAccessible::VisibleDataChanged);
        QAccessible::updateAccessibility(&moved);
    };
    QObject::connect(view->verticalScrollBar(), &QScrollBar::valueChanged, view, scrolled);
    QObject::connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, view, scrolled);
}

LibraryAXTree::~LibraryAXTree() {
    *self_ = nullptr;
    // The shared pointer is cleared first, so an element asked from now on finds no tree. The map
    // entry goes next, so no new table element is made for this view, and the remaining elements
    // are released last.
    trees().remove(view_);
    reset(0);
}

std::weak_ptr<LibraryAXTree*> LibraryAXTree::self() const {
    return self_;
}

LibraryAXTree* LibraryAXTree::of(const QObject* view) {
    return trees().value(view, nullptr);
}

// Does nothing for a view that has no tree, so callers needn't check. A null list of rows means
// all of them.
void LibraryAXTree::invalidate(const QObject* view, const std::vector<std::int64_t>* rows) {
    if (LibraryAXTree* tree = of(view)) tree->invalidateAXLines(rows);
}

std::int64_t LibraryAXTree::rowCount() const {
    LibraryListCoordinator* list = list_();
    return list ? list->rowCount() : 0;
}

// Walks only the rows that have elements: with rows 0, 4 and 7 made out of 1000, three are
// released. Cells go before their row, because deleting the row would lose the only list of them.
void LibraryAXTree::reset(std::int64_t count) {
    for (const std::int64_t row : axPopulatedRows_) {
        LibraryAXRowElement* element = axRows_[static_cast<std::size_t>(row)];
        element->dropCells();
        releaseAccessible(element);
    }
    axPopulatedRows_.clear();
    axRows_.assign(static_cast<std::size_t>(count), nullptr);
}

LibraryAXRowElement* LibraryAXTree::axRow(std::int64_t row) {
    const std::int64_t count = rowCount();
    if (row < 0 || row >= count) return nullptr;
    // Sized when first asked. Only invalidation releases elements: a query
    // never deletes one its caller may still hold, nor its own argument.
    if (static_cast<std::int64_t>(axRows_.size()) < count) axRows_.resize(static_cast<std::size_t>(count), nullptr);
    LibraryAXRowElement*& slot = axRows_[static_cast<std::size_t>(row)];
    // Each row has one element, made once and returned again on later calls, which the table's
    // indexOfChild relies on. Noting the row in axPopulatedRows_ is what lets it be found for
    // release later.
    if (!slot) {
        slot = new LibraryAXRowElement(row, self_);
        QAccessible::registerAccessibleInterface(slot);
        axPopulatedRows_.push_back(row);
    }
    return slot;
}

void LibraryAXTree::invalidateAXLines(const std::vector<std::int64_t>* rows) {
    // A new count renumbers the rows, so their elements go now; the next
    // query sizes the rows anew.
    if (static_cast<std::int64_t>(axRows_.size()) != rowCount()) reset(0);
    if (!rows) {
        axVisibleColumns_.reset();
        // The row elements stay, since their numbers still hold; only their contents are made
        // again when next asked for.
        for (const std::int64_t row : axPopulatedRows_) axRows_[static_cast<std::size_t>(row)]->dropCells();
    } else {
        for (const std::int64_t row : *rows) {
            if (row < 0 || row >= static_cast<std::int64_t>(axRows_.size())) continue;
            // Rows nobody has asked about have no element and need no work.
            if (LibraryAXRowElement* element = axRows_[static_cast<std::size_t>(row)]) element->dropCells();
        }
    }
    // The caches above are cleared even when nobody is listening, because elements made earlier
    // may be asked again later. Only the notices are skipped.
    if (!QAccessible::isActive()) return;
    if (!rows) {
        QAccessibleTableModelChangeEvent reset(view_, QAccessibleTableModelChangeEvent::ModelReset);
        QAccessible::updateAccessibility(&reset);
        return;
    }
    for (const std::int64_t row : *rows) {
        QAccessibleTableModelChangeEvent changed(view_, QAccessibleTableModelChangeEvent::DataChanged);
        changed.setFirstRow(static_cast<int>(row));
        changed.setLastRow(static_cast<int>(row));
        QAccessible::updateAccessibility(&changed);
    }
}

// Lists the shown sections from left to right and keeps the list until all lines are invalidated.
// With sections ordered 2, 0, 1, 3 and section 1 hidden, the result is 2, 0, 3.
const std::vector<int>& LibraryAXTree::axColumns() {
    if (!axVisibleColumns_) {
        std::vector<int> shown;
        const QHeaderView* header = view_->header();
        for (int visual = 0; visual < header->count(); ++visual) {
            const int logical = header->logicalIndex(visual);
            if (!header->isSectionHidden(logical)) shown.push_back(logical);
        }
        axVisibleColumns_ = std::move(shown);
    }
    return *axVisibleColumns_;
}

// Gives the right edge of the last shown column in viewport coordinates, so horizontal scrolling
// is already taken off. Columns 200, 100 and 80 wide, scrolled by 50, end at 150, 250 and 330,
// giving 330. With no column shown, the viewport's width is used.
int LibraryAXTree::axContentWidth() const {
    const QHeaderView* header = view_->header();
    int right = -1;
    for (int section = 0; section < header->count(); ++section) {
        if (header->isSectionHidden(section)) continue;
        right = std::max(right, header->sectionViewportPosition(section) + header->sectionSize(section));
    }
    return right < 0 ? view_->viewport()->width() : right;
}

QRect LibraryAXTree::axFrame(std::int64_t row) const {
    if (row < 0 || row >= rowCount() || !view_->window()) return {};
    QRect line = view_->visualRect(view_->model()->index(static_cast<int>(row), 0));
    // The rectangle covers only column 0, which may have been moved, so it is stretched over the
    // whole line. With column 0 from 200 to 300 and the content ending at 330, this gives a width
    // of 300 and the next line makes it 330.
    line.setLeft(0);
    line.setWidth(std::max(line.width(), axContentWidth()));
    return QRect(view_->viewport()->mapToGlobal(line.topLeft()), line.size());
}

// The column is a header section number, not a position among the shown ones. The header gives the
// horizontal extent and the row's rectangle the vertical one.
QRect LibraryAXTree::axCellFrame(std::int64_t row, int column) const {
    const QHeaderView* header = view_->header();
    if (row < 0 || row >= rowCount() || column < 0 || column >= header->count() || !view_->window()) return {};
    const QRect rowRect = view_->visualRect(view_->model()->index(static_cast<int>(row), 0));
    const QRect local(header->sectionViewportPosition(column), rowRect.top(), header->sectionSize(column),
                      rowRect.height());
    return QRect(view_->viewport()->mapToGlobal(local.topLeft()), local.size());
}

// Makes new elements at each call and registers them with Qt; the caller must keep them, set their
// parent and release them through releaseAccessible. A missing coordinator or line gives an empty
// list.
std::vector<LibraryAXContentElement*> LibraryAXTree::axCells(std::int64_t row) {
    std::vector<LibraryAXContentElement*> cells;
    LibraryListCoordinator* list = list_();
    if (!list) return cells;
    LibraryAXColumns columns;
    // All column ids go along in section order, so the section numbers in the visible list can be
    // used to look them up.
    for (const auto& column : LibraryColumn::all()) columns.ids.emplace_back(column.id());
    columns.visible = axColumns();
    const auto line = list->axLine(row, columns);
    if (!line) return cells;
    for (const LibraryAXLine::Column& column : line->columns) {
        // A cell and what is inside it share the cell's rectangle.
        const LibraryAXContentElement::Frame frame = [owner = std::weak_ptr(self_), row, index = column.index] {
            // Worked out at each request, so the rectangle follows scrolling without new elements.
            // The weak link gives an empty rectangle if the cell outlives the tree.
            const auto alive = owner.lock();
            return alive && *alive ? (*alive)->axCellFrame(row, index) : QRect();
        };
        std::vector<LibraryAXContentElement*> leaves;
        for (const LibraryAXLine::Leaf& leaf : column.leaves) {
            // A leaf with an action becomes a button whatever its role says, and its value is not
            // passed on; a missing label becomes an empty name.
            LibraryAXContentElement* made =
                leaf.press ? new LibraryAXPressElement(frame, qs(leaf.label.value_or("")), leaf.isEnabled, leaf.press)
                           : new LibraryAXContentElement(roleOf(leaf.role), frame, optionalText(leaf.value),
                                                         optionalText(leaf.label), leaf.isEnabled, std::nullopt,
                                                         std::nullopt, {});
            QAccessible::registerAccessibleInterface(made);
            leaves.push_back(made);
        }
        auto* cell = new LibraryAXContentElement(QAccessible::Cell, frame, optionalText(column.value),
                                                 optionalText(column.label), true, static_cast<int>(row), column.index,
                                                 std::move(leaves));
        QAccessible::registerAccessibleInterface(cell);
        cells.push_back(cell);
    }
    return cells;
}

}  // namespace velk
