#include "VelkCore/Storage/Store/LibraryFileCheck.hpp"

#include <exception>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryFileProbe.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

LibraryFileCheck::LibraryFileCheck(std::filesystem::path path, std::shared_ptr<SQLiteDB> writer)
    : path_(std::move(path)), writer_(std::move(writer)) {
    writer_->holdWrites();
    try {
        thread_ = std::thread([this] { run(); });
    } catch (...) {
        // No thread, no check: nothing unchecked is written.
        writer_->freezeWrites();
        writer_->admitWrites();
        throw;
    }
}

LibraryFileCheck::~LibraryFileCheck() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        if (reader_) reader_->interrupt();
    }
    if (thread_.joinable()) thread_.join();
}

void LibraryFileCheck::run() {
    try {
        auto reader = std::make_shared<SQLiteDB>(path_, true);
        {
            std::lock_guard guard(lock_);
            if (stopping_) throw DBError::sql("the check was stopped before it began");
            reader_ = reader;
        }
        LibraryFileProbe::check(*reader);
    } catch (const DBError& error) {
        if (error.isDamage()) {
            writer_->markDamaged(error);
        } else {
            writer_->freezeWrites();
            Log::goingPast(Log::storage(), "The library file could not be checked; it is read-only until it opens again",
                           error);
        }
    } catch (const std::exception& error) {
        // Memory or a thread's resources: the file stays unwritten as well.
        writer_->freezeWrites();
        Log::goingPast(Log::storage(), "The library file could not be checked; it is read-only until it opens again",
                       error);
    }
    {
        std::lock_guard guard(lock_);
        reader_.reset();
    }
    writer_->admitWrites();
}

}  // namespace velk
