// Backing up a 150 MB library, forgetting a 100,000-sample folder and
// reading what forgetting it would lose, each beside a raw reference
// measured in the same run: a plain file copy of the same database, a bare
// DELETE of the same rows and the five bare counts through sqlite3.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRemoval.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryBackup.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using Scratch = velk::bench::TempFolder;
using velk::bench::longestWaitMs;

// Counts in fractional milliseconds, so spans well under one millisecond don't round to zero. The
// steady clock keeps a change of the system time from bending a result.
double msSince(Clock::time_point start) { return std::chrono::duration<double, std::milli>(Clock::now() - start).count(); }

// A library of `count` samples in one added folder; each row carries a blob
// of `blobBytes`, and every tenth sample a tag.
std::unique_ptr<velk::LibraryStore> makeLibrary(const fs::path& file, std::int64_t count, std::size_t blobBytes) {
    // Static, so the one locator, built from an empty volume list, outlives every store made with
    // it.
    static const velk::VolumeLocator none = velk::VolumeLocator::fromVolumes({});
    auto store = std::make_unique<velk::LibraryStore>(file, velk::Schema::steps(none));
    velk::SQLiteDB& db = store->writeConnection();
    // The inserts below name root 1 and tag 1 outright, so they rely on these two being the first
    // rows of a new database.
    db.run("INSERT INTO roots(path) VALUES('/bench/Samples')");
    db.run("INSERT INTO tags(name, key) VALUES('dark', 'dark')");
    // One transaction spans all the inserts; with a commit for each row, building 100,000 of them
    // would take far longer.
    db.transaction([&] {
        // One buffer serves every row. With 1,000 bytes and 100,000 rows the blobs alone come to
        // 100 MB of the file.
        std::vector<std::uint8_t> blob(blobBytes, 0x3C);
        db.withPrepared("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, model_version, "
                        "embedding) VALUES(?, 1, ?, ?, 'wav', 1000, 0, 'ok', 'm1', ?)",
                        [&](velk::PreparedStatement& statement) {
                            // Ids run from 1 without gaps, which makes the modulo filters
                            // predictable: id % 10 = 0 picks exactly 10,000 of 100,000.
                            for (std::int64_t id = 1; id <= count; ++id) {
                                std::string name = "Kick_" + std::to_string(id);
                                statement.bindInt(1, id);
                                statement.bindText(2, "Folder/" + name + ".wav");
                                statement.bindText(3, name);
                                statement.bindBlob(4, blob);
                                statement.stepAndReset();
                            }
                        });
        // Has to follow the sample inserts, because it selects its ids from the rows they wrote.
        db.run("INSERT INTO sample_tags(sample_id, tag_id) SELECT id, 1 FROM samples WHERE id % 10 = 0");
    });
    return store;
}

void BM_Backup150MB(benchmark::State& state) {
    // Declared before the store, so the store is destroyed first and the folder object goes last.
    Scratch scratch;
    auto store = makeLibrary(scratch.path() / "library.sqlite", 100'000, 1'000);
    // Moves pages still in the write-ahead log into the main file. Without this, both the size
    // read next and the plain file copy could miss rows that sit only in the log.
    store->writeConnection().exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const double megabytes = static_cast<double>(fs::file_size(scratch.path() / "library.sqlite")) / 1e6;
    double backupMs = 0, copyMs = 0, lockMs = 0;
    int n = 0;
    for (auto _ : state) {
        // Each pass backs up to a name of its own, "Backup 0", then "Backup 1", so no pass meets
        // the folder of another.
        const fs::path at = scratch.path() / ("Backup " + std::to_string(n));
        auto start = Clock::now();
        // Keeps the largest wait over all passes, while the two times beside it are summed and
        // averaged. One slow pass therefore shows in full in write_lock_ms.
        lockMs = std::max(lockMs, longestWaitMs(store->writeConnection(), [&] {
                              velk::LibraryBackup::create(*store, scratch.path(), at, "bench", 1.7e9);
                          }));
        const double ms = msSince(start);
        backupMs += ms;
        // Manual time is given in seconds, hence the division. Only the backup is reported as the
        // benchmark's time; the copy and the clean-up fall outside it.
        state.SetIterationTime(ms / 1000);

        start = Clock::now();
        fs::copy_file(scratch.path() / "library.sqlite", scratch.path() / "copy.sqlite", fs::copy_options::overwrite_existing);
        copyMs += msSince(start);
        // Both results are deleted after their clocks have been read, so the deletion costs
        // neither side anything and the disk holds at most one pair.
        fs::remove_all(at);
        fs::remove(scratch.path() / "copy.sqlite");
        ++n;
    }
    state.counters["library_MB"] = megabytes;
    state.counters["backup_ms"] = backupMs / n;
    state.counters["file_copy_ms"] = copyMs / n;
    // Both sums cover the same passes, so dividing them equals dividing the means.
    state.counters["ratio"] = backupMs / copyMs;
    state.counters["write_lock_ms"] = lockMs;
}
BENCHMARK(BM_Backup150MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ForgetFolder100k(benchmark::State& state) {
    double forgetMs = 0, vacuumMs = 0, rawMs = 0;
    int n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Forgetting destroys the rows it measures, so every pass builds a new library. Setup
        // stays out of the manual time in any case; the pause keeps it out of the CPU time as
        // well.
        Scratch scratch;
        auto store = makeLibrary(scratch.path() / "library.sqlite", 100'000, 256);
        store->writeConnection().exec("PRAGMA wal_checkpoint(TRUNCATE)");
        // Taken after the checkpoint and before the removal, so the raw DELETE starts from the
        // same rows as the store does.
        fs::copy_file(scratch.path() / "library.sqlite", scratch.path() / "raw.sqlite");
        state.ResumeTiming();

        auto start = Clock::now();
        store->rootFolders().removeRoot(1);
        const double forget = msSince(start);
        // The clock restarts here because reclaiming pages has no counterpart in the raw DELETE.
        // It shows up only in vacuum_ms, not in the ratio or the benchmark's time.
        start = Clock::now();
        store->removal().reclaimFreedPages();
        vacuumMs += msSince(start);
        forgetMs += forget;
        state.SetIterationTime(forget / 1000);

        sqlite3* raw = nullptr;
        sqlite3_open((scratch.path() / "raw.sqlite").c_str(), &raw);
        sqlite3_exec(raw, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        start = Clock::now();
        // COMMIT is inside the timed call, so writing the transaction out counts. By default
        // SQLite leaves foreign keys unenforced on a new connection, in which case this deletes
        // the sample rows without cascading to their tags.
        sqlite3_exec(raw, "BEGIN; DELETE FROM samples WHERE root_id = 1; COMMIT", nullptr, nullptr, nullptr);
        rawMs += msSince(start);
        sqlite3_close(raw);
        ++n;
    }
    state.counters["forget_ms"] = forgetMs / n;
    state.counters["vacuum_ms"] = vacuumMs / n;
    state.counters["raw_delete_ms"] = rawMs / n;
    state.counters["ratio"] = forgetMs / rawMs;
}
BENCHMARK(BM_ForgetFolder100k)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// "Remove from Library…" reads the summary on the main queue before its
// alert shows.
void BM_RemovalSummary100k(benchmark::State& state) {
    Scratch scratch;
    auto store = makeLibrary(scratch.path() / "library.sqlite", 100'000, 64);
    velk::SQLiteDB& db = store->writeConnection();
    // Marks 14,285 of the 100,000 samples; the cue insert below adds 7,692 points, one for every
    // thirteenth sample.
    db.run("UPDATE samples SET favorite = 1 WHERE id % 7 = 0");
    db.run("INSERT INTO cue_points(sample_id, position_frames, label) "
           "SELECT id, 100, '' FROM samples WHERE id % 13 = 0");
    db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const double summarySeconds = velk::bench::bestIterationSeconds(state, [&] {
        benchmark::DoNotOptimize(store->removal().removalSummary(1));
    });
    sqlite3* raw = nullptr;
    // A read-only connection of its own, so the reference can't change the library and shares no
    // page cache with the store.
    sqlite3_open_v2((scratch.path() / "library.sqlite").c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    // DISTINCT counts a sample once however many tags or collections it has, whereas the last
    // query counts every cue point, so a sample with three cues adds three.
    const char* counts[] = {
        "SELECT COUNT(*) FROM samples WHERE root_id = 1",
        "SELECT COUNT(*) FROM samples WHERE root_id = 1 AND favorite = 1",
        "SELECT COUNT(DISTINCT sample_id) FROM sample_tags WHERE sample_id IN "
        "(SELECT id FROM samples WHERE root_id = 1)",
        "SELECT COUNT(DISTINCT sample_id) FROM collection_items WHERE sample_id IN "
        "(SELECT id FROM samples WHERE root_id = 1)",
        "SELECT COUNT(*) FROM cue_points WHERE sample_id IN (SELECT id FROM samples WHERE root_id = 1)",
    };
    std::int64_t total = 0;
    const double rawSeconds = velk::bench::bestSeconds(
        [&] {
            for (const char* sql : counts) {
                // Preparing and finalizing are part of each timed pass, so the reference pays for
                // parsing its SQL too.
                sqlite3_stmt* statement = nullptr;
                sqlite3_prepare_v2(raw, sql, -1, &statement, nullptr);
                // A COUNT without GROUP BY gives exactly one row, so a single step is enough.
                if (sqlite3_step(statement) == SQLITE_ROW) total += sqlite3_column_int64(statement, 0);
                sqlite3_finalize(statement);
            }
        },
        10);
    sqlite3_close(raw);
    benchmark::DoNotOptimize(total);
    state.counters["summary_ms"] = summarySeconds * 1e3;
    state.counters["raw_counts_ms"] = rawSeconds * 1e3;
    state.counters["ratio"] = summarySeconds / rawSeconds;
}
// Reports elapsed time rather than CPU time, so waiting on the disk is included.
BENCHMARK(BM_RemovalSummary100k)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
