// SQLiteDB::query over 100,000 rows beside a raw sqlite3_step loop that builds
// the same values from the same file, measured in the same run.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace {

// Reads the same 100,000 rows through SQLiteDB::query and through a hand-written SQLite loop, and
// reports how much longer the wrapper takes. Both sides run the same SELECT on one shared database
// file and build the same row struct, so the difference lies in the reading code. The file is
// created once, on first use, and each iteration runs both readers.
constexpr std::int64_t rowCount = 100'000;
constexpr const char* selectSQL = "SELECT id, value, name FROM samples ORDER BY id";

struct SampleRow {
    std::int64_t id;
    double value;
    std::string name;
};

// One database file for the whole run, in the run's private folder.
class BenchDatabase {
public:
    // Creates and fills the file on construction. CREATE TABLE has no IF NOT EXISTS, so the path
    // must not already hold this table.
    BenchDatabase() : path(velk::bench::runFolder() / "bench.sqlite") {
        velk::SQLiteDB db(path);
        db.exec("CREATE TABLE samples (id INTEGER PRIMARY KEY, value REAL NOT NULL, name TEXT NOT NULL)");
        db.transaction([&] {
            db.withPrepared("INSERT INTO samples (id, value, name) VALUES (?, ?, ?)", [](velk::PreparedStatement& s) {
                for (std::int64_t id = 1; id <= rowCount; ++id) {
                    s.bindInt(1, id);
                    // Multiples of 0.25 in this range are exact in a double; id 3 stores 0.75 and
                    // the name "Kick_3_Punchy.wav".
                    s.bindDouble(2, static_cast<double>(id) * 0.25);
                    s.bindText(3, "Kick_" + velk::NumberText::integer(id) + "_Punchy.wav");
                    s.stepAndReset();
                }
            });
        });
    }

    std::filesystem::path path;
};

BenchDatabase& benchDatabase() {
    static BenchDatabase database;
    return database;
}

// The reference: what a caller would write against SQLite directly, on a
// connection opened the way the wrapper opens its own.
class RawReader {
public:
    // Opens the connection and prepares the statement once; every read() then reuses both, so
    // preparing isn't part of the raw time.
    explicit RawReader(const std::filesystem::path& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX, nullptr);
        const char* variable = std::getenv("TESSMERE_DB_MMAP_SIZE");
        // Asks the wrapper's own function for the memory-map size, with the same environment
        // override, so neither side gains from a different mapping.
        const std::int64_t mmap = velk::SQLiteDB::chosenMmapSize(
            variable ? std::optional<std::string_view>(variable) : std::nullopt,
            velk::SQLiteDB::physicalMemoryBytes());
        if (mmap >= 1)
            sqlite3_exec(db_, ("PRAGMA mmap_size = " + velk::NumberText::integer(mmap)).c_str(), nullptr, nullptr,
                         nullptr);
        sqlite3_prepare_v2(db_, selectSQL, -1, &stmt_, nullptr);
    }
    ~RawReader() {
        // The statement goes before the connection it belongs to.
        sqlite3_finalize(stmt_);
        sqlite3_close_v2(db_);
    }

    std::vector<SampleRow> read() {
        std::vector<SampleRow> rows;
        rows.reserve(rowCount);
        while (sqlite3_step(stmt_) == SQLITE_ROW) {
            // The text is fetched before its length, so that the byte count refers to the UTF-8
            // form. The pointer lasts only until the next step, hence the copy into a string.
            const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, 2));
            const int length = sqlite3_column_bytes(stmt_, 2);
            rows.push_back({sqlite3_column_int64(stmt_, 0), sqlite3_column_double(stmt_, 1),
                            std::string(name, static_cast<std::size_t>(length))});
        }
        // Rewinds the statement so the next read() starts again at the first row.
        sqlite3_reset(stmt_);
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

void BM_SQLiteDBQuery100k(benchmark::State& state) {
    auto& database = benchDatabase();
    velk::SQLiteDB db(database.path, true);
    RawReader raw(database.path);

    double wrapperSeconds = 0, rawSeconds = 0;
    std::int64_t iteration = 0;
    for (auto _ : state) {
        double wrapper = 0;
        auto runWrapper = [&] {
            wrapper = velk::bench::secondsOf([&] {
                // The rows are also destroyed inside the timed lambda, here and in the raw
                // version, so both sides pay for freeing them.
                auto rows = db.query(selectSQL, {}, rowCount, [](const velk::Row& row) {
                    return SampleRow{row.int_(0), row.double_(1), row.text(2)};
                });
                benchmark::DoNotOptimize(rows.data());
            });
        };
        auto runRaw = [&] {
            rawSeconds += velk::bench::secondsOf([&] {
                auto rows = raw.read();
                benchmark::DoNotOptimize(rows.data());
            });
        };
        // Alternate the order so neither side always runs on a warm cache.
        if (iteration++ % 2 == 0) {
            runWrapper();
            runRaw();
        } else {
            runRaw();
            runWrapper();
        }
        wrapperSeconds += wrapper;
        // Google Benchmark receives the wrapper's time alone; the raw time appears only in the
        // counters.
        state.SetIterationTime(wrapper);
    }
    const double n = static_cast<double>(iteration);
    state.counters["wrapper_ms"] = wrapperSeconds / n * 1e3;
    state.counters["raw_ms"] = rawSeconds / n * 1e3;
    state.counters["overhead_ratio"] = wrapperSeconds / rawSeconds;
    // Counts rows as items, so the reported rate is rows per second through the wrapper.
    state.SetItemsProcessed(iteration * rowCount);
}
BENCHMARK(BM_SQLiteDBQuery100k)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
