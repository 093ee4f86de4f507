#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

namespace velk {

class SQLiteDB;

// SQLite's quick check of an opened library, on a read-only connection and a
// thread of its own, so the opening does not wait for a pass over every
// page. The write connection's writes are held from the start until it
// reports: damage freezes them (and tells the connection's damage handler),
// a check that could not finish freezes them too, a sound file admits them.
class LibraryFileCheck {
public:
    // Holds `writer`'s writes and starts the check of the file at `path`.
    LibraryFileCheck(std::filesystem::path path, std::shared_ptr<SQLiteDB> writer);
    // Stops a check still running (writes stay frozen) and waits for its thread.
    ~LibraryFileCheck();
    LibraryFileCheck(const LibraryFileCheck&) = delete;
    LibraryFileCheck& operator=(const LibraryFileCheck&) = delete;

private:
    void run();

    std::filesystem::path path_;
    std::shared_ptr<SQLiteDB> writer_;
    std::mutex lock_;
    std::shared_ptr<SQLiteDB> reader_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velk
