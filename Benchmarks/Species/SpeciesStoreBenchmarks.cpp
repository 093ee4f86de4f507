// The species rows of field recordings: saving a recording's 1,000
// detections (`saveSpecies`: delete, one prepared insert reset per row, the
// listening record, in one transaction) against a raw prepared-statement
// loop in one transaction; and reading a recording of 5,000 rows back as
// occurrences (`speciesOccurrences`) against its raw SELECT alone.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Places/LibrarySpecies.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

// Times writing and reading the detected species of a recording through the library store, each
// against hand-written SQLite statements on a second connection to the same database file. Both
// benchmarks share one library, built on first use, in which the store's saves, the raw saves and
// the reads have a recording each, so no benchmark disturbs another's rows. The store and the raw
// code take turns on one thread, and each finishes its transaction before the other starts. The
// reported figures are the best time of each side and their ratio.
constexpr std::int64_t savedWindows = 1'000;
constexpr std::int64_t readWindows = 5'000;
constexpr std::int64_t speciesHeard = 50;
// These must match the sample ids 1 to 3 inserted by speciesLibrary. The two savers delete their
// recording's rows first, so sharing an id would make each clear the other's work.
constexpr std::int64_t savedID = 1, rawSavedID = 2, readID = 3;

// Window i of a recording: species i % 50, three seconds long, every
// species heard in runs of touching windows.
std::vector<velk::SpeciesDetection> speciesWindows(std::int64_t count) {
    std::vector<velk::SpeciesDetection> out;
    out.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t species = i % speciesHeard;
        // Integer division moves the start on by three seconds after each round of 50 species.
        // Window 0 is species 0 at 0 s, window 49 is species 49 at 0 s, and window 50 is species 0
        // again at 3 s, touching its first window. No species therefore has two rows with the same
        // start, and 5,000 windows make 100 rounds.
        const double start = 3.0 * double(i / speciesHeard);
        // The confidence cycles through seven values from 0.80 to 0.92, so neighbouring rows
        // differ while staying within a narrow band.
        out.push_back({start, start + 3, "Species " + std::to_string(species), "Common " + std::to_string(species),
                       0.8f + float(i % 7) * 0.02f});
    }
    return out;
}

// Three field recordings of an hour; the third holds 5,000 rows.
velk::LibraryStore& speciesLibrary() {
    static const auto folder = velk::bench::runFolder() / "species";
    // Built once, on the first call, and shared by both benchmarks. The folder is declared first
    // because the lambda uses it.
    static std::unique_ptr<velk::LibraryStore> store = [] {
        std::filesystem::create_directories(folder);
        auto made = std::make_unique<velk::LibraryStore>(folder / "library.sqlite");
        velk::SQLiteDB& db = made->writeConnection();
        // The samples below name root 1, which is the id SQLite gives the first row of an empty
        // table.
        db.run("INSERT INTO roots(path) VALUES('/field')");
        for (std::int64_t id = 1; id <= 3; ++id)
            db.run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, duration, status) "
                   "VALUES(?, 1, ?, ?, 'wav', 1000, 0, 3600, 'ok')",
                   {id, "walk" + std::to_string(id) + ".wav", "walk" + std::to_string(id)});
        // The rows to be read are saved here rather than in a benchmark, so the read test has its
        // data even when it is run alone.
        made->species().saveSpecies(readID, speciesWindows(readWindows), std::nullopt);
        return made;
    }();
    return *store;
}

// A connection of its own with the store's write settings.
class RawSpeciesConnection {
public:
    explicit RawSpeciesConnection(const std::filesystem::path& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        // These settings belong to the connection, not to the file, so they have to be set again
        // here for the raw side to write on the same terms as the store.
        sqlite3_exec(db_, "PRAGMA synchronous = NORMAL; PRAGMA cache_size = -32000", nullptr, nullptr, nullptr);
    }
    // Statements made on this connection are declared after it in the benchmarks, so they are
    // finalised before it closes.
    ~RawSpeciesConnection() { sqlite3_close_v2(db_); }
    RawSpeciesConnection(const RawSpeciesConnection&) = delete;
    RawSpeciesConnection& operator=(const RawSpeciesConnection&) = delete;

    sqlite3* db() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// Holds one prepared statement for its lifetime. It is compiled once and then reused by resetting
// it, so the timed raw code does not pay for parsing SQL. Copying is disabled because two owners
// would finalise the same handle twice.
class RawStatement {
public:
    RawStatement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~RawStatement() { sqlite3_finalize(stmt_); }
    RawStatement(const RawStatement&) = delete;
    RawStatement& operator=(const RawStatement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// Each iteration times the store and the reference back to back, so both see
// the same load; the best of each is reported.
void BM_SaveSpecies1000(benchmark::State& state) {
    velk::LibraryStore& store = speciesLibrary();
    const std::vector<velk::SpeciesDetection> windows = speciesWindows(savedWindows);
    RawSpeciesConnection raw(store.path());
    RawStatement remove(raw.db(), "DELETE FROM recording_species WHERE sample_id = ?");
    // The allowed column is written as a constant 1, which is also what the raw select further
    // down filters on.
    RawStatement insert(raw.db(), "INSERT OR REPLACE INTO recording_species(sample_id, start, end, scientific, "
                                  "common, confidence, allowed) VALUES(?, ?, ?, ?, ?, ?, 1)");
    const auto rawSave = [&] {
        // IMMEDIATE takes the write lock at the start rather than at the first change. With all
        // the rows inside one transaction there is one commit to pay for instead of a thousand.
        sqlite3_exec(raw.db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_bind_int64(remove.get(), 1, rawSavedID);
        sqlite3_step(remove.get());
        // A stepped statement has to be reset before it can be bound again; without this the
        // delete would reject its binding in the next iteration.
        sqlite3_reset(remove.get());
        for (const velk::SpeciesDetection& window : windows) {
            sqlite3_bind_int64(insert.get(), 1, rawSavedID);
            sqlite3_bind_double(insert.get(), 2, window.start);
            sqlite3_bind_double(insert.get(), 3, window.end);
            // TRANSIENT makes SQLite copy the text at once, so the binding does not depend on the
            // string staying alive. The length is passed explicitly, so no terminator is searched
            // for.
            sqlite3_bind_text(insert.get(), 4, window.scientific.data(), int(window.scientific.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(insert.get(), 5, window.common.data(), int(window.common.size()), SQLITE_TRANSIENT);
            sqlite3_bind_double(insert.get(), 6, double(window.confidence));
            sqlite3_step(insert.get());
            // Ends this execution so the next row can be bound. Reset keeps the old bindings,
            // which is harmless as all six are set again for each row.
            sqlite3_reset(insert.get());
        }
        sqlite3_exec(raw.db(), "COMMIT", nullptr, nullptr, nullptr);
    };
    double best = 1e9;
    double reference = 1e9;
    for (auto _ : state) {
        // The first iteration saves into a recording without rows; later ones also have to delete
        // the thousand rows of the save before. The raw side goes through the same change.
        best = std::min(best, velk::bench::secondsOf(
                                  [&] { store.species().saveSpecies(savedID, windows, std::nullopt); }));
        reference = std::min(reference, velk::bench::secondsOf(rawSave));
    }
    state.counters["rows"] = double(savedWindows);
    state.counters["save_ms"] = best * 1e3;
    state.counters["raw_loop_ms"] = reference * 1e3;
    // The cost of the store relative to the bare statements: 6 ms against 4 ms gives 1.5. The raw
    // loop writes no listening record, so that part of the store's work counts towards the ratio.
    state.counters["ratio_to_raw"] = best / reference;
}
BENCHMARK(BM_SaveSpecies1000)->Unit(benchmark::kMillisecond)->Iterations(30);

void BM_SpeciesOccurrences5000(benchmark::State& state) {
    velk::LibraryStore& store = speciesLibrary();
    RawSpeciesConnection raw(store.path());
    // Sorting by name and then start brings the windows of one species together in time order. The
    // sort is part of the reference's cost.
    RawStatement select(raw.db(), "SELECT scientific, common, start, end, confidence FROM recording_species\n"
                                  "WHERE sample_id = ? AND allowed = 1 AND confidence >= ?\nORDER BY scientific, start");
    const auto rawRead = [&] {
        sqlite3_bind_int64(select.get(), 1, readID);
        // The same threshold is passed to the store's call below, so both sides select by the same
        // confidence.
        sqlite3_bind_double(select.get(), 2, double(velk::LibrarySpecies::reportedConfidence));
        std::int64_t sum = 0;
        while (sqlite3_step(select.get()) == SQLITE_ROW) {
            // The lengths and numbers are summed so that each selected column is really fetched;
            // stepping alone would leave that work out.
            sum += sqlite3_column_bytes(select.get(), 0) + sqlite3_column_bytes(select.get(), 1);
            sum += std::int64_t(sqlite3_column_double(select.get(), 2) + sqlite3_column_double(select.get(), 3) +
                                sqlite3_column_double(select.get(), 4));
        }
        // Ends the read as well as preparing the statement for its next use, so no read
        // transaction stays open while the store is timed.
        sqlite3_reset(select.get());
        benchmark::DoNotOptimize(sum);
    };
    std::size_t species = 0;
    double best = 1e9;
    double reference = 1e9;
    for (auto _ : state) {
        // The result is built and destroyed inside the timed lambda, so freeing the occurrences
        // counts as part of the store's time. Only the number of species is carried out.
        best = std::min(best, velk::bench::secondsOf([&] {
            const auto found = store.species().speciesOccurrences(readID, velk::LibrarySpecies::reportedConfidence);
            species = found.size();
            benchmark::DoNotOptimize(found.data());
        }));
        reference = std::min(reference, velk::bench::secondsOf(rawRead));
    }
    state.counters["species"] = double(species);
    state.counters["occurrences_ms"] = best * 1e3;
    state.counters["raw_select_ms"] = reference * 1e3;
    state.counters["ratio_to_raw"] = best / reference;
}
BENCHMARK(BM_SpeciesOccurrences5000)->Unit(benchmark::kMillisecond)->Iterations(30);

}  // namespace
