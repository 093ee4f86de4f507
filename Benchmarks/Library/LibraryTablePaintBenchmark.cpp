// Painting the library table: the rows visible at 100,000 with 20,000
// scattered rows selected (or none), offscreen, against plain
// QPainter::drawText of the same cell texts into the same image, and against
// a tree view of the same rows and columns whose drawRow only fills the row
// and draws each cell's text.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QTreeView>

#include <chrono>
#include <cstdlib>
#include <random>

#include "LibraryBenchRecords.hpp"
#include "OffscreenApplication.hpp"
#include "VelkStudio/Composition/Library/LibraryColumn.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"

namespace {

using namespace velk;


// The least a row can paint: its background and each shown cell's text.
class MinimalRows final : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(bench::realisticRecords().size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(LibraryColumn::all().size());
    }
    // Supplies only a row height, the same as the table's, so both views fit equally many rows.
    // The texts never pass through the model; drawRow fetches them itself.
    QVariant data(const QModelIndex&, int role) const override {
        if (role == Qt::SizeHintRole) return QSize(0, LibraryTable::rowHeight);
        return {};
    }
};

// Replaces the tree view's whole row drawing, so no delegate, selection or branch is painted. What
// remains is Qt's cost of finding the visible rows, plus the fill and the text.
class MinimalView final : public QTreeView {
public:
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const auto& record = bench::realisticRecords()[static_cast<std::size_t>(index.row())];
        // Only odd rows are filled: row 50,001 gets the alternate colour and row 50,000 keeps the
        // background.
        if (index.row() % 2) painter->fillRect(option.rect, palette().color(QPalette::AlternateBase));
        const QHeaderView* top = header();
        for (std::size_t c = 0; c < LibraryColumn::all().size(); ++c) {
            const int section = static_cast<int>(c);
            if (top->isSectionHidden(section)) continue;
            // Insets the text by 6 pixels on each side: a section at 100 that is 80 wide gives
            // text from 106, 68 wide. The plain drawing below uses the same inset, so both lay out
            // equal rectangles.
            const QRect cell(top->sectionViewportPosition(section) + 6, option.rect.top(), top->sectionSize(section) - 12,
                             option.rect.height());
            painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                              QString::fromStdString(LibraryColumn::all()[c].text(record)));
        }
    }
};

void BM_LibraryTablePaint(benchmark::State& state) {
    bench::offscreenApplication();
    const auto& records = bench::realisticRecords();
    LibraryTable table;
    table.setSource(LibraryTableSource{[&] { return static_cast<std::int64_t>(records.size()); },
                                       [&](std::int64_t position) -> const SampleRecord& {
                                           return records[static_cast<std::size_t>(position)];
                                       }});
    // A fixed seed repeats the same sequence of picks on each run, so results can be compared.
    std::mt19937 random(7);
    // Both bounds are inclusive, hence the minus one. The loop below counts selected rows, not
    // picks, so a row drawn twice doesn't leave the total short; with an argument of 0 it never
    // runs.
    std::uniform_int_distribution<std::int64_t> pick(0, static_cast<std::int64_t>(records.size()) - 1);
    while (table.selectedCount() < state.range(0)) table.setSelected(pick(random), true);

    auto* view = static_cast<QTreeView*>(table.widget());
    view->resize(1200, 700);
    view->show();
    QApplication::processEvents();
    // Somewhere in the middle of the list.
    view->scrollTo(view->model()->index(50'000, 0), QAbstractItemView::PositionAtTop);
    // Settles the scroll now, so that the first visible row, read further down, is the one the
    // timed paints show.
    QApplication::processEvents();
    QWidget* viewport = view->viewport();
    QImage image(viewport->size(), QImage::Format_ARGB32_Premultiplied);

    // Declared before its view, so the view is destroyed first and never outlives its model.
    MinimalRows minimalRows;
    MinimalView minimal;
    // Has to come before the header is set up, because the header has no sections until the view
    // has a model.
    minimal.setModel(&minimalRows);
    minimal.setUniformRowHeights(true);
    minimal.setRootIsDecorated(false);
    minimal.setFrameShape(QFrame::NoFrame);
    minimal.resize(view->size());
    // Copies the widths and hidden flags the table's header really has, so both views draw the
    // same columns even where the table departs from its defaults.
    for (int section = 0; section < view->header()->count(); ++section) {
        minimal.header()->resizeSection(section, view->header()->sectionSize(section));
        minimal.header()->setSectionHidden(section, view->header()->isSectionHidden(section));
    }
    minimal.show();
    QApplication::processEvents();
    minimal.scrollTo(minimalRows.index(50'000, 0), QAbstractItemView::PositionAtTop);
    QApplication::processEvents();

    // The same texts in the same places, drawn plainly.
    const int first = view->indexAt(QPoint(1, 1)).row();
    // The extra row covers one cut off at the bottom: if the viewport were 650 high with rows of
    // 24, this would give 27 + 1 = 28. When the height divides evenly, the last row falls just
    // below the image.
    const int rows = viewport->height() / LibraryTable::rowHeight + 1;
    const QHeaderView* header = view->header();
    // Draws row i at i times the row height, which matches the table because the scroll put its
    // first row at the top edge. It doesn't clear the image, so the text lands on what the table
    // has just painted.
    const auto plain = [&] {
        QPainter painter(&image);
        // A painter on an image doesn't take up the view's font by itself; with another font the
        // texts would cost a different amount to draw.
        painter.setFont(view->font());
        // Stops at the last record, so a list ending inside the viewport is not read past its end.
        for (int i = 0; i < rows && first + i < static_cast<int>(records.size()); ++i) {
            const auto& record = records[static_cast<std::size_t>(first + i)];
            for (std::size_t c = 0; c < LibraryColumn::all().size(); ++c) {
                const int section = static_cast<int>(c);
                if (header->isSectionHidden(section)) continue;
                const QRect cell(header->sectionViewportPosition(section) + 6, i * LibraryTable::rowHeight,
                                 header->sectionSize(section) - 12, LibraryTable::rowHeight);
                painter.drawText(cell, Qt::AlignLeft | Qt::AlignVCenter,
                                 QString::fromStdString(LibraryColumn::all()[c].text(record)));
            }
        }
    };

    double tableSeconds = 0, plainSeconds = 0, minimalSeconds = 0;
    // Four clock readings bound three adjoining spans, so each iteration times the table, the
    // plain text and the minimal view in turn, all into the same image.
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        viewport->render(&image);
        const auto middle = std::chrono::steady_clock::now();
        plain();
        const auto end = std::chrono::steady_clock::now();
        minimal.viewport()->render(&image);
        const auto last = std::chrono::steady_clock::now();
        tableSeconds += std::chrono::duration<double>(middle - start).count();
        plainSeconds += std::chrono::duration<double>(end - middle).count();
        minimalSeconds += std::chrono::duration<double>(last - end).count();
        // Only the table's span becomes the benchmark's time; the other two appear as counters.
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["table_ms"] = tableSeconds / runs * 1000;
    state.counters["drawText_ms"] = plainSeconds / runs * 1000;
    state.counters["ratio"] = tableSeconds / plainSeconds;
    state.counters["minimalView_ms"] = minimalSeconds / runs * 1000;
    // The other ratio compares against bare text. This one compares against a view that also pays
    // for Qt's own row handling, so it comes closer to the cost of the table's own drawing.
    state.counters["ratio_to_minimal"] = tableSeconds / minimalSeconds;
    // The number of rows worked out for the plain drawing, not a count taken while the table
    // paints.
    state.counters["rows_painted"] = rows;
}
// Runs once with 20,000 rows selected and once with none, so the difference between the two shows
// what selection costs.
BENCHMARK(BM_LibraryTablePaint)->Arg(20'000)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
