// Opening a library written by an older program migrates it inside one
// transaction before anything else can run, so its cost is start-up time the
// user waits through once. A 100,000-sample library at version 12 is brought to
// the newest version and compared with the least any rewrite of those rows
// costs: copying the same tables once with plain SQL on the same file.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "BenchSupport.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace {

namespace fs = std::filesystem;
constexpr int sampleCount = 100'000;

// Keeps the steps whose version is at most the given one, in the order the schema lists them. The
// bound is inclusive, so 12 keeps step 12 and drops 13.
std::vector<velk::Schema::Step> stepsUpTo(int version) {
    std::vector<velk::Schema::Step> out;
    for (auto& step : velk::Schema::steps(velk::VolumeLocator::fromVolumes({}))) {
        if (step.version <= version) out.push_back(step);
    }
    return out;
}

// A version-12 library shaped like a real one: embedded samples of one model,
// tags in several spellings, cues, trims and a few dirty cue flags.
const fs::path& templateLibrary() {
    // The static initialiser runs on the first call only; later calls return the same path without
    // building the file again.
    static const fs::path path = [] {
        fs::path file = velk::bench::runFolder() / "v12.sqlite";
        velk::SQLiteDB db(file);
        db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;");
        // Running just the early steps on an empty file leaves the tables as they stood at version
        // 12. The inserts below name columns of that version, so they have to come after this.
        velk::Schema::migrate(db, stepsUpTo(12));
        // One transaction around all the inserts spares a commit for every row.
        db.transaction([&] {
            db.exec("INSERT INTO roots(id, path) VALUES(1, '/media/u/Samples')");
            db.withPrepared(
                "INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, model_version, embedding,"
                " duration, desc_version, loudness, category_version, cues_dirty) "
                "VALUES(?, 1, ?, ?, 'wav', 1000, 0, 'ok', 'clap-1', zeroblob(1024), ?, 3, -20, 'cat-v19', ?)",
                [&](velk::PreparedStatement& insert) {
                    for (int i = 1; i <= sampleCount; ++i) {
                        std::string name = "Kick " + std::to_string(i);
                        insert.bindInt(1, i);
                        // The remainder spreads the samples over 300 folders, Pack 0 to Pack 299;
                        // sample 301 becomes "Pack 1/Kick 301.wav".
                        insert.bindText(2, "Pack " + std::to_string(i % 300) + "/" + name + ".wav");
                        insert.bindText(3, name);
                        // Every 50th sample lasts 600 seconds, 2,000 in all; the rest last 1.5.
                        insert.bindDouble(4, (i % 50 == 0) ? 600.0 : 1.5);
                        // Every 100th sample is flagged, 1,000 in all, and each of these is also
                        // one of the 600-second samples.
                        insert.bindInt(5, i % 100 == 0 ? 1 : 0);
                        insert.stepAndReset();
                    }
                });
            const char* forms[] = {"kick", "Kick", "KICK", "dark", "Dark", "808", "café", "CAFÉ", "loop", "Loop"};
            db.withPrepared("INSERT OR IGNORE INTO sample_tags(sample_id, tag) VALUES(?, ?)", [&](velk::PreparedStatement& insert) {
                // Each odd id gets one tag, which makes 50,000 tag rows; even ids get none.
                for (int i = 1; i <= sampleCount; i += 2) {
                    insert.bindInt(1, i);
                    insert.bindText(2, forms[i % 10]);
                    insert.stepAndReset();
                }
            });
            // Every 10th sample gets a cue and every 20th a trim: 10,000 and 5,000 rows. Sample 10
            // has its cue at frame 0 and sample 20 at frame 10, while 44100 and 88200 have a
            // remainder of 0 and so a position of -10.
            db.exec("INSERT INTO cue_points(sample_id, position_frames, source) SELECT id, id % 44100 - 10, 'user' FROM samples WHERE id % 10 = 0;"
                    "INSERT INTO sample_trims(sample_id, start_seconds, end_seconds) SELECT id, 0.1, 1.2 FROM samples WHERE id % 20 = 0;");
        });
        // In WAL mode committed rows can still sit in the -wal file. copyTemplate copies the main
        // file alone, so everything has to be moved into it first.
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
        return file;
    }();
    return path;
}

// Removes the side files of the previous round before replacing the main file, since a leftover
// -wal belongs to the old contents. Removing a file that isn't there is no error. No connection to
// the target may be open at this point.
void copyTemplate(const fs::path& to) {
    fs::remove(fs::path(to.string() + "-wal"));
    fs::remove(fs::path(to.string() + "-shm"));
    fs::copy_file(templateLibrary(), to, fs::copy_options::overwrite_existing);
}

void BM_MigrateLibrary12To29(benchmark::State& state) {
    fs::path work = velk::bench::runFolder() / "work.sqlite";
    const auto& steps = velk::Schema::steps(velk::VolumeLocator::fromVolumes({}));
    double migrateTotal = 0, copyTotal = 0;
    double peakMiB = 0, sqlitePeakMiB = 0;
    for (auto _ : state) {
        copyTemplate(work);
        {
            // The inner block closes the connection before the next copyTemplate replaces the file
            // beneath it.
            velk::SQLiteDB db(work);
            // Set before migrating because SQLite ignores a change of foreign_keys inside a
            // transaction. A negative cache_size counts KiB, so this allows about 32 MB.
            db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON;"
                    " PRAGMA cache_size = -32000; PRAGMA temp_store = MEMORY;");
            // The resident size before the migration is subtracted from the peak, so the counter
            // shows growth and not the whole process.
            long before = velk::bench::statusKiB("VmRSS:");
            velk::bench::resetPeakMemory();
            // Passing 1 resets SQLite's high-water mark to the memory now in use, so an earlier
            // round's peak doesn't carry over. Reading it later with 0 leaves it alone.
            sqlite3_memory_highwater(1);
            double seconds = velk::bench::secondsOf([&] { velk::Schema::migrate(db, steps); });
            state.SetIterationTime(seconds);
            migrateTotal += seconds;
            peakMiB = std::max(peakMiB, double(velk::bench::statusKiB("VmHWM:") - before) / 1024.0);
            sqlitePeakMiB = std::max(sqlitePeakMiB, double(sqlite3_memory_highwater(0)) / (1024.0 * 1024.0));
        }
        // Reference: every row of the tables the migration rewrites, copied once.
        copyTemplate(work);
        {
            velk::SQLiteDB db(work);
            db.exec("PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -32000;"
                    " PRAGMA temp_store = MEMORY;");
            copyTotal += velk::bench::secondsOf([&] {
                db.transaction([&] {
                    // CREATE TABLE AS SELECT copies the rows without keys, constraints or indexes,
                    // which keeps the reference close to pure reading and writing.
                    db.exec("CREATE TABLE samples_copy AS SELECT * FROM samples;"
                            "CREATE TABLE tags_copy AS SELECT * FROM sample_tags;"
                            "CREATE TABLE cues_copy AS SELECT * FROM cue_points;"
                            "CREATE TABLE trims_copy AS SELECT * FROM sample_trims;");
                });
            });
        }
    }
    double n = double(state.iterations());
    state.counters["migrate_ms"] = migrateTotal / n * 1000;
    state.counters["copy_ms"] = copyTotal / n * 1000;
    // Both totals cover the same number of iterations, so their quotient equals the ratio of the
    // averages.
    state.counters["ratio"] = migrateTotal / copyTotal;
    state.counters["peak_rss_MiB"] = peakMiB;
    state.counters["sqlite_peak_MiB"] = sqlitePeakMiB;
    fs::remove(work);
    fs::remove(fs::path(work.string() + "-wal"));
    fs::remove(fs::path(work.string() + "-shm"));
}
BENCHMARK(BM_MigrateLibrary12To29)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
