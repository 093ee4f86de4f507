// Opening the store, its two connections, the write freeze and the meta table.

#include "VelkCore/Storage/Store/FailedRead.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"

namespace velk {

namespace {

// Incremental auto-vacuum lets removals give freed pages back; the cache is
// 32,000 KiB; temporary tables live in memory.
constexpr const char* writePragmas =
    "PRAGMA auto_vacuum = INCREMENTAL; PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; "
    "PRAGMA foreign_keys = ON; PRAGMA cache_size = -32000; PRAGMA temp_store = MEMORY;";

constexpr const char* readPragmas = "PRAGMA cache_size = -32000; PRAGMA temp_store = MEMORY;";

}  // namespace

std::filesystem::path LibraryStore::defaultURL() { return LibraryLocation::databaseURL(); }

LibraryStore::LibraryStore(const std::filesystem::path& path) : LibraryStore(path, Schema::steps()) {}

LibraryStore::LibraryStore(const std::filesystem::path& path, const std::vector<Schema::Step>& steps)
    : db_(std::make_shared<SQLiteDB>(path, false)), path_(path) {
    db_->exec(writePragmas);
    Schema::migrate(*db_, steps);
}

LibraryStore::~LibraryStore() = default;

std::shared_ptr<SQLiteDB> LibraryStore::readDB() {
    std::lock_guard guard(readerLock_);
    if (reader_) return reader_;
    std::shared_ptr<SQLiteDB> reader;
    try {
        reader = std::make_shared<SQLiteDB>(path_, true);
    } catch (const DBError&) {
        return db_;  // reads fall back to the write connection; nothing is kept
    }
    try {
        reader->exec(readPragmas);
    } catch (const DBError&) {
    }
    reader_ = reader;
    return reader_;
}

void LibraryStore::dropReadConnection() {
    std::lock_guard guard(readerLock_);
    reader_.reset();
}

void LibraryStore::freezeWrites() { db_->freezeWrites(); }

bool LibraryStore::isReadOnly() const { return db_->isFrozenForWrites(); }

std::optional<std::string> LibraryStore::meta(std::string_view key) const {
    return readOrEmpty("the meta value", [&]() -> std::optional<std::string> {
        auto values = db_->query("SELECT value FROM meta WHERE key = ?", {key}, [](Row& row) { return row.text(0); });
        if (values.empty()) return std::nullopt;
        return std::move(values.front());
    });
}

void LibraryStore::setMeta(std::string_view key, std::string_view value) {
    db_->run("INSERT INTO meta(key, value) VALUES(?, ?) ON CONFLICT(key) DO UPDATE SET value = excluded.value",
             {key, value});
}

}  // namespace velk
