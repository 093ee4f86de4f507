#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "VelkCore/Support/Concurrency/CancelToken.hpp"

namespace velk {

// Hashes a file on a thread of its own while a transfer writes it, reading
// from the file a little behind the writer, so the digest is ready soon after
// the last byte arrives instead of a whole second pass later. It hashes what
// the file holds, exactly as a pass after the transfer would. Behind the hash
// it hands the bytes to the disk, and a second thread syncs the file each
// time `syncBytes` more were hashed (or arrived), so the sync after the last
// byte finds little left to do.
class TrailingHash {
public:
    static constexpr std::int64_t chunkBytes = 1 << 20;
    static constexpr std::int64_t syncBytes = 32LL << 20;

    // `available`: the bytes already in the file (a resumed download's).
    TrailingHash(const std::filesystem::path& file, std::int64_t available, const CancelToken* cancel);
    ~TrailingHash();
    TrailingHash(const TrailingHash&) = delete;
    TrailingHash& operator=(const TrailingHash&) = delete;

    // Bytes [0, end) are in the file. The hashing thread is woken once a
    // whole chunk waits: a transfer arrives in slices of a few kilobytes, and
    // a wake-up for each would cost more than the hashing.
    // `arrived`: bytes in the file in all, past a gap too (slices fetched
    // ahead), which the syncs follow.
    void written(std::int64_t end, std::int64_t arrived = -1);
    // The file is about to be emptied and written again from byte 0.
    void restart();
    // The digest of the file's first `size` bytes; throws CancellationError,
    // checksumMismatch when the file could not be read, cannotWrite when its
    // bytes could not be made durable.
    std::string finish(std::int64_t size);

private:
    enum class Outcome { running, done, unreadable, cancelled };

    void end(Outcome outcome, std::string digest = {});
    void run();
    void moreToSync(std::int64_t bytes);
    void keepSyncing();
    bool stopSyncing();

    int fd_ = -1;
    const CancelToken* cancel_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t available_;
    std::int64_t woken_ = 0;  // `available_` when the hashing thread was last woken
    std::uint64_t generation_ = 0;
    bool ending_ = false;
    bool stopping_ = false;
    Outcome outcome_ = Outcome::running;
    std::string digest_;
    std::int64_t toSync_ = 0;  // bytes hashed, or arrived when told
    std::uint64_t syncedGeneration_ = 0;
    bool syncFailed_ = false;
    bool syncing_ = true;
    std::thread thread_;
    std::thread syncer_;
};

}  // namespace velk
