#pragma once

#include <QAccessibleActionInterface>
#include <QAccessibleInterface>
#include <QRect>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTreeView;

namespace velk {

class LibraryAXTree;
class LibraryListCoordinator;
class LibraryAXContentElement;

// One row of the sample list as assistive technology sees it. Made when
// asked and kept while the table keeps its number of rows; its cells are
// made when asked and dropped when the row's line changes.
class LibraryAXRowElement final : public QAccessibleInterface {
public:
    LibraryAXRowElement(std::int64_t index, std::weak_ptr<LibraryAXTree*> owner);
    ~LibraryAXRowElement() override;

    std::int64_t index() const { return index_; }
    // The cached cells, made from the current line when absent.
    const std::vector<LibraryAXContentElement*>& cellElements();
    bool hasCells() const { return cells_.has_value(); }
    void dropCells();
    bool axIsSelected() const;
    void axSetSelected(bool selected);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override { return QAccessible::Row; }
    QAccessible::State state() const override;

private:
    LibraryAXTree* tree() const;
    std::int64_t index_;
    std::weak_ptr<LibraryAXTree*> owner_;
    std::optional<std::vector<LibraryAXContentElement*>> cells_;
};

// A cell of a row, or an icon, text or button inside a cell. Elements inside
// a cell give the cell as their parent, so readers that walk up find the row.
// The frame is worked out when asked: the list scrolls under a kept element.
class LibraryAXContentElement : public QAccessibleInterface, public QAccessibleTableCellInterface {
public:
    using Frame = std::function<QRect()>;
    LibraryAXContentElement(QAccessible::Role role, Frame frame, std::optional<QString> value,
                            std::optional<QString> label, bool isEnabled, std::optional<int> row,
                            std::optional<int> column, std::vector<LibraryAXContentElement*> children);
    ~LibraryAXContentElement() override;

    const std::vector<LibraryAXContentElement*>& children() const { return children_; }
    void setParent(QAccessibleInterface* parent) { parent_ = parent; }

    bool isValid() const override { return true; }
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* parent() const override { return parent_; }
    QAccessibleInterface* child(int index) const override;
    int childCount() const override { return static_cast<int>(children_.size()); }
    int indexOfChild(const QAccessibleInterface* child) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override { return frame_ ? frame_() : QRect(); }
    QAccessible::Role role() const override { return role_; }
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // Cells only.
    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return column_.value_or(0); }
    int rowIndex() const override { return row_.value_or(0); }
    int columnExtent() const override { return column_ ? 1 : 0; }
    int rowExtent() const override { return row_ ? 1 : 0; }
    QAccessibleInterface* table() const override;

private:
    QAccessible::Role role_;
    Frame frame_;
    std::optional<QString> value_;
    std::optional<QString> label_;
    bool isEnabled_;
    std::optional<int> row_;
    std::optional<int> column_;
    std::vector<LibraryAXContentElement*> children_;
    QAccessibleInterface* parent_ = nullptr;
};

// A button inside a cell: a disclosure that expands or collapses its row.
class LibraryAXPressElement final : public LibraryAXContentElement, public QAccessibleActionInterface {
public:
    LibraryAXPressElement(Frame frame, QString label, bool isEnabled, std::function<void()> press);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QStringList actionNames() const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    std::function<void()> press_;
};

// The accessibility tree of one sample list view: our own interface for the
// view (a factory answers for it before Qt's own, which would make an element
// for each of the 1.9 million cells of a long list), the row elements made so
// far and their invalidation when the table reloads.
class LibraryAXTree {
public:
    // `list` gives the coordinator once the view is attached to one.
    LibraryAXTree(QTreeView* view, std::function<LibraryListCoordinator*()> list);
    ~LibraryAXTree();
    LibraryAXTree(const LibraryAXTree&) = delete;
    LibraryAXTree& operator=(const LibraryAXTree&) = delete;

    // The tree of a view; none for other views.
    static LibraryAXTree* of(const QObject* view);
    // After a reload of the table: the cells of these rows, or with none
    // given of every row made so far, describe their line anew when next
    // asked. The row elements stay while the row count does; a new count
    // releases them here.
    static void invalidate(const QObject* view, const std::vector<std::int64_t>* rows);
    void invalidateAXLines(const std::vector<std::int64_t>* rows);

    QTreeView* view() const { return view_; }
    std::weak_ptr<LibraryAXTree*> self() const;
    LibraryListCoordinator* list() const { return list_(); }
    std::int64_t rowCount() const;

    LibraryAXRowElement* axRow(std::int64_t row);
    // The rows whose element was made, in the order they were made.
    const std::vector<std::int64_t>& axPopulatedRows() const { return axPopulatedRows_; }

    // Screen rectangles of a row and of one column's cell in it, from where
    // the view shows them now; empty for a row the list does not have.
    QRect axFrame(std::int64_t row) const;
    QRect axCellFrame(std::int64_t row, int column) const;
    std::vector<LibraryAXContentElement*> axCells(std::int64_t row);
    // The visible columns' indexes in table order.
    const std::vector<int>& axColumns();

private:
    void reset(std::int64_t count);
    int axContentWidth() const;

    QTreeView* view_;
    std::function<LibraryListCoordinator*()> list_;
    std::vector<LibraryAXRowElement*> axRows_;
    std::vector<std::int64_t> axPopulatedRows_;
    std::optional<std::vector<int>> axVisibleColumns_;
    std::shared_ptr<LibraryAXTree*> self_;
};

// Hands an element back to Qt's registry, which deletes it.
void releaseAccessible(QAccessibleInterface* element);

}  // namespace velk
