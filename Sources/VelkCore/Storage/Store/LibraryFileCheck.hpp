#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"

namespace velk {

// SQLite's quick check of an opened library, on a read-only connection and a
// thread of its own, so the opening does not wait for a pass over every
// page. The write connection's writes are held from the start until it
// reports: damage freezes them (and tells the connection's damage handler),
// a check the file kept from finishing (unreadable, gone, locked) freezes
// them too and is told to `unchecked`, a sound file admits them. A check
// that failed for want of memory says nothing about the file: writes are
// admitted, and any statement that meets a damaged page still freezes them.
class LibraryFileCheck {
public:
    // Holds `writer`'s writes and starts the check of the file at `path`.
    // `unchecked` is told (on the check's thread, before writes are
    // admitted) why the file could not be checked, other than damage.
    LibraryFileCheck(std::filesystem::path path, std::shared_ptr<SQLiteDB> writer,
                     std::function<void(const DBError&)> unchecked = {});
    // Stops a check still running (writes stay frozen) and waits for its thread.
    ~LibraryFileCheck();
    LibraryFileCheck(const LibraryFileCheck&) = delete;
    LibraryFileCheck& operator=(const LibraryFileCheck&) = delete;

    // Tests hold the checks that begin while a hook is set: each check calls
    // it first, on its own thread. An empty function removes it.
    static void setStartHook(std::function<void()> hook);

private:
    void run();
    static bool keepsFileUnchecked(const DBError& error);

    std::filesystem::path path_;
    std::shared_ptr<SQLiteDB> writer_;
    std::mutex lock_;
    std::shared_ptr<SQLiteDB> reader_;
    std::function<void(const DBError&)> unchecked_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace velk
