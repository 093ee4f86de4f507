// The sample list's accessibility tree walked as a screen reader does,
// through QAccessible, on the offscreen platform (no screen reader runs here).
#include <gtest/gtest.h>

#include <QAbstractTableModel>
#include <QAccessible>
#include <QHeaderView>
#include <QRect>
#include <QTest>
#include <QTreeView>

#include <memory>
#include <string>
#include <vector>

#include "../../Composition/ListFakes.hpp"
#include "../../App/OffscreenApp.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/Library/LibraryColumn.hpp"
#include "VelkStudio/Views/Library/LibraryAccessibility.hpp"

namespace velk {
namespace {

// Rows as many as the list has, in the table's columns.
class CountModel final : public QAbstractTableModel {
public:
    explicit CountModel(const LibraryListCoordinator& list) : list_(list) {}
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(list_.rowCount());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(LibraryColumn::all().size());
    }
    QVariant data(const QModelIndex&, int) const override { return {}; }
    void reset() {
        beginResetModel();
        endResetModel();
    }

private:
    const LibraryListCoordinator& list_;
};

// Reloads and new counts describe every line anew, as the list's own table
// does.
class ReloadingTable final : public test::FakeTable {
public:
    QTreeView* view = nullptr;
    CountModel* rows = nullptr;
    void reloadAll() override {
        FakeTable::reloadAll();
        rows->reset();
        LibraryAXTree::invalidate(view, nullptr);
    }
    void rowCountChanged(std::int64_t from, std::int64_t to) override {
        FakeTable::rowCountChanged(from, to);
        rows->reset();
        LibraryAXTree::invalidate(view, nullptr);
    }
};

class LibraryAccessibilityTest : public testing::Test {
protected:
    static void SetUpTestSuite() { test::offscreenApplication(); }

    LibraryAccessibilityTest() {
        auto owned = std::make_unique<test::FakeListModel>();
        model = owned.get();
        list = std::make_unique<LibraryListCoordinator>(std::move(owned), queue);
        list->runInBackground = [](std::function<void()> job) { job(); };
        list->attach(&table);
        rows = new CountModel(*list);
        rows->setParent(&view);
        view.setModel(rows);
        view.setUniformRowHeights(true);
        view.setRootIsDecorated(false);
        view.resize(900, 600);
        for (int section = 4; section < static_cast<int>(LibraryColumn::all().size()); ++section)
            view.header()->setSectionHidden(section, true);
        table.view = &view;
        table.rows = rows;
        tree = std::make_unique<LibraryAXTree>(&view, [this] { return list.get(); });
    }

    void show(std::vector<SampleRecord> library) {
        model->rows = test::list(library);
        ++model->given.listViewRevision;
        list->update();
        rows->reset();
        queue.runPending();
    }
    void showCount(std::int64_t count) {
        std::vector<SampleRecord> library;
        for (std::int64_t id = 1; id <= count; ++id) library.push_back(test::record(id));
        show(std::move(library));
    }
    QAccessibleInterface* table_() { return QAccessible::queryAccessibleInterface(&view); }
    QAccessibleInterface* row(int index) { return table_()->child(index); }
    // The buttons in a row's first cell.
    std::vector<QAccessibleInterface*> buttons(int index) {
        std::vector<QAccessibleInterface*> out;
        QAccessibleInterface* cell = row(index)->child(0);
        for (int i = 0; i < cell->childCount(); ++i)
            if (cell->child(i)->role() == QAccessible::Button) out.push_back(cell->child(i));
        return out;
    }

    ManualMainQueue queue;
    test::FakeListModel* model = nullptr;
    ReloadingTable table;
    std::unique_ptr<LibraryListCoordinator> list;
    QTreeView view;
    CountModel* rows = nullptr;
    std::unique_ptr<LibraryAXTree> tree;
};

TEST_F(LibraryAccessibilityTest, RowsAreMadeWhenAskedAndKeptWhileTheCountStays) {
    showCount(100'000);
    QAccessibleInterface* root = table_();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->role(), QAccessible::Table);
    EXPECT_EQ(root->childCount(), 100'000);
    EXPECT_EQ(root->tableInterface()->rowCount(), 100'000);
    EXPECT_TRUE(tree->axPopulatedRows().empty());

    showCount(10'000);
    std::vector<LibraryAXRowElement*> asked;
    for (int index = 500; index < 530; ++index) {
        auto* element = dynamic_cast<LibraryAXRowElement*>(row(index));
        ASSERT_NE(element, nullptr);
        EXPECT_EQ(element->role(), QAccessible::Row);
        EXPECT_EQ(element->parent(), root);
        EXPECT_EQ(root->indexOfChild(element), index);
        EXPECT_EQ(element->child(0)->text(QAccessible::Value), QString::fromStdString("s" + std::to_string(index + 1)));
        asked.push_back(element);
    }
    EXPECT_EQ(tree->axPopulatedRows().size(), 30u);
    EXPECT_EQ(row(500), asked.front());

    // A full invalidation drops the cells of those 30 only; a reload with the
    // same count keeps the rows, which describe the new lines.
    tree->invalidateAXLines(nullptr);
    for (auto* element : asked) EXPECT_FALSE(element->hasCells());
    std::vector<SampleRecord> renamed;
    for (std::int64_t id = 1; id <= 10'000; ++id) {
        renamed.push_back(test::record(id));
        renamed.back().name = "new " + std::to_string(id);
    }
    show(std::move(renamed));
    EXPECT_EQ(row(500), asked.front());
    EXPECT_EQ(row(500)->child(0)->text(QAccessible::Value), QStringLiteral("new 501"));
    EXPECT_EQ(tree->axPopulatedRows().size(), 30u);

    // Only the reloaded rows are described anew after a partial reload.
    const std::vector<std::int64_t> reloaded{501};
    tree->invalidateAXLines(&reloaded);
    EXPECT_TRUE(asked[0]->hasCells());
    EXPECT_FALSE(asked[1]->hasCells());

    // A new count throws the rows away with the reload, not at a later
    // question.
    showCount(20);
    EXPECT_TRUE(tree->axPopulatedRows().empty());
    EXPECT_EQ(row(500), nullptr);
    row(3);
    EXPECT_EQ(tree->axPopulatedRows(), std::vector<std::int64_t>{3});
}

// A screen reader keeps the cells it was given while the user scrolls: they
// must report where their cell is shown now, not where it was.
TEST_F(LibraryAccessibilityTest, AScrolledListReportsTheVisibleCell) {
    showCount(1'000);
    view.resize(300, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    const auto shown = [&](int row, int column) {
        const QRect local = view.visualRect(rows->index(row, column));
        return QRect(view.viewport()->mapToGlobal(local.topLeft()), local.size());
    };
    QAccessibleInterface* cell = row(40)->child(1);
    ASSERT_NE(cell, nullptr);
    QAccessibleInterface* leaf = cell->childCount() > 0 ? cell->child(0) : nullptr;
    const QRect before = cell->rect();
    EXPECT_EQ(before, shown(40, 1));

    view.scrollTo(rows->index(40, 3), QAbstractItemView::PositionAtTop);
    ASSERT_NE(shown(40, 1), before) << "the view did not scroll";
    EXPECT_EQ(row(40)->child(1), cell) << "the kept cell is asked again";
    EXPECT_EQ(cell->rect(), shown(40, 1));
    if (leaf) {
        EXPECT_EQ(leaf->rect(), shown(40, 1));
    }
    EXPECT_EQ(row(40)->rect().top(), shown(40, 0).top());
    // Where the reader points is the cell it was told about.
    EXPECT_EQ(row(40)->childAt(cell->rect().center().x(), cell->rect().center().y()), cell);
}

TEST_F(LibraryAccessibilityTest, CellsLeavesAndButtonsReadThroughQAccessible) {
    std::vector<SampleRecord> library{test::record(1), test::record(2), test::record(3, true)};
    library[1].rootID = 2;
    model->unavailable = {2};
    model->given.segmentMatches = {{1, test::moments(5)}, {2, test::moments(3)}};
    show(library);

    QAccessibleInterface* first = row(0);
    ASSERT_EQ(first->childCount(), 4);  // the four shown columns
    QAccessibleInterface* cell = first->child(0);
    EXPECT_EQ(cell->role(), QAccessible::Cell);
    EXPECT_EQ(cell->parent(), first);
    ASSERT_NE(cell->tableCellInterface(), nullptr);
    EXPECT_EQ(cell->tableCellInterface()->rowIndex(), 0);
    EXPECT_EQ(cell->tableCellInterface()->columnIndex(), 0);

    // Five collapsed moments: two buttons, either expands.
    auto pressed = buttons(0);
    ASSERT_EQ(pressed.size(), 2u);
    for (auto* button : pressed) {
        EXPECT_EQ(button->text(QAccessible::Name), QStringLiteral("Show all 5 timestamps"));
        EXPECT_EQ(button->parent(), cell);
        EXPECT_FALSE(button->state().disabled);
        ASSERT_NE(button->actionInterface(), nullptr);
        EXPECT_EQ(button->actionInterface()->actionNames(),
                  QStringList{QAccessibleActionInterface::pressAction()});
    }
    // The press reloads the rows, which drops the pressed button itself.
    pressed[1]->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(table_()->childCount(), 8);
    EXPECT_EQ(buttons(0).front()->text(QAccessible::Name), QStringLiteral("Show fewer timestamps"));

    // A missing file: its status image and disabled buttons.
    QAccessibleInterface* missing = row(6)->child(0);
    EXPECT_EQ(missing->child(0)->role(), QAccessible::Graphic);
    EXPECT_EQ(missing->child(0)->text(QAccessible::Name), QStringLiteral("Not Found"));
    for (auto* button : buttons(6)) EXPECT_TRUE(button->state().disabled);

    // Selection through the row and the table: a missing file's row stays
    // out; a sample's goes in and out.
    auto* missingRow = dynamic_cast<LibraryAXRowElement*>(row(6));
    missingRow->axSetSelected(true);
    EXPECT_FALSE(missingRow->state().selected);
    EXPECT_FALSE(missingRow->state().selectable);
    auto* joinedRow = dynamic_cast<LibraryAXRowElement*>(row(7));
    joinedRow->axSetSelected(true);
    EXPECT_TRUE(joinedRow->state().selected);
    EXPECT_TRUE(joinedRow->child(0)->state().selected);
    EXPECT_FALSE(missingRow->child(0)->state().selected);
    EXPECT_TRUE(table_()->tableInterface()->isRowSelected(7));
    EXPECT_FALSE(table_()->tableInterface()->isRowSelected(6));
    EXPECT_EQ(table_()->tableInterface()->selectedRows(), QList<int>{7});
    EXPECT_TRUE(table_()->tableInterface()->unselectRow(7));
    EXPECT_TRUE(table.selected.empty());
    EXPECT_FALSE(table_()->tableInterface()->selectRow(6));
}

}  // namespace
}  // namespace velk
