// The indexing run end to end against decoding alone, and saving result
// batches against a raw sqlite3 loop of the same statements.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Model/Records/SoundDescriptors.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryIndexResults.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// Built once, on the first call, from an empty volume list, and then shared by every library made
// here.
const velk::VolumeLocator& locator() {
    static const velk::VolumeLocator none = velk::VolumeLocator::fromVolumes({});
    return none;
}

// Built up in steps (g++ 12 warns wrongly about the one-line sum).
std::string numbered(const char* prefix, std::int64_t n, const char* suffix) {
    std::string out = prefix;
    out += std::to_string(n);
    out += suffix;
    return out;
}

// The clock is steady, so a change of the system time during a run cannot distort the result.
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Processor time of every thread of the process so far.
double processSeconds() {
    // The time adds up over threads and can exceed the elapsed time: four workers busy for one
    // second count about four seconds.
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Writes the low byte first, as RIFF requires, whatever the byte order of the machine: 44100 is
// 0xAC44 and goes out as 44 AC.
void put16(std::string& out, std::uint16_t v) { out.append({char(v & 0xff), char(v >> 8)}); }
void put32(std::string& out, std::uint32_t v) {
    put16(out, std::uint16_t(v & 0xffff));
    put16(out, std::uint16_t(v >> 16));
}

// A 44.1 kHz stereo 16-bit tone whose envelope decays at `decay` per second.
std::string toneWav(double seconds, double hz, double decay) {
    const auto frames = static_cast<std::uint32_t>(seconds * 44100);
    std::string out = "RIFF";
    // The RIFF size counts all that follows this field: 4 bytes of WAVE, 24 of the format chunk, 8
    // of the data header and 4 per stereo frame. One second gives 36 + 176,400 = 176,436.
    put32(out, 36 + frames * 4);
    out += "WAVEfmt ";
    put32(out, 16);
    // Format 1 is plain PCM. The fields after it must agree with each other: 2 channels of 16 bits
    // make 4 bytes a frame and 44100 * 4 bytes a second.
    put16(out, 1);
    put16(out, 2);
    put32(out, 44100);
    put32(out, 44100 * 4);
    put16(out, 4);
    put16(out, 16);
    out += "data";
    put32(out, frames * 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        // With a decay of zero or more the envelope stays at or below 1, so the value keeps within
        // 12,000 either way and fits 16 bits.
        const auto v = static_cast<std::int16_t>(12000 * std::exp(-decay * t) * std::sin(2 * M_PI * hz * t));
        // Left and right get the same sample. The cast keeps the bits of a negative value, so -1
        // is written as FF FF.
        put16(out, std::uint16_t(v));
        put16(out, std::uint16_t(v));
    }
    return out;
}

// 1,000 files of 0.2 to 2 s, made once per program run.
const fs::path& shortFiles() {
    // The static is filled on the first call, so the files are written only if a benchmark asks
    // for them, and before its timed loop begins.
    static const fs::path folder = [] {
        const fs::path path = velk::bench::runFolder() / "short-wavs";
        fs::create_directories(path);
        for (int i = 0; i < 1000; ++i) {
            // The length depends on i % 100, so each of the 100 lengths occurs ten times. The
            // pitch is (7 * i) % 900 above 110 Hz, so it runs from 110 to 1009 Hz. The unnamed
            // stream closes at the end of the statement, which completes the file.
            std::ofstream(path / numbered("s", i, ".wav"), std::ios::binary)
                << toneWav(0.2 + 1.8 * (i % 100) / 99.0, 110 + 7 * i % 900, 3);
        }
        return path;
    }();
    return folder;
}

// 24 files of 12 to 60 s that keep sounding to their ends (the longest
// analysed stretch is 10 s), made once per program run.
const fs::path& longFiles() {
    static const fs::path folder = [] {
        const fs::path path = velk::bench::runFolder() / "long-wavs";
        fs::create_directories(path);
        for (int i = 0; i < 24; ++i) {
            // File 0 lasts 12 s and file 23 lasts 60 s. With a decay of 0.02 the longest file
            // still has about 30 percent of its level at the end, since exp(-1.2) is 0.30.
            std::ofstream(path / numbered("l", i, ".wav"), std::ios::binary)
                << toneWav(12 + 48.0 * i / 23.0, 90 + 31 * i % 700, 0.02);
        }
        return path;
    }();
    return folder;
}

// Indexes every file in `files` with the built-in embedder, then decodes the
// same files as the analysis does, on as many workers; the two are taken in
// turn and each figure is the best of the iterations, so a busy moment of a
// shared machine falls on one run rather than on the ratio.
void indexBesideDecoding(benchmark::State& state, const fs::path& files) {
    // Indexing and decoding get the same number of workers. With different counts the ratio would
    // measure the threads instead of the work.
    const int workers = velk::IndexingPipeline::defaultWorkerCount();
    std::vector<fs::path> paths;
    for (const auto& entry : fs::directory_iterator(files)) paths.push_back(entry.path());
    const velk::HandcraftedEmbedder embedder;
    const double rate = embedder.frontEnd().sampleRate;
    // Infinity loses to any real time, so the first iteration always sets the minimum.
    constexpr double unmeasured = std::numeric_limits<double>::infinity();
    double runSeconds = unmeasured, decodeSeconds = unmeasured, runProcessor = unmeasured,
           decodeProcessor = unmeasured;
    std::int64_t indexed = 0;
    for (auto _ : state) {
        // Each iteration starts with a new, empty library and takes over no rows from the one
        // before. The folder is declared first and so destroyed last, after the store and pipeline
        // that use the file in it.
        velk::bench::TempFolder folder;
        velk::LibraryStore store(folder.path() / "library.sqlite", velk::Schema::steps(locator()));
        const auto root = store.rootFolders().addRoot(files.native(), false, locator()).id;
        std::vector<velk::ScannedFile> scanned;
        for (const auto& path : paths) {
            // The bare file name serves as the path within the root because the files lie directly
            // in the folder.
            scanned.push_back({path.filename().native(), static_cast<std::int64_t>(fs::file_size(path)), 0, {}});
        }
        // The rows must be in the library before the run. This and the making of the pipeline
        // happen before the clock starts, so only the run itself is measured.
        store.folderSync().sync(root, scanned, {}, locator());
        velk::IndexingPipeline pipeline(store, embedder, workers);
        auto start = Clock::now();
        double cpu = processSeconds();
        indexed = pipeline.run({}, [] { return false; }, [] { return false; }).succeeded;
        runSeconds = std::min(runSeconds, secondsSince(start));
        // Elapsed and processor time keep separate minimums, so the two figures may come from
        // different iterations.
        runProcessor = std::min(runProcessor, processSeconds() - cpu);

        start = Clock::now();
        cpu = processSeconds();
        // Only the sample counts are kept, so the decoded audio of all files is not held at once.
        // The limit of 10 s and the embedder's rate make this the same decoding as in the
        // analysis.
        const auto lengths = velk::BoundedConcurrency::map(paths, workers, [&](const fs::path& path) {
            return velk::AudioDecoder::decodeForAnalysis(path, 10.0, rate).samples.size();
        });
        benchmark::DoNotOptimize(lengths);
        decodeSeconds = std::min(decodeSeconds, secondsSince(start));
        decodeProcessor = std::min(decodeProcessor, processSeconds() - cpu);
    }
    // The rates divide by the files offered, not by those that succeeded, so files_indexed should
    // be read beside them.
    const auto count = double(paths.size());
    state.counters["files_indexed"] = double(indexed);
    state.counters["index_files_per_s"] = count / runSeconds;
    state.counters["decode_files_per_s"] = count / decodeSeconds;
    // Indexing speed as a share of decoding speed: 2 s of decoding against a run of 2.5 s gives
    // 0.8, and 1 would mean that all work beyond decoding cost no time.
    state.counters["ratio_vs_decode"] = decodeSeconds / runSeconds;
    // Processor time of all threads: tells work from waiting.
    state.counters["index_cpu_ms"] = runProcessor * 1000;
    state.counters["decode_cpu_ms"] = decodeProcessor * 1000;
    state.counters["workers"] = workers;
}

void BM_IndexingRun1000ShortWavs(benchmark::State& state) { indexBesideDecoding(state, shortFiles()); }
// The time the library prints covers the whole loop body, with the set-up of the store and both
// halves, so the counters are the figures to compare.
BENCHMARK(BM_IndexingRun1000ShortWavs)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_IndexingRunLongWavs(benchmark::State& state) { indexBesideDecoding(state, longFiles()); }
BENCHMARK(BM_IndexingRunLongWavs)->Iterations(5)->Unit(benchmark::kMillisecond);

// Both the pending rows and the results are built from these two constants, which keeps their ids
// in step: 3 * 350 gives ids 1 to 1050.
constexpr int saveBatches = 3;
constexpr int saveBatchSize = 350;

// A library of pending rows, ids 1 ... batches x size.
std::unique_ptr<velk::LibraryStore> pendingLibrary(const fs::path& file) {
    // Both sides of the comparison get their file from here, so they start with the same schema
    // and rows.
    auto store = std::make_unique<velk::LibraryStore>(file, velk::Schema::steps(locator()));
    const auto root = store->rootFolders().addRoot("/bench", false, locator()).id;
    auto& db = store->writeConnection();
    // One transaction holds all the inserts. Without it SQLite would commit each row on its own.
    db.transaction([&] {
        for (int id = 1; id <= saveBatches * saveBatchSize; ++id) {
            // Columns not named here take the defaults of the schema. Id 7 gets the path s7.wav
            // and the name s7.
            db.run("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime) VALUES(?, ?, ?, ?, 'wav', 1, 0)",
                   {id, root, numbered("s", id, ".wav"), numbered("s", id, "")});
        }
    });
    return store;
}

// The raw loop reads the fingerprint, descriptors, pitch and key without checking for a value, so
// they must stay set here. The model name and the 512 values must also match the models row it
// inserts.
velk::IndexedSample benchSample(std::int64_t id) {
    velk::IndexedSample s{};
    s.id = id;
    s.duration = 1.5;
    s.sampleRate = 44100;
    s.channels = 2;
    // The value repeats every 50 ids: id 49 is filled with 0.49 and id 51 with 0.01.
    s.embedding.assign(512, 0.01f * float(id % 50));
    s.fingerprint = numbered("fp", id, "");
    s.modelVersion = "bench-v1";
    // The tempo is empty and the loop flag false, and the raw loop binds a fixed null and 0 for
    // them. A change here needs the same change there.
    s.descriptors = velk::SoundDescriptors{-14, -1, 13, 2000, false, std::nullopt, 0, 220.0, "A"};
    s.hasFileInfo = false;
    return s;
}

// The statements save runs for these batches (no cues, segments or file
// metadata anywhere), prepared once, in one transaction per batch.
double rawSaveSeconds(const fs::path& file, const std::vector<std::vector<velk::IndexResult>>& batches) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    // The library connection's own settings, so only the code differs.
    sqlite3_exec(db,
                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA foreign_keys = ON; "
                 "PRAGMA cache_size = -32000; PRAGMA temp_store = MEMORY",
                 nullptr, nullptr, nullptr);
    // Both statements are compiled before the clock starts and reused for every row, so the raw
    // time holds no parsing of them.
    auto prepare = [&](const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
        return stmt;
    };
    // These run once per batch, not once per row, as part of the statements being compared.
    const char* probes[] = {"SELECT 1 FROM sample_segments LIMIT 1", "SELECT 1 FROM segment_sounds LIMIT 1",
                            "SELECT 1 FROM recording_species LIMIT 1", "SELECT 1 FROM cue_points LIMIT 1",
                            "SELECT 1 FROM cue_outbox LIMIT 1", "SELECT 1 FROM file_meta LIMIT 1"};
    // The placeholders are numbered in the order they appear, from 1 for the duration to 17 for
    // the id, and the bind calls below rely on that order. COALESCE keeps the stored fingerprint
    // when null is bound.
    sqlite3_stmt* update = prepare(
        "UPDATE samples SET duration = ?, sample_rate = ?, channels = ?, fingerprint = COALESCE(?, fingerprint),\n"
        "    status = 'ok', embedding = ?, model_version = ?, indexed_at = ?, error = NULL,\n"
        "    loudness = ?, peak = ?, crest = ?, centroid = ?, is_loop = ?, bpm = ?, bpm_conf = ?,\n"
        "    pitch_hz = ?, key_name = ?\nWHERE id = ?");
    sqlite3_stmt* derivation =
        prepare("INSERT OR REPLACE INTO derivations(sample_id, indexed_at, descriptor, location, segment, "
                "segment_regular)\nVALUES(?, ?, ?, ?, ?, ?)");
    // Opening, settings and preparing are already done, so the clock covers only the batches with
    // their commits.
    const auto start = Clock::now();
    for (const auto& batch : batches) {
        // IMMEDIATE takes the write lock at once instead of at the first write after the probes.
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        for (const char* probe : probes) sqlite3_exec(db, probe, nullptr, nullptr, nullptr);
        sqlite3_exec(db, "SELECT 1 FROM samples WHERE category_manual = 'Field recording' LIMIT 1", nullptr, nullptr,
                     nullptr);
        // The first batch adds the model. The later ones meet the existing id and change nothing.
        sqlite3_exec(db, "INSERT INTO models(id, dim) VALUES('bench-v1', 512) ON CONFLICT(id) DO NOTHING", nullptr,
                     nullptr, nullptr);
        const double now = 1.7e9;
        for (const auto& result : batch) {
            // std::get throws if a batch holds anything but a success, so the batches passed in
            // must contain successes only.
            const auto& s = std::get<velk::IndexSuccess>(result).sample;
            // The encoding lies inside the timed part, so the raw figure covers more than the
            // sqlite3 calls.
            const auto blob = velk::VectorCodec::encodeFloat16(s.embedding);
            const auto& d = *s.descriptors;
            sqlite3_bind_double(update, 1, s.duration);
            sqlite3_bind_double(update, 2, s.sampleRate);
            sqlite3_bind_int64(update, 3, s.channels);
            // SQLITE_TRANSIENT makes SQLite take its own copy of the text, and -1 lets it find the
            // length from the closing zero.
            sqlite3_bind_text(update, 4, s.fingerprint->c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_blob(update, 5, blob.data(), int(blob.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(update, 6, s.modelVersion.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_double(update, 7, now);
            sqlite3_bind_double(update, 8, d.loudnessDB);
            sqlite3_bind_double(update, 9, d.peakDB);
            sqlite3_bind_double(update, 10, d.crestDB);
            sqlite3_bind_double(update, 11, d.centroidHz);
            sqlite3_bind_int64(update, 12, 0);
            sqlite3_bind_null(update, 13);
            sqlite3_bind_double(update, 14, d.bpmConfidence);
            sqlite3_bind_double(update, 15, *d.pitchHz);
            sqlite3_bind_text(update, 16, d.keyName->c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(update, 17, s.id);
            sqlite3_step(update);
            // A stepped statement must be reset before it can be bound again. Reset keeps the old
            // bindings, so every parameter is bound anew for each row.
            sqlite3_reset(update);
            sqlite3_bind_int64(derivation, 1, s.id);
            sqlite3_bind_double(derivation, 2, now);
            sqlite3_bind_int64(derivation, 3, 2);
            sqlite3_bind_null(derivation, 4);
            sqlite3_bind_int64(derivation, 5, 0);
            sqlite3_bind_int64(derivation, 6, 0);
            sqlite3_step(derivation);
            sqlite3_reset(derivation);
        }
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    }
    // Read before the clean-up, so finalizing and closing do not count.
    const double seconds = secondsSince(start);
    // Statements go before the connection, because sqlite3_close refuses to close while any are
    // still open.
    sqlite3_finalize(update);
    sqlite3_finalize(derivation);
    sqlite3_close(db);
    return seconds;
}

void BM_SaveResultBatches350(benchmark::State& state) {
    std::vector<std::vector<velk::IndexResult>> batches(saveBatches);
    for (int b = 0; b < saveBatches; ++b) {
        // The ids run on across batches: batch 1 starts at 351 and batch 2 ends at 1050. Each must
        // exist as a pending row, since an UPDATE for an unknown id changes nothing.
        for (int i = 1; i <= saveBatchSize; ++i) batches[b].push_back(velk::IndexSuccess{benchSample(b * saveBatchSize + i)});
    }
    // Each iteration overwrites these, so the counters show the last iteration and not the best
    // one.
    double saveSeconds = 0, rawSeconds = 0;
    for (auto _ : state) {
        velk::bench::TempFolder folder;
        auto store = pendingLibrary(folder.path() / "library.sqlite");
        auto start = Clock::now();
        for (const auto& batch : batches) store->indexResults().save(batch);
        saveSeconds = secondsSince(start);
        // The store is closed after its time is taken and before the raw side begins, so its
        // closing work falls into neither figure.
        store.reset();
        auto raw = pendingLibrary(folder.path() / "raw.sqlite");
        // The store serves only to create the file. Closing it leaves the raw connection as the
        // only one on that file, which is separate from the first so that its rows are still
        // pending.
        raw.reset();
        rawSeconds = rawSaveSeconds(folder.path() / "raw.sqlite", batches);
    }
    state.counters["save_ms"] = saveSeconds * 1000;
    state.counters["raw_ms"] = rawSeconds * 1000;
    // The cost of the store's own code over bare sqlite3: 33 ms against 30 ms gives 1.1.
    state.counters["ratio_vs_raw"] = saveSeconds / rawSeconds;
}
BENCHMARK(BM_SaveResultBatches350)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
