#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <cstdint>

namespace velk {

class DBError;
class SQLiteDB;

// The store's two connections: one write connection carries all writes and
// the reads that have no reason to go elsewhere; a read-only connection,
// opened on first use, serves long reads so they do not wait behind writes.
// Areas that read on the second connection or open their own take this.
class StoreConnections {
public:
    // Takes over the open write connection of the file at `path`.
    StoreConnections(std::shared_ptr<SQLiteDB> writer, std::filesystem::path path);
    ~StoreConnections();
    StoreConnections(const StoreConnections&) = delete;
    StoreConnections& operator=(const StoreConnections&) = delete;

    SQLiteDB& write() noexcept { return *writer_; }
    const SQLiteDB& write() const noexcept { return *writer_; }
    const std::filesystem::path& path() const noexcept { return path_; }

    // The read-only connection, opened on first use. When it cannot be opened
    // the write connection is returned and the next call tries again.
    std::shared_ptr<SQLiteDB> readDB();
    // Forgets the read-only connection; it closes when its last user lets go.
    void dropReadConnection();

    // The file was made by a newer program (its user version is above every
    // step): it is open read-only with writes frozen.
    void openedReadOnlyForNewerVersion(std::int64_t storedVersion) noexcept { newerVersion_ = storedVersion; }
    std::optional<std::int64_t> newerVersion() const noexcept { return newerVersion_; }

    // The file's check could not finish for a cause other than damage (it
    // could not be read, is gone, is held by another program): writes are
    // frozen. Noted on the check's thread before writes are admitted.
    void checkFailed(const DBError& error);
    std::optional<DBError> checkProblem();

private:
    std::shared_ptr<SQLiteDB> writer_;  // shared so readDB can hand it out as the fallback
    std::filesystem::path path_;
    std::mutex readerLock_;
    std::shared_ptr<SQLiteDB> reader_;
    std::optional<std::int64_t> newerVersion_;
    std::mutex problemLock_;
    std::unique_ptr<DBError> checkProblem_;
};

}  // namespace velk
