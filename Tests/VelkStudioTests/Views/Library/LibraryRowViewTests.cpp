// The library table's painted rows on the offscreen platform: tooltips by
// region, presses on the chevron and "+N", the spinner's timer, the drag
// image, and a drag out recording its grab even when cancelled.

#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QPixmap>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <memory>
#include <string>
#include <vector>

#include "../../App/OffscreenApp.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Views/Library/LibraryRowView.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"

namespace velk {
namespace {

// Shows three made-up samples in a real LibraryTable and tests its painted rows by position, since
// the rows have no child widgets to look up. The table pulls its data through callbacks: count and
// record read the records vector, and configure dresses each row. Tests compute where a region is
// drawn, point or click there, and read the toggled and grabs logs or the table's selection.
// Changes to records are not announced to the table, which sees them when it next configures a
// row.
SampleRecord record(std::int64_t id, std::string name) {
    SampleRecord made{};
    made.id = id;
    made.name = std::move(name);
    made.rootPath = "/sounds";
    made.relPath = made.name + ".wav";
    made.status = SampleStatus::ok;
    made.duration = 2;
    return made;
}

// Row 0: a recording with a best match at 1:05 and three hidden
// timestamps, loaded in drum track 3; row 1: the same, but its file is
// missing (dimmed); row 2: a plain sample.
struct LibraryRowsTest : testing::Test {
    // Declared first because members are built in order: the application has to exist before
    // table, the last member, creates its widgets.
    QApplication& application = test::offscreenApplication();

    LibraryRowsTest() {
        records = {record(1, "Harbour"), record(2, "Gone"), record(3, "Kick")};
        LibraryTableSource source;
        source.count = [this] { return static_cast<std::int64_t>(records.size()); };
        // Hands out references into records, so the vector must not grow or shrink while the table
        // may still hold one.
        source.record = [this](std::int64_t position) -> const SampleRecord& {
            return records[static_cast<std::size_t>(position)];
        };
        source.configure = [this](std::int64_t position, LibraryRowView& row) {
            if (position < 2) {
                row.match = &match;
                row.drumTrack = 3;
                row.disclosure = RowDisclosure{false, "Show timestamps", 3, "Show 3 more timestamps"};
                // Logs the row position, not the sample id. Row 1 gets the callback too, so a
                // dimmed row that does not toggle is the table's decision.
                row.onToggle = [this, position] { toggled.push_back(position); };
            }
            row.notFound = position == 1;
            row.isDisabled = row.notFound;
            // Reads row.sample, so the table has to set it before calling configure.
            row.updateSpinner(row.sample->status == SampleStatus::pending);
        };
        // Logs the sample id, so a drag of row 2 shows up as 3.
        source.grabbed = [this](std::int64_t id) { grabs.push_back(id); };
        table.setSource(source);
        view()->resize(900, 200);
        view()->show();
        QApplication::processEvents();
        table.setColumnWidth("name", 400);
        // Lets the new width take effect before a test derives positions from the header.
        QApplication::processEvents();
    }

    QTreeView* view() const { return static_cast<QTreeView*>(table.widget()); }
    // Takes x as it is, in viewport coordinates, and sets y to the middle of the row's line.
    QPoint at(int row, int x) const {
        const QRect line = view()->visualRect(view()->model()->index(row, 0));
        return {x, line.center().y()};
    }
    // The name column's layout of a row, as drawn.
    NameCellLayout layout(int row) const {
        // Repeats by hand what configure sets for row 0. The two must stay in step, or computed
        // positions miss the painted regions. It does not fit row 2, which has no match, track or
        // disclosure.
        LibraryRowView painted;
        painted.sample = &records[static_cast<std::size_t>(row)];
        painted.match = &match;
        painted.drumTrack = 3;
        painted.disclosure = RowDisclosure{false, "Show timestamps", 3, "Show 3 more timestamps"};
        const int left = view()->header()->sectionViewportPosition(0);
        return painted.nameLayout({nullptr, left, view()->header()->sectionSize(0)}, LibraryTable::rowHeight);
    }
    int middle(const CellRect& rect) const { return static_cast<int>(rect.x + rect.width / 2); }

    // The best moment, 65 to 70, is also the first of the four listed, which leaves 4 - 1 = 3
    // hidden. That 3 is written out in both disclosures and does not follow from this list.
    SegmentMatch match{65, 70, 0.9F, std::nullopt, {{65, 70}, {100, 104}, {200, 203}, {300, 301}}};
    std::vector<SampleRecord> records;
    std::vector<std::int64_t> toggled;
    std::vector<std::int64_t> grabs;
    LibraryTable table;
};

TEST_F(LibraryRowsTest, TooltipsByRegion) {
    const auto shown = layout(0);
    // An empty region would still yield a middle, and the checks below would then probe some other
    // part of the row.
    ASSERT_FALSE(shown.extra.isEmpty());
    ASSERT_FALSE(shown.pill.isEmpty());
    const auto tip = [&](int row, int x) { return table.toolTipAt(x, at(row, x).y()); };
    EXPECT_EQ(tip(0, middle(shown.disclosure)), "Show timestamps");
    EXPECT_EQ(tip(0, middle(shown.extra)), "Show 3 more timestamps");
    EXPECT_EQ(tip(0, middle(shown.pill)), "Best match in this recording");
    EXPECT_EQ(tip(0, middle(shown.icon)), "Loaded in the drum machine (track 3)");
    EXPECT_EQ(tip(0, middle(shown.name)), "Harbour");
    // Missing and loaded in the drum machine: the missing file's tip.
    EXPECT_EQ(tip(1, middle(shown.icon)), RowTips::notFound);
    // Another column: its text.
    const int length = view()->header()->sectionViewportPosition(1) + 10;
    // The point lies 10 pixels inside the second column, and the duration of 2 set in record()
    // reads "2.00s".
    EXPECT_EQ(tip(2, length), "2.00s");
    // Below the last row: nothing.
    EXPECT_EQ(table.toolTipAt(20, 190), "");
}

TEST_F(LibraryRowsTest, ChevronAndCountToggleWithoutSelectingExceptOnADimmedRow) {
    const auto shown = layout(0);
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, at(0, middle(shown.disclosure)));
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, at(0, middle(shown.extra)));
    // Chevron and "+N" share one callback, so row 0 is logged twice.
    EXPECT_EQ(toggled, (std::vector<std::int64_t>{0, 0}));
    EXPECT_EQ(table.selectedCount(), 0);
    // The dimmed row's chevron is an ordinary click: it selects.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, at(1, middle(shown.disclosure)));
    // Still the two entries from row 0: the dimmed row added none.
    EXPECT_EQ(toggled.size(), 2U);
    EXPECT_EQ(table.selectedCount(), 1);
    // The name selects too.
    QTest::mouseClick(view()->viewport(), Qt::LeftButton, {}, at(0, middle(shown.name)));
    EXPECT_EQ(toggled.size(), 2U);
    // Row 1 was selected before, so a plain click moves the selection, and the count stays 1
    // instead of reaching 2.
    EXPECT_EQ(table.selectedCount(), 1);
}

TEST_F(LibraryRowsTest, TheSpinnerTimerRunsOnlyWhileAVisibleRowIsPending) {
    (void)view()->viewport()->grab();
    // grab() paints the viewport at once, which configures the painted rows and so gives
    // updateSpinner() its chance to start the timer.
    EXPECT_FALSE(table.spinnerRunning());
    records[2].status = SampleStatus::pending;
    (void)view()->viewport()->grab();
    EXPECT_TRUE(table.spinnerRunning());
    records[2].status = SampleStatus::ok;
    // No grab() this time: the running timer must find out by itself that no row is pending, so
    // the test waits for it.
    EXPECT_TRUE(test::runUntil([&] { return !table.spinnerRunning(); }));
}

TEST_F(LibraryRowsTest, DragImageWidths) {
    const QPalette palette = QApplication::palette();
    // The width stops at 260 however long the name is. The size is device independent, so the
    // screen's pixel ratio does not matter.
    EXPECT_EQ(LibraryRowView::dragImage(std::string(300, 'W'), palette).deviceIndependentSize(), QSizeF(260, 22));
    const QFontMetricsF metrics(LibraryRowStyle::shared().regularFont());
    // Rounded up before the margin is added: an advance of 23.4 would give 24, and an image 24 +
    // 20 = 44 wide.
    const double kick = std::ceil(metrics.horizontalAdvance(QStringLiteral("Kick")));
    EXPECT_EQ(LibraryRowView::dragImage("Kick", palette).deviceIndependentSize(), QSizeF(kick + 20, 22));
}

TEST_F(LibraryRowsTest, ADragOutRecordsItsGrabFirstAndKeepsItWhenCancelled) {
    const QPoint start = at(2, 200);
    // The offscreen platform ends every drag at once, unaccepted: a cancelled drag.
    QTest::mousePress(view()->viewport(), Qt::LeftButton, {}, start);
    // Built by hand to carry the held left button, with no button as the cause, as in a real move.
    // The 40 pixels are well beyond Qt's default drag distance.
    QMouseEvent move(QEvent::MouseMove, QPointF(start + QPoint(40, 0)), view()->viewport()->mapToGlobal(QPointF(start + QPoint(40, 0))),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view()->viewport(), &move);
    // sendEvent() returns after the drag has ended, so the grab is already logged although nothing
    // accepted the drop.
    EXPECT_EQ(grabs, std::vector<std::int64_t>{3});
    QTest::mouseRelease(view()->viewport(), Qt::LeftButton, {}, start);
    // The release adds no second grab and does not take back the first.
    EXPECT_EQ(grabs, std::vector<std::int64_t>{3});
}

}  // namespace
}  // namespace velk
