// The store's write connection and its read-only connection opened on first use.

#include "VelkCore/Storage/Store/StoreConnections.hpp"

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

namespace {

constexpr const char* readPragmas = "PRAGMA cache_size = -32000; PRAGMA temp_store = MEMORY;";

}  // namespace

StoreConnections::StoreConnections(std::shared_ptr<SQLiteDB> writer, std::filesystem::path path)
    : writer_(std::move(writer)), path_(std::move(path)) {}

StoreConnections::~StoreConnections() = default;

std::shared_ptr<SQLiteDB> StoreConnections::readDB() {
    std::lock_guard guard(readerLock_);
    if (reader_) return reader_;
    std::shared_ptr<SQLiteDB> reader;
    try {
        reader = std::make_shared<SQLiteDB>(path_, true);
    } catch (const DBError& error) {
        // Reads fall back to the write connection; nothing is kept, so the next call tries again.
        Log::storage().debug(std::string("The read-only connection did not open; reads use the write connection: ") +
                             error.what());
        return writer_;
    }
    try {
        reader->exec(readPragmas);
    } catch (const DBError& error) {
        // The connection reads as well with SQLite's default cache.
        Log::storage().debug("The read-only connection kept its default cache: " + technicalDescription(error));
    }
    // Damage the reader finds stops the writer too.
    reader->setDamageHandler([writer = std::weak_ptr<SQLiteDB>(writer_)](const DBError& damage) {
        if (const auto open = writer.lock()) open->markDamaged(damage);
    });
    reader_ = reader;
    return reader_;
}

void StoreConnections::checkFailed(const DBError& error) {
    std::lock_guard guard(problemLock_);
    checkProblem_ = std::make_unique<DBError>(error);
}

std::optional<DBError> StoreConnections::checkProblem() {
    std::lock_guard guard(problemLock_);
    if (!checkProblem_) return std::nullopt;
    return *checkProblem_;
}

void StoreConnections::dropReadConnection() {
    std::lock_guard guard(readerLock_);
    reader_.reset();
}

}  // namespace velk
