// Label sharing over a 100,000-sample library: the count of shareable
// samples and one page of 1000 candidates, each against a raw SQLite loop
// reading the same columns on its own connection; and the ledger's load and
// save at 100,000 entries beside writing the same bytes with write and fsync.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/App/Contribution/ContributionLedger.hpp"
#include "VelkCore/Features/App/Contribution/ModelContribution.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Tags/LibraryContribution.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/DataStructures/VectorCodec.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"

namespace {

// Times the parts of label sharing that grow with the library: counting the samples that may be
// shared, listing a page of them, and loading and saving the record of what was shared. The first
// two run against one generated library, built on first use, and are compared with plain SQLite
// reads that take their filter from the library's own condition. The raw readers open their own
// read-only connections with matching cache and memory-map settings. The ledger test instead
// compares saving with a synced write of the same bytes.
constexpr std::int64_t sharedLibraryRows = 100'000;
// The page starts in the middle of the id range, so the lookup has to seek into the table rather
// than read from its beginning.
constexpr std::int64_t sharedPageAfter = 50'000;
constexpr std::size_t sharedWidth = 512;

// Pack-like rows: a tenth each unlabelled and named only by their file, two
// tenths with a folder category, three with a category set by hand, two
// with moods only, and one tenth embedded by another model.
velk::LibraryStore& sharingLibrary() {
    static const auto folder = velk::bench::runFolder() / "sharing";
    static std::unique_ptr<velk::LibraryStore> store = [] {
        std::filesystem::create_directories(folder);
        auto made = std::make_unique<velk::LibraryStore>(folder / "library.sqlite");
        velk::SQLiteDB& db = made->writeConnection();
        db.run("INSERT INTO roots(id, path) VALUES(1, '/music/Samples')");
        const std::string tag = velk::ClapEmbedder::versionTag();
        // A fixed seed makes the embeddings the same in each run.
        std::mt19937 random(11);
        std::normal_distribution<float> normal(0.0f, 0.1f);
        std::vector<float> vector(sharedWidth);
        // All rows go in under one transaction and one prepared statement; a commit for each of
        // the 100,000 rows would dominate the set-up.
        db.transaction([&] {
            db.withPrepared(
                "INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime, status, model_version, embedding, "
                "category_manual, moods_manual, category, category_conf, duration, regular_sample) "
                "VALUES(?, 1, ?, ?, 'wav', 1, 0, 'ok', ?, ?, ?, ?, 'Snare', 0.75, 2.0, 1)",
                [&](velk::PreparedStatement& statement) {
                    for (std::int64_t id = 1; id <= sharedLibraryRows; ++id) {
                        // The last digit of the id decides what kind of row this is, so each kind
                        // has 10,000 rows spread evenly over the id range and a page from any
                        // place contains the full mix.
                        const std::int64_t kind = id % 10;
                        const std::string pack = "Pack " + std::to_string(id % 300);
                        std::string name = "take " + std::to_string(id);
                        std::string relPath = pack + "/Loops/" + name + ".wav";
                        // The name has to change before the path is built on the next line, which
                        // uses it. Id 11 becomes "Pack 11/One Shots/Snare 11.wav", while id 12
                        // keeps its first name and becomes "Pack 12/Kicks/take 12.wav".
                        if (kind == 1) name = "Snare " + std::to_string(id);
                        if (kind == 1) relPath = pack + "/One Shots/" + name + ".wav";
                        if (kind == 2 || kind == 3) relPath = pack + "/Kicks/" + name + ".wav";
                        for (auto& value : vector) value = normal(random);
                        statement.bindInt(1, id);
                        statement.bindText(2, relPath);
                        statement.bindText(3, name);
                        // Rows of kind 9 carry a model version other than the tag the queries
                        // bind.
                        statement.bindText(4, kind == 9 ? std::string("laion-clap-htsat-v1") : tag);
                        statement.bindBlob(5, velk::VectorCodec::encodeFloat16(vector));
                        statement.bindText(6, kind >= 4 && kind <= 6 ? std::optional<std::string>("Kick")
                                                                     : std::optional<std::string>());
                        // The literal is split because a hexadecimal escape takes in as many hex
                        // digits as follow. Joined up, the d and a of "dark" would become part of
                        // the escape instead of starting the second mood.
                        statement.bindText(7, kind == 7 || kind == 8 ? std::optional<std::string>("warm\x1F" "dark")
                                                                     : std::optional<std::string>());
                        statement.stepAndReset();
                    }
                });
        });
        return made;
    }();
    return *store;
}

// A read-only connection opened as the store opens its own: the same memory
// map and page cache, so the reference reads the file as the store does.
sqlite3* openLikeTheStore(const std::filesystem::path& path) {
    // The caller owns the returned handle and has to close it.
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    const char* variable = std::getenv("TESSMERE_DB_MMAP_SIZE");
    // getenv returns null for an unset variable, so the text is wrapped only when there is one; a
    // string_view made from null would be undefined. The size itself is chosen by the store's own
    // function, so the two cannot drift apart.
    const std::int64_t mmap = velk::SQLiteDB::chosenMmapSize(
        variable ? std::optional<std::string_view>(variable) : std::nullopt, velk::SQLiteDB::physicalMemoryBytes());
    // A negative cache size is counted in KiB rather than pages, so this is 32,000 KiB whatever
    // the page size.
    std::string pragmas = "PRAGMA cache_size = -32000;";
    if (mmap >= 1) pragmas += " PRAGMA mmap_size = " + std::to_string(mmap) + ";";
    sqlite3_exec(db, pragmas.c_str(), nullptr, nullptr, nullptr);
    return db;
}

// A statement stepped straight from SQLite on a connection of its own,
// touching every column it reads.
class RawColumns {
public:
    // The connection is opened in the initialiser list, so it exists by the time the body prepares
    // the statement on it.
    RawColumns(const std::filesystem::path& path, const std::string& sql) : db_(openLikeTheStore(path)) {
        sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt_, nullptr);
    }
    ~RawColumns() {
        // The statement goes before the connection it belongs to.
        sqlite3_finalize(stmt_);
        sqlite3_close_v2(db_);
    }
    RawColumns(const RawColumns&) = delete;
    RawColumns& operator=(const RawColumns&) = delete;

    // Returns the rows read; `ids` collects the first column.
    std::int64_t run(const std::string& tag, std::int64_t afterID = 0, std::int64_t limit = 0,
                     std::vector<std::int64_t>* ids = nullptr) {
        // The tag is parameter 1, the placeholder inside the sharing condition, so SQL passed to
        // this class must have it first.
        sqlite3_bind_text(stmt_, 1, tag.data(), int(tag.size()), SQLITE_TRANSIENT);
        // A limit of 0 means the statement has no paging and only the tag is bound. SQL that ends
        // with an id bound and a LIMIT needs a positive limit here, in parameters 2 and 3.
        if (limit > 0) {
            sqlite3_bind_int64(stmt_, 2, afterID);
            sqlite3_bind_int64(stmt_, 3, limit);
        }
        std::int64_t rows = 0;
        std::int64_t sum = 0;
        const int columns = sqlite3_column_count(stmt_);
        while (sqlite3_step(stmt_) == SQLITE_ROW) {
            ++rows;
            // Ids are appended, so a caller that reuses its vector has to clear it first.
            if (ids) ids->push_back(sqlite3_column_int64(stmt_, 0));
            for (int column = 0; column < columns; ++column) {
                // Asking for the text first makes SQLite convert the value, so the byte count on
                // the next line is that of the text. A NULL column adds 0.
                sqlite3_column_text(stmt_, column);
                sum += sqlite3_column_bytes(stmt_, column);
            }
        }
        // Readies the statement for another run and ends its read transaction, so the connection
        // does not hold on to an old snapshot.
        sqlite3_reset(stmt_);
        benchmark::DoNotOptimize(sum);
        return rows;
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// The shared tail of both raw queries, built once. It starts with a newline so it can follow a
// column list directly, and ends in the condition so that RawPage can add further terms with AND.
// The condition supplies the first placeholder, which the numbering in RawColumns relies on.
const std::string& sharedFrom() {
    static const std::string from = "\nFROM samples s JOIN roots r ON r.id = s.root_id\nWHERE " +
                                    velk::LibraryContribution::eligibleCondition();
    return from;
}

void BM_ContributionEligibleCount(benchmark::State& state) {
    velk::LibraryStore& store = sharingLibrary();
    // Only the label and path columns are selected, so the reference does not fetch the
    // embeddings.
    RawColumns raw(store.path(), "SELECT s.rel_path, s.name, s.category_manual, s.moods_manual" + sharedFrom());
    const std::string tag = velk::ClapEmbedder::versionTag();
    std::int64_t counted = 0;
    std::int64_t read = 0;
    double best = 1e9;
    double reference = 1e9;
    for (auto _ : state) {
        best = std::min(best, velk::bench::secondsOf([&] { counted = velk::ModelContribution::eligibleCount(store); }));
        // Stepping through the matching rows is the least a count made outside SQL would need.
        // Both the store's count and the rows read here are published, so a difference between
        // them can be seen.
        reference = std::min(reference, velk::bench::secondsOf([&] { read = raw.run(tag); }));
    }
    state.counters["eligible"] = double(counted);
    state.counters["rows_read"] = double(read);
    state.counters["count_ms"] = best * 1e3;
    state.counters["raw_ms"] = reference * 1e3;
    state.counters["ratio_to_raw"] = best / reference;
}
BENCHMARK(BM_ContributionEligibleCount)->Unit(benchmark::kMillisecond)->Iterations(10);

// The reads of one page done straight through SQLite on a connection of its
// own: the metadata of 1000 shareable samples, then their embeddings by id,
// 900 ids a statement, every column touched.
class RawPage {
public:
    // The metadata reader has a connection of its own and db_ is a second one for the embeddings.
    // The two added placeholders come after the tag and so become parameters 2 and 3.
    explicit RawPage(const std::filesystem::path& path)
        : metadata_(path, "SELECT s.id, s.rel_path, s.name, s.category_manual, s.moods_manual, s.category, "
                          "s.category_conf" + sharedFrom() + " AND s.id > ? ORDER BY s.id LIMIT ?"),
          db_(openLikeTheStore(path)) {}
    ~RawPage() { sqlite3_close_v2(db_); }
    RawPage(const RawPage&) = delete;
    RawPage& operator=(const RawPage&) = delete;

    std::int64_t run(const std::string& tag, std::int64_t afterID, std::int64_t limit) {
        // RawColumns appends to this vector; without clearing, a second run would fetch the
        // embeddings of the first page again.
        ids_.clear();
        metadata_.run(tag, afterID, limit, &ids_);
        std::int64_t sum = 0;
        for (std::size_t start = 0; start < ids_.size(); start += 900) {
            // The last batch takes what is left: 1000 ids give a batch of 900 and one of 100.
            const std::size_t count = std::min<std::size_t>(900, ids_.size() - start);
            std::string sql = "SELECT id, embedding FROM samples WHERE id IN (?";
            // The first placeholder is already in the text, so count - 1 more are added. The outer
            // loop ends before count could be 0, which keeps that one always in use.
            for (std::size_t i = 1; i < count; ++i) sql += ",?";
            sql += ") AND embedding IS NOT NULL";
            sqlite3_stmt* stmt = nullptr;
            // The SQL depends on the size of the batch, so it is prepared anew for each one and
            // that cost belongs to the reference.
            sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
            // SQLite numbers parameters from 1, while the ids are counted from 0.
            for (std::size_t i = 0; i < count; ++i) sqlite3_bind_int64(stmt, int(i + 1), ids_[start + i]);
            while (sqlite3_step(stmt) == SQLITE_ROW) {
                sum += sqlite3_column_int64(stmt, 0);
                // The blob is requested before its size, so the value is really fetched and the
                // length is that of the blob.
                sqlite3_column_blob(stmt, 1);
                sum += sqlite3_column_bytes(stmt, 1);
            }
            sqlite3_finalize(stmt);
        }
        benchmark::DoNotOptimize(sum);
        // This counts the metadata rows; an id without an embedding would still be included.
        return std::int64_t(ids_.size());
    }

private:
    RawColumns metadata_;
    sqlite3* db_ = nullptr;
    std::vector<std::int64_t> ids_;
};

void BM_ContributionCandidatesPage(benchmark::State& state) {
    velk::LibraryStore& store = sharingLibrary();
    RawPage raw(store.path());
    const std::string tag = velk::ClapEmbedder::versionTag();
    std::size_t listed = 0;
    double best = 1e9;
    double reference = 1e9;
    for (auto _ : state) {
        best = std::min(best, velk::bench::secondsOf([&] {
            // Only the size leaves the lambda, so building the page and freeing it again both fall
            // within the measured time.
            listed = velk::ModelContribution::candidates(store, sharedPageAfter, velk::ModelContribution::batchSize)
                         .size();
        }));
        reference = std::min(reference, velk::bench::secondsOf([&] {
            raw.run(tag, sharedPageAfter, velk::ModelContribution::batchSize);
        }));
    }
    state.counters["candidates"] = double(listed);
    state.counters["page_ms"] = best * 1e3;
    state.counters["raw_ms"] = reference * 1e3;
    state.counters["ratio_to_raw"] = best / reference;
}
BENCHMARK(BM_ContributionCandidatesPage)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_ContributionLedgerLoadAndSave(benchmark::State& state) {
    const auto folder = velk::bench::runFolder() / "ledger";
    std::filesystem::create_directories(folder);
    const velk::ContributionLedgerStore store{folder / "shared-labels.json"};
    velk::ContributionLedger ledger;
    // The ids are distinct but the row's single byte wraps at 256, so ids 1 and 257 are hashed
    // from the same content. The ledger still receives a record for each of the 100,000 ids.
    for (std::int64_t id = 1; id <= 100'000; ++id)
        ledger.record(id, velk::ModelContribution::contentHash(velk::ContributionRow({std::uint8_t(id)}), "bench"));
    // Saved once before the loop so the file exists when its bytes are read on the next line;
    // those bytes are what the reference writes.
    store.save(ledger);
    const std::string bytes = *velk::FileBytes::read(store.url);
    double save = 1e9;
    double load = 1e9;
    double reference = 1e9;
    std::size_t loaded = 0;
    for (auto _ : state) {
        save = std::min(save, velk::bench::secondsOf([&] { store.save(ledger); }));
        // Loads the file that the line above has just saved, so the order within an iteration
        // matters.
        load = std::min(load, velk::bench::secondsOf([&] { loaded = store.load().samples.size(); }));
        // The reference writes to another file in the same folder, so it meets the same file
        // system and leaves the ledger's file alone.
        reference = std::min(reference,
                             velk::bench::secondsOf([&] { velk::bench::writeAndSync(folder / "plain.json", bytes); }));
    }
    // Taken from the loaded ledger rather than the one in memory, so entries lost on the way to
    // disk and back would show here.
    state.counters["entries"] = double(loaded);
    state.counters["file_kib"] = double(bytes.size()) / 1024;
    state.counters["save_ms"] = save * 1e3;
    state.counters["load_ms"] = load * 1e3;
    state.counters["write_fsync_ms"] = reference * 1e3;
    // Only saving is set against the synced write; the load time is reported on its own, without a
    // reference.
    state.counters["save_ratio"] = save / reference;
}
BENCHMARK(BM_ContributionLedgerLoadAndSave)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
