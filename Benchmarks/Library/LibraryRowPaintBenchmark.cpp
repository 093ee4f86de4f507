// Painting the library rows and the duplicates sheet, offscreen: a
// 1200 × 800 viewport of 100,000 painted rows, and one spinner tick with
// every visible row pending, each beside the same texts through Qt's
// default delegate; the duplicates sheet's first paint with 5,000 groups of
// three beside a QListView of 15,000 strings.
#include <benchmark/benchmark.h>

#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QStringListModel>
#include <QTreeView>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <map>

#include "LibraryBenchRecords.hpp"
#include "OffscreenApplication.hpp"
#include "VelkStudio/Composition/Library/LibraryColumn.hpp"
#include "VelkStudio/Views/Duplicates/DuplicatesList.hpp"
#include "VelkStudio/Views/Library/LibraryRowView.hpp"
#include "VelkStudio/Views/Library/LibraryTable.hpp"

namespace {

using namespace velk;
using Clock = std::chrono::steady_clock;


// Returns seconds, the unit SetIterationTime expects; the counters multiply by 1000 to show
// milliseconds.
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Times `measured` and, in the same run, `bound` (the lower bound it is set
// beside); the benchmark's time is `measured`'s.
void timeBeside(benchmark::State& state, const std::function<void()>& measured, const std::function<void()>& bound,
                const char* measuredName, const char* boundName) {
    double measuredSeconds = 0, boundSeconds = 0;
    // Both sides run back to back in every iteration, so a change in the machine's load falls on
    // both about equally. The time taken is saved before the clock is reused for the bound.
    for (auto _ : state) {
        auto start = Clock::now();
        measured();
        const double taken = since(start);
        start = Clock::now();
        bound();
        boundSeconds += since(start);
        measuredSeconds += taken;
        state.SetIterationTime(taken);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters[measuredName] = measuredSeconds / runs * 1000;
    state.counters[boundName] = boundSeconds / runs * 1000;
    // A ratio of total times: 6 ms against 2 ms per iteration gives 3, and values below 1 mean the
    // measured side was faster than its bound.
    state.counters["ratio"] = measuredSeconds / boundSeconds;
}

// The same cell texts, drawn by Qt's own delegate.
class PlainModel final : public QAbstractTableModel {
public:
    int rowCount(const QModelIndex& parent) const override {
        // A valid parent has no children, which makes the model a flat list. Item models need
        // this, or a tree view would find rows nested under rows.
        return parent.isValid() ? 0 : static_cast<int>(bench::realisticRecords().size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(LibraryColumn::all().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        // Every other role gets an empty value, so the default delegate has no icon, font or
        // colour of the model's to apply.
        if (role != Qt::DisplayRole) return {};
        const auto& record = bench::realisticRecords()[static_cast<std::size_t>(index.row())];
        // The text is built anew on each call, so that cost is part of the delegate's time.
        return QString::fromStdString(LibraryColumn::all()[static_cast<std::size_t>(index.column())].text(record));
    }
};

// Two views set up alike, one with the library's own rows and one with Qt's delegate. Members are
// constructed in declaration order, so the application has to stay first. The table's callback
// holds this object's address, so it must stay where it was built.
struct Views {
    QApplication& app = bench::offscreenApplication();  // before any widget
    LibraryTable table;
    QTreeView plain;
    PlainModel plainModel;
    bool pending = false;

    Views() {
        const auto& records = bench::realisticRecords();
        LibraryTableSource source;
        // The callbacks refer to the records without copying them, so the records must outlive the
        // table.
        source.count = [&records] { return static_cast<std::int64_t>(records.size()); };
        source.record = [&records](std::int64_t position) -> const SampleRecord& {
            return records[static_cast<std::size_t>(position)];
        };
        // Reads the flag at each call, so a benchmark can set pending after construction and the
        // rows configured from then on show it.
        source.configure = [this](std::int64_t, LibraryRowView& row) { row.updateSpinner(pending); };
        table.setSource(source);
        plain.setModel(&plainModel);
        plain.setRootIsDecorated(false);
        plain.setUniformRowHeights(true);
        // The cast is unchecked: it relies on the table's widget being a QTreeView. Both views get
        // the same widths, hidden columns, size and scroll position, so they show the same cells.
        for (QTreeView* view : {static_cast<QTreeView*>(table.widget()), &plain}) {
            for (std::size_t i = 0; i < LibraryColumn::all().size(); ++i) {
                view->header()->resizeSection(static_cast<int>(i), static_cast<int>(LibraryColumn::all()[i].width));
                view->header()->setSectionHidden(static_cast<int>(i), LibraryColumn::all()[i].hiddenByDefault);
            }
            view->resize(1200, 800);
            view->show();
            // Lets the resize and show take effect first, so the scroll to row 50,000 is worked
            // out for the final size. The second call settles the scroll before anything is timed.
            QApplication::processEvents();
            view->scrollTo(view->model()->index(50'000, 0), QAbstractItemView::PositionAtTop);
            QApplication::processEvents();
        }
    }
    QTreeView* rows() { return static_cast<QTreeView*>(table.widget()); }
};

void BM_LibraryRowsPaint(benchmark::State& state) {
    Views views;
    // Sized to the viewport, so header and frame are left out of the picture. Premultiplied ARGB
    // is a format Qt's raster painter handles quickly.
    QImage image(views.rows()->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    timeBeside(
        state, [&] { views.rows()->viewport()->render(&image); }, [&] { views.plain.viewport()->render(&image); },
        "rows_ms", "delegate_ms");
}
BENCHMARK(BM_LibraryRowsPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

// What one tick draws: the spinner of every visible row, each its own
// small rectangle.
void BM_LibraryRowsSpinnerTick(benchmark::State& state) {
    Views views;
    views.pending = true;
    QTreeView* view = views.rows();
    QRegion spinners;
    // In viewport coordinates, so the layout computed from it below needs no further shift
    // sideways.
    const int left = view->header()->sectionViewportPosition(0);
    // Steps down one row height at a time from the top edge and stops where no row is left, so a
    // list shorter than the viewport would be handled too.
    for (int y = 0; y < view->viewport()->height(); y += LibraryTable::rowHeight) {
        const QModelIndex index = view->indexAt(QPoint(1, y));
        if (!index.isValid()) break;
        // A throwaway row with the same record and pending state as the painted one, used only to
        // ask the layout where its spinner goes.
        LibraryRowView row;
        row.sample = &bench::realisticRecords()[static_cast<std::size_t>(index.row())];
        row.updateSpinner(true);
        const QRect line = view->visualRect(index);
        const CellRect spin = row.nameLayout({nullptr, left, view->header()->sectionSize(0)}, line.height()).spinner;
        // The x already includes the left edge passed to the layout, while y counts from the top
        // of the row: a spinner at y 5 in a row starting at 60 lands at 65.
        spinners += QRect(static_cast<int>(spin.x), line.top() + static_cast<int>(spin.y), 13, 13);
    }
    QImage image(view->viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    timeBeside(
        state,
        [&] {
            // Advancing is timed along with the painting. It is a static call, made once per tick
            // and not once per row.
            LibraryRowView::advanceSpinners();
            view->viewport()->render(&image, QPoint(), spinners);
        },
        [&] { views.plain.viewport()->render(&image); }, "tick_ms", "delegate_ms");
    state.counters["spinners"] = spinners.rectCount();
}
BENCHMARK(BM_LibraryRowsSpinnerTick)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_DuplicatesSheetFirstPaint(benchmark::State& state) {
    bench::offscreenApplication();
    constexpr int groupCount = 5'000;
    std::map<std::int64_t, SampleRecord> records;
    std::vector<DuplicateGroup> groups;
    QStringList names;
    for (int g = 0; g < groupCount; ++g) {
        DuplicateGroup group{"g" + std::to_string(g), {}};
        for (int c = 0; c < 3; ++c) {
            // Group 2, copy 1 takes record 7, and the last group ends at record 14,999, so at
            // least 15,000 records are needed. The groups are made by position alone; the records
            // in them needn't be alike.
            SampleRecord record = bench::realisticRecords()[static_cast<std::size_t>(g * 3 + c)];
            group.ids.push_back(record.id);
            names.push_back(QString::fromStdString(record.name));
            // The id and name are read before the record is moved away.
            records[record.id] = std::move(record);
        }
        groups.push_back(std::move(group));
    }
    // Gives a pointer into the map, which stays valid because map nodes don't move, or null for an
    // unknown id.
    const DuplicatesList::Lookup lookup = [&records](std::int64_t id) -> const SampleRecord* {
        const auto found = records.find(id);
        return found == records.end() ? nullptr : &found->second;
    };
    std::set<std::int64_t> ticked;
    // Ticks all but the first copy of each group, 10,000 ids in all. Skipping the first is valid
    // only because no group is empty.
    for (const auto& group : groups) ticked.insert(group.ids.begin() + 1, group.ids.end());
    QImage image(640, 420, QImage::Format_ARGB32_Premultiplied);
    timeBeside(
        state,
        [&] {
            // Building, filling, painting and destroying the list are all timed, since a first
            // paint can't reuse anything from an earlier one.
            DuplicatesList list(nullptr);
            list.widget()->resize(640, 420);
            list.show(groups, lookup, {}, &ticked);
            list.widget()->render(&image);
            // The list was given no parent, so no parent widget will delete this one. The plain
            // view's destruction likewise falls inside its timed span.
            delete list.widget();
        },
        [&] {
            QListView plain;
            QStringListModel model(names);
            plain.setModel(&model);
            plain.resize(640, 420);
            plain.render(&image);
        },
        "sheet_ms", "listView_ms");
}
BENCHMARK(BM_DuplicatesSheetFirstPaint)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
