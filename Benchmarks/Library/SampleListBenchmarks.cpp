// The sample list's user side at scale: dragging 10,000 rows out (their
// files gathered and every grab written in one transaction and shown once),
// against one plain SQLite UPDATE of those rows in a transaction; and 20,000
// scattered selected rows read back as sample ids, against walking the same
// rows as 20,000 one-row ranges and reading each row's id.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "BenchSupport.hpp"
#include "ModelBenchLibrary.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/LibraryList/LibraryListCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace {

// A table that shows nothing and keeps the selection it is given.
class BenchTable final : public velk::ListTable {
public:
    // The refresh calls do nothing, which keeps drawing costs out of the measurements.
    void reloadAll() override {}
    void rowCountChanged(std::int64_t, std::int64_t) override {}
    void refreshRows(const std::vector<std::int64_t>&) override {}
    void refreshVisibleRows() override {}
    std::vector<std::int64_t> visibleRows() const override { return {}; }
    std::vector<std::int64_t> selectedRows() const override { return selected; }
    bool isSelected(std::int64_t row) const override {
        // Binary search needs the selection in ascending order. selectRows stores what it is given
        // without sorting, so its caller must pass sorted rows.
        return std::binary_search(selected.begin(), selected.end(), row);
    }
    void selectRows(const std::vector<std::int64_t>& rows) override { selected = rows; }
    // Empty until showSort has been called for the first time.
    std::optional<velk::LibrarySortChoice> shownSort() const override { return sort; }
    void showSort(const velk::LibrarySortChoice& shown) override { sort = shown; }
    void scrollToTop() override {}
    bool stripes() const override { return true; }
    void setStripes(bool) override {}

    std::vector<std::int64_t> selected;
    std::optional<velk::LibrarySortChoice> sort;
};

// Holds a loaded model and its list coordinator for one benchmark. The member order matters,
// because destruction runs backwards: the coordinator goes first, then the table it was given a
// pointer to, then the model, and last the queue they were built with.
struct ListBench {
    velk::ManualMainQueue queue;
    std::shared_ptr<velk::AppModel> model;
    BenchTable table;
    std::unique_ptr<velk::LibraryListCoordinator> list;

    ListBench(const char* name, std::int64_t rows) {
        model = velk::bench::openModel(queue, velk::bench::makeSampleLibrary(name, rows, 1.5));
        // The bench library's folder is not on this machine: its files count as present.
        velk::area<velk::LibraryDataCoordinator>(*model).setUnavailableRootIDs({});
        list = std::make_unique<velk::LibraryListCoordinator>(velk::ListModel::of(*model), queue);
        // The coordinator gets the address of this object's own table, so the struct has to stay
        // where it was constructed.
        list->attach(&table);
        list->update();
        // Runs the work queued during set-up now, so it doesn't end up in the first timed round.
        queue.runPending();
    }
};

// Keeps the fastest drag of all rounds and sets it against a plain UPDATE of the same number of
// rows. The update runs after the drags, through the store's own write connection, so both work on
// the same library file.
void BM_DragTenThousandRows(benchmark::State& state) {
    const auto rows = state.range(0);
    ListBench bench("drag", rows);
    std::vector<std::int64_t> dragged;
    for (std::int64_t row = 0; row < rows; ++row) dragged.push_back(row);

    // Larger than any real round, so the first measurement replaces it.
    double dragSeconds = 1e9;
    std::size_t files = 0;
    for (auto _ : state) {
        // Every round counts every sample: the last grabs are forgotten first.
        state.PauseTiming();
        velk::area<velk::AppServices>(*bench.model).lastGrab.clear();
        state.ResumeTiming();
        const double seconds = velk::bench::secondsOf([&] {
            files = bench.list->startDrag(dragged).files.size();
            // Draining the queue belongs to the measured time: work the drag leaves for later is
            // part of its cost.
            bench.queue.runPending();
        });
        state.SetIterationTime(seconds);
        dragSeconds = std::min(dragSeconds, seconds);
    }
    velk::SQLiteDB& db = velk::area<velk::AppServices>(*bench.model).store->writeConnection();
    const double updateSeconds = velk::bench::bestSeconds(
        [&] {
            db.transaction([&] {
                // Writes each count back unchanged, or 0 where it was null. SQLite still performs
                // the row update, so the write is paid for without altering existing counts.
                db.withPrepared("UPDATE samples SET play_count = COALESCE(play_count, 0) WHERE id = ?",
                                [&](velk::PreparedStatement& update) {
                                    // List rows count from 0 but ids from 1, so 10,000 rows
                                    // correspond to ids 1 to 10,000.
                                    for (std::int64_t id = 1; id <= rows; ++id) {
                                        update.bindInt(1, id);
                                        update.stepAndReset();
                                    }
                                });
            });
        },
        5);
    state.counters["files"] = static_cast<double>(files);
    state.counters["drag_ms"] = dragSeconds * 1e3;
    state.counters["update_ms"] = updateSeconds * 1e3;
    state.counters["ratio_to_update"] = dragSeconds / updateSeconds;
}
BENCHMARK(BM_DragTenThousandRows)->ArgName("rows")->Arg(10'000)->Unit(benchmark::kMillisecond)->Iterations(5)
    ->UseManualTime();

// Measures three things in a fixed order: reading the ids through the coordinator, walking the
// records directly, and reading the ids again. The third figure shows what the coordinator takes
// once the walk has touched the same records.
void BM_SelectedRowsAsIDs(benchmark::State& state) {
    const auto rows = state.range(0);
    ListBench bench("selection", rows);
    // Every fifth row: 20,000 rows, none next to another.
    std::vector<std::int64_t> selected;
    // For 100,000 rows this gives 0, 5, 10 up to 99,995, in ascending order.
    for (std::int64_t row = 0; row < rows; row += 5) selected.push_back(row);
    std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
    // Low and high are the same row, so the inner loop of the walk runs once per range; this is
    // the worst case for a selection stored as ranges.
    for (const std::int64_t row : selected) ranges.emplace_back(row, row);

    std::size_t read = 0;
    const double idsSeconds = velk::bench::bestIterationSeconds(state, [&] {
        const auto ids = bench.list->idsOfRows(selected);
        read = ids.size();
        benchmark::DoNotOptimize(ids.data());
    });
    // The walk goes from row to table position through this list and from there to the record,
    // without the coordinator in between.
    const auto& visible = velk::area<velk::LibraryDataCoordinator>(*bench.model).visibleRows();
    const velk::SampleTable& table = velk::area<velk::LibraryDataCoordinator>(*bench.model).sampleByID();
    // Adding up the ids gives the walk a result that depends on every record, so the compiler
    // can't drop the reads.
    std::int64_t sum = 0;
    const double walkSeconds = velk::bench::bestSeconds(
        [&] {
            for (const auto& [low, high] : ranges)
                for (std::int64_t row = low; row <= high; ++row)
                    sum += table.recordAt(visible[static_cast<std::size_t>(row)])->id;
            benchmark::DoNotOptimize(sum);
        },
        20);
    // Once more after the walk, which warmed the same records.
    const double againSeconds = velk::bench::bestSeconds(
        [&] {
            // The same call as in the main measurement, on the same selection, so the two times
            // can be compared directly.
            const auto ids = bench.list->idsOfRows(selected);
            benchmark::DoNotOptimize(ids.data());
        },
        20);
    state.counters["ids_again_us"] = againSeconds * 1e6;
    state.counters["ids"] = static_cast<double>(read);
    state.counters["ids_us"] = idsSeconds * 1e6;
    state.counters["ranges_us"] = walkSeconds * 1e6;
    // Uses the first id measurement, not the repeat after the walk. A value below 1 means the
    // coordinator was faster than the walk.
    state.counters["ratio_to_ranges"] = idsSeconds / walkSeconds;
}
BENCHMARK(BM_SelectedRowsAsIDs)->ArgName("rows")->Arg(100'000)->Unit(benchmark::kMicrosecond)->Iterations(20);

}  // namespace
