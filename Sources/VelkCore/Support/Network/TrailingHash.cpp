#include "VelkCore/Support/Network/TrailingHash.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Network/DownloadFailure.hpp"

namespace velk {

TrailingHash::TrailingHash(const std::filesystem::path& file, std::int64_t available, const CancelToken* cancel)
    : cancel_(cancel), available_(available) {
    do {
        fd_ = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    if (fd_ < 0) {
        outcome_ = Outcome::unreadable;
        return;
    }
    try {
        thread_ = std::thread([this] { run(); });
        syncer_ = std::thread([this] { keepSyncing(); });
    } catch (...) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable()) thread_.join();
        ::close(fd_);
        throw;
    }
}

TrailingHash::~TrailingHash() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    if (syncer_.joinable()) syncer_.join();
    if (fd_ >= 0) ::close(fd_);
}

void TrailingHash::written(std::int64_t end, std::int64_t arrived) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        available_ = end;
        wake = available_ - woken_ >= chunkBytes;
        if (wake) woken_ = available_;
    }
    if (wake) changed_.notify_all();
    if (arrived >= 0) moreToSync(arrived);
}

void TrailingHash::restart() {
    {
        std::lock_guard lock(mutex_);
        ++generation_;
        available_ = 0;
        woken_ = 0;
    }
    changed_.notify_all();
}

std::string TrailingHash::finish(std::int64_t size) {
    std::unique_lock lock(mutex_);
    available_ = size;
    ending_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return outcome_ != Outcome::running; });
    if (outcome_ == Outcome::cancelled) throw CancellationError();
    if (outcome_ == Outcome::unreadable) throw DownloadFailure(DownloadFailure::Case::checksumMismatch);
    lock.unlock();
    if (!stopSyncing()) throw DownloadFailure(DownloadFailure::Case::cannotWrite);
    return digest_;
}

void TrailingHash::end(Outcome outcome, std::string digest) {
    {
        std::lock_guard lock(mutex_);
        outcome_ = outcome;
        digest_ = std::move(digest);
    }
    changed_.notify_all();
}

void TrailingHash::run() {
    std::vector<std::uint8_t> buffer(chunkBytes);
    auto hash = std::make_unique<Sha256>();
    std::int64_t hashed = 0;
    std::uint64_t generation = 0;
    while (true) {
        std::int64_t target = 0;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] {
                return stopping_ || generation_ != generation || ending_ || available_ - hashed >= chunkBytes;
            });
            if (stopping_) return;
            if (generation_ != generation) {
                generation = generation_;
                hash = std::make_unique<Sha256>();
                hashed = 0;
                continue;
            }
            target = available_;
        }
        if (hashed >= target) {
            end(Outcome::done, hash->finishHex());
            return;
        }
        if (cancel_ && cancel_->isCancelled()) {
            end(Outcome::cancelled);
            return;
        }
        const auto count = static_cast<std::size_t>(std::min(target - hashed, chunkBytes));
        ssize_t got;
        do {
            got = ::pread(fd_, buffer.data(), count, hashed);
        } while (got < 0 && errno == EINTR);
        {
            // Bytes read across a restart belong to the emptied file.
            std::lock_guard lock(mutex_);
            if (generation_ != generation) continue;
        }
        if (got <= 0) {
            end(Outcome::unreadable);
            return;
        }
        hash->update(buffer.data(), static_cast<std::size_t>(got));
        // The write-out of hashed bytes starts now, while the transfer goes
        // on (the disk keeps up with the line; the page cache would
        // otherwise hold it all until the end). Only a hint: a failure shows
        // in a sync.
        ::sync_file_range(fd_, hashed, got, SYNC_FILE_RANGE_WRITE);
        hashed += got;
        moreToSync(hashed);
    }
}

void TrailingHash::moreToSync(std::int64_t bytes) {
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (bytes <= toSync_ && generation_ == syncedGeneration_) return;
        wake = bytes / syncBytes != toSync_ / syncBytes || generation_ != syncedGeneration_;
        toSync_ = bytes;
        syncedGeneration_ = generation_;
    }
    if (wake) changed_.notify_all();
}

// Syncs the file each time `syncBytes` more were hashed or arrived, on a
// thread of its own so a slow sync never holds the hash up: the device's own
// cache is flushed only by a sync, and flushing 600 MB after the last byte
// took half a second more than the transfer. A failed sync is kept, for the
// error is reported to one descriptor only and the final sync would not see
// it.
void TrailingHash::keepSyncing() {
    std::int64_t synced = 0;
    while (true) {
        {
            std::unique_lock lock(mutex_);
            // Fewer bytes hashed than synced: the file started again.
            changed_.wait(lock, [&] {
                return stopping_ || !syncing_ || toSync_ < synced || toSync_ - synced >= syncBytes;
            });
            if (stopping_ || !syncing_) return;
            if (toSync_ < synced) {
                synced = 0;
                continue;
            }
            synced = toSync_;
        }
        int result;
        do {
            result = ::fdatasync(fd_);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            std::lock_guard lock(mutex_);
            syncFailed_ = true;
            return;
        }
    }
}

// Waits for a sync under way; false when one failed.
bool TrailingHash::stopSyncing() {
    {
        std::lock_guard lock(mutex_);
        syncing_ = false;
    }
    changed_.notify_all();
    if (syncer_.joinable()) syncer_.join();
    std::lock_guard lock(mutex_);
    return !syncFailed_;
}

}  // namespace velk
