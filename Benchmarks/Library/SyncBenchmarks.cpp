// Folder sync and content fingerprints, each beside a reference measured in
// the same run: a raw SQLite loop doing the same inserts or reads, and plain
// SHA-256 over the same bytes.

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/SampleNames.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace {

using Clock = std::chrono::steady_clock;

using velk::bench::TempFolder;
using velk::bench::longestWaitMs;

// A locator made from an empty list of volumes, so the benchmarks don't depend on the drives
// mounted on the machine. It is built on the first call and shared by reference after that.
const velk::VolumeLocator& noVolumes() {
    static const velk::VolumeLocator locator = velk::VolumeLocator::fromVolumes({});
    return locator;
}

// Makes scan results without touching the disk, 500 files to a folder. File 1234 becomes "Folder
// 2/Kick_1234_Punchy.wav" with size 2234 and file id 1244. The running number keeps each path
// unique, which the raw table's UNIQUE(root_id, rel_path) needs.
std::vector<velk::ScannedFile> syntheticScan(std::int64_t count) {
    std::vector<velk::ScannedFile> files;
    files.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        files.push_back({"Folder " + velk::NumberText::integer(i / 500) + "/Kick_" + velk::NumberText::integer(i) +
                             "_Punchy.wav",
                         1000 + i, 1.7e9 + static_cast<double>(i), i + 10});
    }
    return files;
}

// The same inserts as a first sync, through raw sqlite3 calls in one transaction.
double rawInsertMs(const std::filesystem::path& path, const std::vector<velk::ScannedFile>& files) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    // The table is created before the clock starts. Its UNIQUE constraint makes SQLite maintain an
    // index on root and path, so the raw loop pays for that index on each insert too.
    sqlite3_exec(db, "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; CREATE TABLE s(id INTEGER PRIMARY KEY, "
                     "root_id INTEGER, rel_path TEXT, name TEXT, ext TEXT, size INTEGER, mtime REAL, fingerprint TEXT, "
                     "file_id INTEGER, status TEXT, UNIQUE(root_id, rel_path))",
                 nullptr, nullptr, nullptr);
    const auto start = Clock::now();
    // One transaction around the loop; without it SQLite would commit after each insert, and the
    // reference would mostly measure commits.
    sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO s VALUES(?, 1, ?, ?, 'wav', ?, ?, NULL, ?, 'pending')", -1, &stmt, nullptr);
    std::int64_t id = 1;
    for (const auto& f : files) {
        sqlite3_bind_int64(stmt, 1, id++);
        // SQLITE_TRANSIENT makes SQLite copy the text during the bind. The name below lives for
        // one pass of the loop only, so the statement must not keep a pointer into it.
        sqlite3_bind_text(stmt, 2, f.relPath.c_str(), -1, SQLITE_TRANSIENT);
        const auto name = velk::SampleNames::baseName(f.relPath);
        sqlite3_bind_text(stmt, 3, name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(stmt, 4, f.size);
        sqlite3_bind_double(stmt, 5, f.mtime);
        // Reads the optional without a check, so the files passed in must carry a file id, as
        // those of syntheticScan do.
        sqlite3_bind_int64(stmt, 6, *f.fileID);
        sqlite3_step(stmt);
        // A stepped statement has to be reset before its parameters can be bound again. The old
        // bindings survive the reset, and the next pass overwrites all six.
        sqlite3_reset(stmt);
    }
    // The statement is finalized before the close, since sqlite3_close refuses a connection with
    // open statements. The commit falls inside the clock, the close outside.
    sqlite3_finalize(stmt);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    sqlite3_close(db);
    return ms;
}

// Each iteration gets its own folder and a new store, so the sync always meets an empty library.
// The raw database lies in the same folder, so both write to the same disk.
void BM_SyncFirst100k(benchmark::State& state) {
    const auto files = syntheticScan(100'000);
    double syncMs = 0, rawMs = 0, waitMs = 0;
    for (auto _ : state) {
        TempFolder folder;
        std::filesystem::create_directories(folder.path() / "root");
        velk::LibraryStore store(folder.path() / "library.sqlite", velk::Schema::steps(noVolumes()));
        const auto root = store.rootFolders().addRoot((folder.path() / "root").native(), false, noVolumes()).id;
        const auto start = Clock::now();
        // The sync runs inside longestWaitMs, which is given the store's write connection. The
        // clock spans that whole call, so one run yields both the duration and the lock wait.
        waitMs = std::max(waitMs, longestWaitMs(store.writeConnection(),
                                                [&] { store.folderSync().sync(root, files, {}, noVolumes()); }));
        syncMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        rawMs += rawInsertMs(folder.path() / "raw.sqlite", files);
    }
    // Means over every iteration; the lock wait is the longest seen.
    const double n = double(state.iterations());
    state.counters["sync_ms"] = syncMs / n;
    state.counters["raw_insert_ms"] = rawMs / n;
    // Dividing the two sums gives the same ratio as dividing the means, as the iteration count
    // cancels out.
    state.counters["ratio"] = syncMs / rawMs;
    state.counters["write_lock_ms"] = waitMs;
}
BENCHMARK(BM_SyncFirst100k)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_SyncUnchangedRescan100k(benchmark::State& state) {
    const auto files = syntheticScan(100'000);
    TempFolder folder;
    std::filesystem::create_directories(folder.path() / "root");
    velk::LibraryStore store(folder.path() / "library.sqlite", velk::Schema::steps(noVolumes()));
    const auto root = store.rootFolders().addRoot((folder.path() / "root").native(), false, noVolumes()).id;
    // Fills the library before the loop. The timed syncs pass the same list again, so they find
    // nothing new, changed or gone.
    store.folderSync().sync(root, files, {}, noVolumes());
    double syncMs = 0, readMs = 0, waitMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        waitMs = std::max(waitMs, longestWaitMs(store.writeConnection(),
                                                [&] { store.folderSync().sync(root, files, {}, noVolumes()); }));
        syncMs += std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // Reference: the sync's own read of the rows, alone.
        const auto readStart = Clock::now();
        // The query selects seven columns, but the row function decodes only the id and the path,
        // which keeps the reference close to the bare cost of stepping through the rows.
        auto rows = store.writeConnection().query(
            "SELECT id, rel_path, size, mtime, fingerprint, status, file_id FROM samples WHERE root_id = ?", {root},
            [](velk::Row& row) { return std::make_pair(row.int_(0), row.text(1)); });
        benchmark::DoNotOptimize(rows);
        readMs += std::chrono::duration<double, std::milli>(Clock::now() - readStart).count();
    }
    const double n = double(state.iterations());
    state.counters["sync_ms"] = syncMs / n;
    state.counters["row_read_ms"] = readMs / n;
    state.counters["ratio"] = syncMs / readMs;
    state.counters["write_lock_ms"] = waitMs;
}
BENCHMARK(BM_SyncUnchangedRescan100k)->Iterations(3)->Unit(benchmark::kMillisecond);

// Makes repeatable content in which the seed shifts the pattern: seed 0 starts with byte 0, seed 1
// with 7919 % 251 = 138. The pattern repeats every 251 bytes, and seeds 251 apart give equal
// content.
std::string fileBytes(std::size_t size, std::size_t seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + seed * 7919) % 251);
    return bytes;
}

// An ofstream doesn't create folders, so the parent is made first. The stream is a temporary that
// closes at the end of its statement, so the file is complete when the function returns.
void writeSyncBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Times a sync after the folder holding all 1,000 files was renamed. Each iteration builds its own
// files and library, because a rename can be discovered only once. The counters are assigned
// rather than summed, so they report the last iteration.
void BM_SyncRenamed1000(benchmark::State& state) {
    constexpr std::size_t count = 1000;
    double syncMs = 0, fingerprintMs = 0, waitMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TempFolder folder;
        const auto rootPath = folder.path() / "root";
        for (std::size_t i = 0; i < count; ++i) {
            std::string name = "f";
            name.append(std::to_string(i)).append(".wav");
            writeSyncBytes(rootPath / "old" / name, fileBytes(20000, i));
        }
        velk::LibraryStore store(folder.path() / "library.sqlite", velk::Schema::steps(noVolumes()));
        const auto root = store.rootFolders().addRoot(rootPath.native(), false, noVolumes()).id;
        // Scans the folder as it is now. The file id is left empty and the modification time is
        // fixed, so neither can tell the sync which old row a renamed file belongs to.
        auto scanned = [&] {
            std::vector<velk::ScannedFile> files;
            for (const auto& entry : std::filesystem::recursive_directory_iterator(rootPath)) {
                if (!entry.is_regular_file()) continue;
                files.push_back({entry.path().lexically_relative(rootPath).generic_string(),
                                 static_cast<std::int64_t>(entry.file_size()), 1.7e9, std::nullopt});
            }
            return files;
        };
        // This sync gets a function that computes fingerprints from the files on disk. It reads
        // them under their old paths, so the sync has to come before the rename.
        store.folderSync().sync(root, scanned(), {}, noVolumes(),
                   [&](const std::string& rel) { return velk::FileFingerprint::compute((rootPath / rel).native()); });
        std::filesystem::rename(rootPath / "old", rootPath / "new");
        // Scanned again after the rename, so the paths now start with "new/" while sizes and
        // contents are unchanged.
        auto files = scanned();
        state.ResumeTiming();
        const auto start = Clock::now();
        velk::SyncResult result;
        waitMs = longestWaitMs(store.writeConnection(), [&] { result = store.folderSync().sync(root, files, {}, noVolumes()); });
        syncMs = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        // A sync that dropped the old rows and added new ones would be different work, so the
        // result counts only if all 1,000 files were recognised as moved.
        if (result.moved != static_cast<int>(count)) state.SkipWithError("not every file was paired");
        std::vector<std::string> rel;
        for (const auto& f : files) rel.push_back(f.relPath);
        const auto fpStart = Clock::now();
        // The reference fingerprints the same files at their new paths; the list of paths is put
        // together before its clock starts.
        benchmark::DoNotOptimize(velk::FileFingerprint::computeBatch(rootPath.native(), rel, {}));
        fingerprintMs = std::chrono::duration<double, std::milli>(Clock::now() - fpStart).count();
    }
    state.counters["sync_ms"] = syncMs;
    state.counters["fingerprint_batch_ms"] = fingerprintMs;
    state.counters["ratio"] = syncMs / fingerprintMs;
    state.counters["write_lock_ms"] = waitMs;
}
BENCHMARK(BM_SyncRenamed1000)->Iterations(3)->Unit(benchmark::kMillisecond);

// Fingerprints of 1,000 files from disk (one at a time, on this thread)
// beside plain SHA-256 over the same bytes in memory.
void BM_FingerprintThroughput(benchmark::State& state) {
    constexpr std::size_t count = 1000;
    TempFolder folder;
    std::vector<std::string> paths;
    std::vector<std::string> hashed;  // the bytes a fingerprint covers
    for (std::size_t i = 0; i < count; ++i) {
        const auto bytes = fileBytes(50000, i);
        std::string name = "f";
        name.append(std::to_string(i)).append(".wav");
        const auto path = folder.path() / name;
        writeSyncBytes(path, bytes);
        paths.push_back(path.native());
        // For a file of 50,000 bytes this is 8 + 4096 + 4096 = 8,200 bytes, the tail starting at
        // 45,904. The content must be at least 4,096 bytes long, or the subtraction wraps around
        // and substr throws.
        hashed.push_back(std::string(8, '\0') + bytes.substr(0, 4096) + bytes.substr(bytes.size() - 4096));
    }
    double fingerprintNs = 0, shaNs = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        for (const auto& p : paths) benchmark::DoNotOptimize(velk::FileFingerprint::compute(p));
        // Dividing by the number of files gives nanoseconds per file. Both figures are overwritten
        // in each iteration, so the counters show the last one.
        fingerprintNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / count;
        start = Clock::now();
        for (const auto& h : hashed) {
            unsigned char digest[EVP_MAX_MD_SIZE];
            unsigned length = 0;
            // The one-shot digest sets up and releases its own context for each buffer, so that
            // cost is part of the reference. SHA-256 fills 32 bytes of the digest array.
            EVP_Digest(h.data(), h.size(), digest, &length, EVP_sha256(), nullptr);
            benchmark::DoNotOptimize(digest);
        }
        shaNs = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / count;
    }
    state.counters["fingerprint_us"] = fingerprintNs / 1000;
    state.counters["sha256_us"] = shaNs / 1000;
    state.counters["ratio"] = fingerprintNs / shaNs;
}
BENCHMARK(BM_FingerprintThroughput)->Unit(benchmark::kMillisecond);

}  // namespace
