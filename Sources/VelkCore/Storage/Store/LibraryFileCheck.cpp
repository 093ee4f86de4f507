/*
 * Checks the library file on a background thread while the write connection's writes are held, and
 * turns the outcome into writes that are frozen or admitted. The constructor takes the hold before
 * its thread starts, and run() gives it back once the verdict is set. The check's thread and the
 * destructor share the reader connection and the stop flag, both guarded by one lock, so a check
 * can be interrupted halfway.
 */
#include "VelkCore/Storage/Store/LibraryFileCheck.hpp"

#include <exception>

#include "VelkCore/Storage/Store/LibraryFileProbe.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace {

std::mutex hookLock;
std::function<void()> startHook;

}  // namespace

LibraryFileCheck::LibraryFileCheck(std::filesystem::path path, std::shared_ptr<SQLiteDB> writer,
                                   std::function<void(const DBError&)> unchecked)
    : path_(std::move(path)), writer_(std::move(writer)), unchecked_(std::move(unchecked)) {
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
        // A reader not yet stored needs no interrupt: run() tests stopping_ under this same lock
        // before it stores one, and gives up there.
        if (reader_) reader_->interrupt();
    }
    if (thread_.joinable()) thread_.join();
}

void LibraryFileCheck::setStartHook(std::function<void()> hook) {
    std::lock_guard guard(hookLock);
    startHook = std::move(hook);
}

// Memory is not the file's fault; a file that cannot be read, is gone or
// is held by another program may hide damage the check did not reach.
bool LibraryFileCheck::keepsFileUnchecked(const DBError& error) {
    const int primary = error.code() & 0xff;
    return primary != 7 /* SQLITE_NOMEM */;
}

void LibraryFileCheck::run() {
    std::function<void()> hook;
    {
        std::lock_guard guard(hookLock);
        // The hook is copied so that it runs without hookLock; a hook that blocks would otherwise
        // block setStartHook too.
        hook = startHook;
    }
    if (hook) hook();
    try {
        auto reader = std::make_shared<SQLiteDB>(path_, true);
        {
            std::lock_guard guard(lock_);
            if (stopping_) throw DBError::sql("the check was stopped before it began");
            reader_ = reader;
        }
        LibraryFileProbe::check(*reader);
    } catch (const DBError& error) {
        bool stopped = false;
        {
            std::lock_guard guard(lock_);
            stopped = stopping_;
        }
        // Damage is tested before the stop, so a finding made just as the check is being stopped
        // still counts.
        if (error.isDamage()) {
            writer_->markDamaged(error);
        } else if (stopped) {
            writer_->freezeWrites();
        } else if (keepsFileUnchecked(error)) {
            writer_->freezeWrites();
            if (unchecked_) unchecked_(error);
            Log::goingPast(Log::storage(),
                           "The library file could not be checked; it is read-only until it opens again", error);
        } else {
            Log::goingPast(Log::storage(), "The library file's check ran out of memory; writes go on", error);
        }
    } catch (const std::exception& error) {
        // Memory or a thread's resources: nothing about the file itself.
        Log::goingPast(Log::storage(), "The library file's check could not run; writes go on", error);
    }
    {
        std::lock_guard guard(lock_);
        reader_.reset();
    }
    // Freezing comes before this release, so there is no moment when writes are neither held nor
    // frozen after a bad verdict.
    writer_->admitWrites();
}

}  // namespace velk
