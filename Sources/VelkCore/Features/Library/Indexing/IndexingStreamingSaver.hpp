#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

class LibraryStore;
class SerialQueue;

// Counts work not yet done and lets a thread wait until there is none.
class WorkGroup {
public:
    void enter();
    void leave();
    void wait();

private:
    std::mutex lock_;
    std::condition_variable idle_;
    std::int64_t pending_ = 0;
};

// Gathers the results of an indexing run from its workers and writes them in
// batches on the run's save queue while the workers go on. Batches are large
// while many results are still expected and smaller near the end, and no
// finished result waits longer than `saveAtLeastEvery` for its batch, so a
// killed run loses at most that much work. After the first failed batch
// nothing more is written: the rest stays pending.
class IndexingStreamingSaver {
public:
    // The longest a finished result waits to be written (a slow model makes a
    // large batch take minutes to fill).
    static constexpr std::chrono::milliseconds saveAtLeastEvery{2000};

    // Writes one batch; throws what the store throws.
    using BatchWriter = std::function<void(const std::vector<IndexResult>&)>;

    struct Totals {
        std::int64_t succeeded = 0;
        std::int64_t failed = 0;
        std::optional<std::string> saveError{};
        bool operator==(const Totals&) const = default;
    };

    IndexingStreamingSaver(LibraryStore& store, std::int64_t expectedTotal, SerialQueue& saveQueue);
    // The same writing batches through `writer` in place of the store's save.
    IndexingStreamingSaver(LibraryStore& store, std::int64_t expectedTotal, SerialQueue& saveQueue,
                           BatchWriter writer, std::chrono::milliseconds saveEvery = saveAtLeastEvery);
    ~IndexingStreamingSaver();
    IndexingStreamingSaver(const IndexingStreamingSaver&) = delete;
    IndexingStreamingSaver& operator=(const IndexingStreamingSaver&) = delete;

    // From any worker thread.
    void enqueue(std::vector<IndexResult> results);
    // Writes what is left, waits for every write and, when none failed,
    // applies the category tags the files of `categoryTagJobs` carry.
    // Blocks the calling thread; never call it on the save queue.
    Totals finish(const std::vector<IndexJob>& categoryTagJobs);

    // The first failed batch's text, if any.
    std::optional<std::string> saveError();

private:
    static constexpr std::size_t firstReserve = 320;
    static constexpr std::size_t laterReserve = 256;
    // Hand-over thresholds by the results still expected.
    static constexpr std::int64_t largeRemaining = 350;
    static constexpr std::int64_t largeBatch = 350;
    static constexpr std::int64_t mediumRemaining = 150;
    static constexpr std::int64_t mediumBatch = 200;

    bool shouldHandOver(std::int64_t count) const;
    void scheduleSave(std::vector<IndexResult> batch);
    // Hands the buffer over once its oldest result has waited `saveEvery_`.
    void runTimer();
    void stopTimer();

    LibraryStore& store_;
    std::int64_t expectedTotal_;
    SerialQueue& saveQueue_;
    BatchWriter writer_;
    WorkGroup saveGroup_;

    std::mutex lock_;  // guards buffer_, enqueuedTotal_ and saveError_
    std::vector<IndexResult> buffer_;
    std::int64_t enqueuedTotal_ = 0;
    std::optional<std::string> saveError_;
    std::chrono::steady_clock::time_point oldestUnsaved_{};  // when the buffer's first result came
    bool stopping_ = false;
    std::condition_variable wake_;  // with lock_: the buffer filled, or stop
    std::chrono::milliseconds saveEvery_;
    std::thread timer_;

    // Touched only on the save queue.
    std::int64_t succeeded_ = 0;
    std::int64_t failed_ = 0;
};

}  // namespace velk
