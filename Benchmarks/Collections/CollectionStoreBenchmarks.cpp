// Listing a library's collections with their counts (`collections()`: the
// grouped listing and the distinct counts of every tree) against the raw
// SQLite loop of the grouped listing alone over the same tables.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "BenchSupport.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace {

constexpr std::int64_t collectionParents = 200;
constexpr std::int64_t subsPerParent = 4;
constexpr std::int64_t membersPerCollection = 100;
// Sample ids run from 1 to this number, and the membership formula below wraps at it to stay
// within them.
constexpr std::int64_t librarySamples = 20'000;

// 1,000 collections (200 parents of 4) and 100,000 memberships, made once.
velk::LibraryStore& collectionLibrary() {
    // The run folder is made before the store, so at exit the store is destroyed first and its
    // database is closed before the folder is removed.
    static const auto folder = velk::bench::runFolder() / "collections";
    static std::unique_ptr<velk::LibraryStore> store = [] {
        std::filesystem::create_directories(folder);
        auto made = std::make_unique<velk::LibraryStore>(folder / "library.sqlite");
        velk::SQLiteDB& db = made->writeConnection();
        // The sample rows below name root 1 outright, so this has to be the first root in the new
        // database.
        db.run("INSERT INTO roots(path) VALUES('/music/Samples')");
        // One transaction covers all 121,000 sample, collection and membership rows; without it
        // each insert would commit on its own.
        db.transaction([&] {
            db.withPrepared("INSERT INTO samples(id, root_id, rel_path, name, ext, size, mtime) "
                            "VALUES(?, 1, ?, ?, 'wav', 1000, 0)",
                            [&](velk::PreparedStatement& statement) {
                                for (std::int64_t id = 1; id <= librarySamples; ++id) {
                                    const std::string name = "s" + std::to_string(id);
                                    statement.bindInt(1, id);
                                    statement.bindText(2, name + ".wav");
                                    statement.bindText(3, name);
                                    statement.stepAndReset();
                                }
                            });
            std::int64_t collections = 0;
            for (std::int64_t parent = 0; parent < collectionParents; ++parent) {
                db.run("INSERT INTO collections(name, created) VALUES(?, 0)", {"Kit " + std::to_string(parent)});
                // Read before the subs are inserted, since each insert replaces the last row id.
                const std::int64_t parentID = db.lastInsertRowID();
                for (std::int64_t sub = 0; sub < subsPerParent; ++sub)
                    db.run("INSERT INTO collections(name, created, parent_id) VALUES(?, 0, ?)",
                           {"Part " + std::to_string(sub), parentID});
                // Each parent adds itself and its 4 subs, 1,000 in the end. The loop below uses
                // this total as the highest id, which relies on ids being given out from 1 without
                // gaps.
                collections += 1 + subsPerParent;
            }
            db.withPrepared("INSERT INTO collection_items(collection_id, sample_id, added) VALUES(?, ?, ?)",
                            [&](velk::PreparedStatement& statement) {
                                for (std::int64_t collection = 1; collection <= collections; ++collection) {
                                    for (std::int64_t k = 0; k < membersPerCollection; ++k) {
                                        statement.bindInt(1, collection);
                                        // Collection 1 gets samples 38, 139, 240 and so on. Within
                                        // a collection the steps span at most 99 * 101 = 9,999,
                                        // less than the library's size, so no sample repeats.
                                        // Different collections can share one: collection 1 at k =
                                        // 37 and collection 102 at k = 0 both give 3775.
                                        statement.bindInt(2, (collection * 37 + k * 101) % librarySamples + 1);
                                        statement.bindDouble(3, double(k));
                                        statement.stepAndReset();
                                    }
                                }
                            });
        });
        return made;
    }();
    return *store;
}

// The reference: the grouped listing stepped straight from SQLite on a
// connection of its own.
class RawGroupedListing {
public:
    // Prepares the statement once, so `run` measures stepping without compiling the SQL. The left
    // joins keep collections that have no members or no cover, and COUNT(i.sample_id) gives 0 for
    // an empty one because it skips nulls.
    explicit RawGroupedListing(const std::filesystem::path& path) {
        sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_prepare_v2(db_,
                           "SELECT c.id, c.name, COUNT(i.sample_id), c.parent_id, c.description, v.updated "
                           "FROM collections c LEFT JOIN collection_items i ON i.collection_id = c.id "
                           "LEFT JOIN collection_covers v ON v.collection_id = c.id "
                           "GROUP BY c.id ORDER BY c.name COLLATE NOCASE",
                           -1, &stmt_, nullptr);
    }
    // The statement is finalized first, as sqlite3_close_v2 leaves the connection open while a
    // statement on it remains.
    ~RawGroupedListing() {
        sqlite3_finalize(stmt_);
        sqlite3_close_v2(db_);
    }
    // A copy would finalize the same statement and close the same connection twice.
    RawGroupedListing(const RawGroupedListing&) = delete;
    RawGroupedListing& operator=(const RawGroupedListing&) = delete;

    // Reads columns of every row into a sum, so the loop fetches values as well as stepping. A
    // top-level collection's null parent_id reads as 0.
    void run() {
        std::int64_t sum = 0;
        while (sqlite3_step(stmt_) == SQLITE_ROW) {
            sum += sqlite3_column_int64(stmt_, 0) + sqlite3_column_int64(stmt_, 2) + sqlite3_column_int64(stmt_, 3);
            sum += sqlite3_column_bytes(stmt_, 1);
        }
        // Rewinds the statement so the next call starts at the first row, and ends the read it
        // held open on the database.
        sqlite3_reset(stmt_);
        benchmark::DoNotOptimize(sum);
    }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// Each iteration times the listing and the reference back to back, so both
// see the same load; the best of each is reported.
void BM_CollectionsListing(benchmark::State& state) {
    velk::LibraryStore& store = collectionLibrary();
    // Opened read-only, which creates nothing, so the library must have been built by the call
    // above.
    RawGroupedListing raw(store.path());
    std::size_t listed = 0;
    double best = 1e9;
    double reference = 1e9;
    for (auto _ : state) {
        best = std::min(best, velk::bench::secondsOf([&] {
            // The records live inside the timed body, so releasing them counts towards the
            // listing's time too.
            const auto records = store.collections().collections();
            listed = records.size();
            benchmark::DoNotOptimize(records.data());
        }));
        reference = std::min(reference, velk::bench::secondsOf([&] { raw.run(); }));
    }
    state.counters["collections"] = static_cast<double>(listed);
    state.counters["listing_ms"] = best * 1e3;
    state.counters["raw_group_by_ms"] = reference * 1e3;
    // Above 1 means the listing took longer than the raw loop: 3 ms against 2 ms would give 1.5.
    state.counters["ratio_to_raw"] = best / reference;
}
BENCHMARK(BM_CollectionsListing)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
