// Whole-library loads, and a library opened to a browsable list, beside a
// raw sqlite3_step scan of the same base columns; the half-float codec
// beside memcpy of the same bytes.

#include <benchmark/benchmark.h>
#include <sched.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <oneapi/tbb/task_arena.h>

#include "VelkCore/Features/Library/List/Filtering/LibraryView.hpp"
#include "VelkCore/State/Library/LibrarySnapshot.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySampleQuery.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"

#include "BenchSupport.hpp"

namespace {

using velk::bench::secondsOf;

// A library of `rows` samples in two added folders, with tags on a third of
// them, moods on a quarter, usage on a fifth and cues on a seventh.
class LibraryFile {
public:
    // Builds the whole file in a fresh temporary folder. The rows follow from the sample id and a
    // fixed seed, so each run with the same `rows` measures the same content.
    explicit LibraryFile(std::int64_t rows) {
        const char* tmp = std::getenv("TMPDIR");
        // An empty TMPDIR counts as unset. `mkdtemp` writes the final name over the X's in place,
        // so `pattern` must be a mutable string and is read only after the call.
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tessmere-bench-XXXXXX";
        if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
        folder = pattern;
        path = folder / "library.sqlite";
        // This store lives only as long as the constructor. The benchmarks open their own stores
        // and connections on `path`.
        velk::LibraryStore store(path);
        auto& db = store.writeConnection();
        std::mt19937 random(11);
        const char* folders[] = {"Kicks", "Snares", "Pads/Warm", "Loops/120", "FX"};
        const char* moods[] = {"Dark", "Calm", "Happy", "Tense", "Epic"};
        // One transaction around all inserts spares a commit per row, which would dominate the
        // building time.
        db.transaction([&] {
            // The ids are given explicitly because the samples below refer to them as 1 + id % 2:
            // sample 1 goes to root 2, sample 2 to root 1.
            db.run("INSERT INTO roots(id, path) VALUES(1, '/home/user/Samples'), (2, '/home/user/Packs')");
            // Tag ids run from 1 to 200, the same range the random draws for `sample_tags` use.
            // Change both together.
            for (int t = 1; t <= 200; ++t)
                db.run("INSERT INTO tags(id, name, key) VALUES(?, ?, ?)",
                       {t, "tag " + std::to_string(t), "tag " + std::to_string(t)});
            db.withPrepared(
                "INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, duration, sample_rate, "
                "channels, loudness, peak, bpm, category) VALUES(?, ?, ?, ?, 'wav', ?, ?, 'ok', 1.5, 44100, 2, -14, -1, "
                "?, 'Kick')",
                [&](velk::PreparedStatement& insert) {
                    for (std::int64_t id = 1; id <= rows; ++id) {
                        const std::string name = "Sample " + std::to_string(id);
                        insert.bindInt(1, id);
                        insert.bindInt(2, 1 + id % 2);
                        // Sample 7 becomes "Pads/Warm/Sample 7.wav" (7 % 5 = 2) under root 2. The
                        // id in the name keeps every path distinct.
                        insert.bindText(3, std::string(folders[id % 5]) + "/" + name + ".wav");
                        insert.bindText(4, name);
                        insert.bindInt(5, 100'000 + id);
                        insert.bindDouble(6, 1.7e9 + static_cast<double>(id));
                        // Only ids divisible by three get a tempo: sample 3 has 120, sample 4 an
                        // empty optional.
                        insert.bindDouble(7, id % 3 ? std::optional<double>() : std::optional<double>(120.0));
                        insert.stepAndReset();
                    }
                });
            // The draws below can pick the same tag twice for one sample. OR IGNORE lets such a
            // repeat pass, so a sample may end up with fewer tags than were drawn.
            db.withPrepared("INSERT OR IGNORE INTO sample_tags(sample_id, tag_id) VALUES(?, ?)",
                            [&](velk::PreparedStatement& insert) {
                                for (std::int64_t id = 3; id <= rows; id += 3) {
                                    // `n`, from 1 to 3, is drawn once in the loop's initializer.
                                    // Drawn in the condition, it would change at every step and
                                    // use up more of the random sequence.
                                    for (int k = 0, n = 1 + static_cast<int>(random() % 3); k < n; ++k) {
                                        insert.bindInt(1, id);
                                        insert.bindInt(2, 1 + static_cast<int>(random() % 200));
                                        insert.stepAndReset();
                                    }
                                }
                            });
            db.withPrepared("INSERT INTO sample_moods(sample_id, mood, z) VALUES(?, ?, 1)",
                            [&](velk::PreparedStatement& insert) {
                                for (std::int64_t id = 4; id <= rows; id += 4) {
                                    insert.bindInt(1, id);
                                    // Ids step by 4 and the index wraps at 5, so all five moods
                                    // occur: sample 4 gets "Epic", 8 "Tense", 12 "Happy".
                                    insert.bindText(2, moods[id % 5]);
                                    insert.stepAndReset();
                                }
                            });
            db.withPrepared("INSERT INTO usage_events(sample_id, ts) VALUES(?, ?)", [&](velk::PreparedStatement& insert) {
                for (std::int64_t id = 5; id <= rows; id += 5) {
                    insert.bindInt(1, id);
                    insert.bindDouble(2, 1.7e9);
                    insert.stepAndReset();
                }
            });
            db.withPrepared("INSERT INTO cue_points(sample_id, position_frames) VALUES(?, 100)",
                            [&](velk::PreparedStatement& insert) {
                                for (std::int64_t id = 7; id <= rows; id += 7) {
                                    insert.bindInt(1, id);
                                    insert.stepAndReset();
                                }
                            });
            // Side tables a snapshot reads: trims on a tenth, file metadata on
            // a sixth, recording places on an eleventh.
            db.withPrepared("INSERT INTO sample_trims(sample_id, start_seconds, end_seconds) VALUES(?, 0.1, 1.2)",
                            [&](velk::PreparedStatement& insert) {
                                for (std::int64_t id = 10; id <= rows; id += 10) {
                                    insert.bindInt(1, id);
                                    insert.stepAndReset();
                                }
                            });
            // The hex escape ends before the "v", which is no hex digit, so the stored text is
            // "drum", the single byte 0x1F, then "vinyl".
            db.withPrepared("INSERT INTO file_meta(sample_id, title, keywords) VALUES(?, ?, 'drum\x1Fvinyl')",
                            [&](velk::PreparedStatement& insert) {
                                for (std::int64_t id = 6; id <= rows; id += 6) {
                                    insert.bindInt(1, id);
                                    insert.bindText(2, "Take " + std::to_string(id));
                                    insert.stepAndReset();
                                }
                            });
            // These rows were inserted without a place, so this has to run after the sample
            // insert. Samples 11, 22, 33 and so on receive the same coordinates.
            db.withPrepared("UPDATE samples SET latitude = 48.85, longitude = 2.35 WHERE id = ?",
                            [&](velk::PreparedStatement& update) {
                                for (std::int64_t id = 11; id <= rows; id += 11) {
                                    update.bindInt(1, id);
                                    update.stepAndReset();
                                }
                            });
        });
        // Runs after the commit, since SQLite cannot checkpoint inside an open write transaction.
        // It moves what the write-ahead log holds into the database file and empties the log, so
        // later reads do not have to look through a large log.
        db.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    }
    ~LibraryFile() {
        // The `error_code` overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    std::filesystem::path folder;
    std::filesystem::path path;
};

LibraryFile& libraryOf(std::int64_t rows) {
    // Files are built on first request and kept until the program ends, so benchmarks asking for
    // the same row count share one. The `unique_ptr` keeps each object at a fixed address while
    // the map grows.
    static std::map<std::int64_t, std::unique_ptr<LibraryFile>> files;
    auto& file = files[rows];
    // `files[rows]` inserts a null entry first. If building throws, the entry stays null and the
    // next request tries again.
    if (!file) file = std::make_unique<LibraryFile>(rows);
    return *file;
}

// The reference: the same base columns stepped straight from SQLite.
double rawScanSeconds(const std::filesystem::path& path) {
    // Uses a connection of its own, opened read-only. Opening, preparing and closing stay outside
    // the timed part, so the figure is the stepping and column reads alone.
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT s.id, s.root_id, r.path, s.rel_path, s.name, s.ext, COALESCE(s.duration, 0), "
                       "COALESCE(s.sample_rate, 0), COALESCE(s.channels, 0), s.size, s.mtime, s.status, s.loudness, "
                       "s.peak, s.crest, s.centroid, s.is_loop, s.bpm, s.bpm_manual, s.pitch_hz, s.key_name, "
                       "s.category, s.category_manual, s.favorite, s.hidden, s.moods_manual, s.regular_sample, "
                       "COALESCE(s.play_count, 0), s.last_played FROM samples s JOIN roots r ON r.id = s.root_id "
                       "WHERE s.status IN ('ok', 'pending', 'missing') AND r.transient = 0",
                       -1, &stmt, nullptr);
    const double seconds = secondsOf([&] {
        std::int64_t bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // The bound must equal the number of columns in the SELECT above, 29 from `s.id` to
            // `s.last_played`. Change them together.
            for (int column = 0; column < 29; ++column) {
                if (sqlite3_column_type(stmt, column) == SQLITE_TEXT) {
                    bytes += sqlite3_column_bytes(stmt, column);
                } else {
                    // SQLite converts here: NULL reads as 0 and a real number loses its fraction.
                    // The sum has no meaning; it only makes every column be read and keeps the
                    // loop from being optimized away.
                    bytes += sqlite3_column_int64(stmt, column);
                }
            }
        }
        benchmark::DoNotOptimize(bytes);
    });
    sqlite3_finalize(stmt);
    sqlite3_close_v2(db);
    return seconds;
}

// Runs `body` with the process's thread limited to the first `cpus`
// processors, so the shard plan sees that many.
template <class F>
void onProcessors(int cpus, F&& body) {
    // The affinity belongs to the calling thread, and threads started inside `body` inherit it.
    // Threads that already exist keep theirs.
    cpu_set_t saved;
    CPU_ZERO(&saved);
    sched_getaffinity(0, sizeof saved, &saved);
    cpu_set_t limited;
    CPU_ZERO(&limited);
    // Picks only from processors the thread may already use. With 0, 2, 4 and 6 allowed and `cpus`
    // 2, the mask becomes 0 and 2; with fewer allowed than asked for, it takes them all.
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < cpus; ++cpu) {
        if (CPU_ISSET(cpu, &saved)) {
            CPU_SET(cpu, &limited);
            ++taken;
        }
    }
    sched_setaffinity(0, sizeof limited, &limited);
    body();
    // Puts the saved mask back, so a run limited to 2 processors does not narrow the runs after
    // it.
    sched_setaffinity(0, sizeof saved, &saved);
}

// Arguments: rows, processors, sharded (1) or one pass (0).
void BM_LoadSamples(benchmark::State& state) {
    const std::int64_t rows = state.range(0);
    const int processors = static_cast<int>(state.range(1));
    const bool sharded = state.range(2) != 0;
    auto& file = libraryOf(rows);
    velk::LibraryStore store(file.path);
    // A statement observer keeps the load on one connection.
    if (!sharded) store.writeConnection().setStatementObserver([](std::string_view) {});
    // Both times are summed over all iterations and divided at the end, so the counters are means,
    // not best runs.
    double loadSeconds = 0, rawSeconds = 0;
    std::size_t loaded = 0;
    onProcessors(processors, [&] {
        for (auto _ : state) {
            loadSeconds += secondsOf([&] {
                auto records = store.sampleQuery().loadSamples();
                loaded = records.size();
                benchmark::DoNotOptimize(records.data());
            });
            // The raw scan follows each load under the same processor limit, so a busy machine
            // weighs on both sides of the ratio.
            rawSeconds += rawScanSeconds(file.path);
        }
    });
    if (loaded != static_cast<std::size_t>(rows)) state.SkipWithError("wrong row count");
    // The store chooses between sharded and single-pass loading itself. This check keeps a figure
    // from being reported under the wrong `sharded` argument.
    if ((store.sampleQuery().lastLoadRoad() == velk::LibrarySampleQuery::LoadRoad::sharded) != sharded)
        state.SkipWithError("took the other road");
    const double n = static_cast<double>(state.iterations());
    state.counters["load_ms"] = loadSeconds / n * 1000;
    state.counters["raw_scan_ms"] = rawSeconds / n * 1000;
    state.counters["ratio_to_raw"] = loadSeconds / rawSeconds;
}
// The product gives eight runs: two library sizes, two processor counts, and each both in one pass
// and sharded. Real time is used because CPU time of the main thread would miss work done on other
// threads.
BENCHMARK(BM_LoadSamples)
    ->ArgsProduct({{100'000, 250'000}, {2, 8}, {0, 1}})
    ->ArgNames({"rows", "cpus", "sharded"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// A library opened to its first browsable list: the snapshot (sample read,
// side tables, columns, tree, counts, order), then the first visible list.
// Arguments: processors (the process and the task arena both held to them).
void BM_OpenToBrowsableList(benchmark::State& state) {
    const int processors = static_cast<int>(state.range(0));
    auto& file = libraryOf(100'000);
    // oneTBB sizes its worker pool once, from the processors it first sees:
    // meet it with all of them, before any run narrows them.
    static tbb::task_arena whole;
    // A default-constructed arena is set up lazily, so this forces it now, before `onProcessors`
    // narrows the mask. On later runs the arena is already set up and the call does nothing.
    whole.initialize();
    double openSeconds = 0, rawSeconds = 0;
    std::size_t listed = 0;
    onProcessors(processors, [&] {
        tbb::task_arena arena(processors);
        for (auto _ : state) {
            // Every iteration opens a new store, so nothing held by the previous one helps the
            // next. Opening it and reading the roots are not timed; `open_ms` covers the snapshot
            // and the view.
            velk::LibraryStore store(file.path);
            const auto roots = store.rootFolders().roots();
            openSeconds += secondsOf([&] {
                arena.execute([&] {
                    const auto snapshot = velk::LibrarySnapshot::build(store, roots, false, {}, 0);
                    const auto view =
                        velk::LibraryView::build(velk::LibraryInputs{}, snapshot.columns, snapshot.table,
                                                 snapshot.libraryRows, snapshot.counts, nullptr, &snapshot.order);
                    listed = view.rows.size();
                });
            });
            rawSeconds += rawScanSeconds(file.path);
        }
    });
    // Every sample is written with status 'ok' and the inputs are default ones, so the list must
    // show all 100,000 rows.
    if (listed != 100'000) state.SkipWithError("wrong row count");
    const double n = static_cast<double>(state.iterations());
    state.counters["open_ms"] = openSeconds / n * 1000;
    state.counters["raw_scan_ms"] = rawSeconds / n * 1000;
    state.counters["ratio_to_raw"] = openSeconds / rawSeconds;
}
BENCHMARK(BM_OpenToBrowsableList)
    ->Arg(2)
    ->Arg(8)
    ->ArgName("cpus")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime();

// 512-value embeddings, 10,000 of them, as a library load decodes them.
void BM_HalfFloatCodec(benchmark::State& state) {
    // Argument 1 measures encoding, 0 decoding. Both work on the same values, made from a fixed
    // seed.
    const bool encode = state.range(0) != 0;
    // Together 5,120,000 values: about 20.5 MB as floats and half of that encoded.
    constexpr std::size_t width = 512, vectors = 10'000;
    std::vector<float> floats(width * vectors);
    std::mt19937 random(3);
    std::normal_distribution<float> normal(0.0f, 0.1f);
    for (auto& value : floats) value = normal(random);
    const auto blob = velk::VectorCodec::encodeFloat16(floats);
    std::vector<float> decoded;
    // Reserving once keeps buffer growth out of the decoding time. The `clear` in the loop empties
    // the vector but leaves its capacity.
    decoded.reserve(floats.size());
    std::vector<std::uint8_t> copy(blob.size());
    double codecSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        codecSeconds += secondsOf([&] {
            if (encode) {
                for (std::size_t v = 0; v < vectors; ++v) {
                    auto out = velk::VectorCodec::encodeFloat16(std::span<const float>(floats).subspan(v * width, width));
                    benchmark::DoNotOptimize(out.data());
                }
            } else {
                decoded.clear();
                // Each vector takes 2 bytes per value, 1,024 in all, so vector 3 starts at byte
                // 3,072 of the blob.
                for (std::size_t v = 0; v < vectors; ++v)
                    velk::VectorCodec::decodeFloat16(std::span<const std::uint8_t>(blob).subspan(v * width * 2, width * 2),
                                                     decoded);
                benchmark::DoNotOptimize(decoded.data());
            }
        });
        // The reference moves the float side's bytes (4 per value).
        copySeconds += secondsOf([&] {
            // The new vector is allocated and zero-filled inside the timed part, so the reference
            // includes that along with the copy.
            std::vector<float> out(floats.size());
            std::memcpy(out.data(), floats.data(), floats.size() * 4);
            benchmark::DoNotOptimize(out.data());
        });
    }
    // Both sums cover the same iterations, so the ratio needs no division by their number.
    state.counters["ratio_to_memcpy"] = codecSeconds / copySeconds;
    // The rate divides by the codec's own seconds, so the reference copy does not lower it.
    state.counters["values_per_s"] =
        benchmark::Counter(static_cast<double>(floats.size()) * static_cast<double>(state.iterations()) / codecSeconds);
}
// No iteration count is fixed here, so the benchmark library picks one for each argument.
BENCHMARK(BM_HalfFloatCodec)->Arg(0)->Arg(1)->ArgName("encode")->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
