/*
 * Gathers results from worker threads in a buffer under `lock_` and sends them in batches to the
 * save queue. A batch leaves either from enqueue, once shouldHandOver finds it large enough, or
 * from the timer thread, once its oldest result is due; both go through scheduleSave. The work
 * group counts batches from hand-over to the end of their write, so finish and the destructor can
 * wait for them. The first write error is kept, and later results are dropped. Call finish after
 * the last enqueue, because it ends the timer.
 */
#include "VelkCore/Features/Library/Indexing/IndexingStreamingSaver.hpp"

#include <utility>

#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibraryIndexResults.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/SerialQueue.hpp"

namespace velk {

void WorkGroup::enter() {
    std::lock_guard guard(lock_);
    ++pending_;
}

void WorkGroup::leave() {
    std::lock_guard guard(lock_);
    // Notified under the lock, so a waiter cannot return and destroy the group while notify_all is
    // still running.
    if (--pending_ == 0) idle_.notify_all();
}

void WorkGroup::wait() {
    std::unique_lock guard(lock_);
    idle_.wait(guard, [&] { return pending_ == 0; });
}

IndexingStreamingSaver::IndexingStreamingSaver(LibraryStore& store, std::int64_t expectedTotal, SerialQueue& saveQueue)
    : IndexingStreamingSaver(store, expectedTotal, saveQueue,
                             [&store](const std::vector<IndexResult>& batch) { store.indexResults().save(batch); }) {}

IndexingStreamingSaver::IndexingStreamingSaver(LibraryStore& store, std::int64_t expectedTotal, SerialQueue& saveQueue,
                                               BatchWriter writer, std::chrono::milliseconds saveEvery)
    : store_(store), expectedTotal_(expectedTotal), saveQueue_(saveQueue), writer_(std::move(writer)),
      saveEvery_(saveEvery) {
    buffer_.reserve(firstReserve);
    // Started last, when every member the thread reads has been set up.
    timer_ = std::thread([this] { runTimer(); });
}

IndexingStreamingSaver::~IndexingStreamingSaver() {
    stopTimer();
    // A batch the timer handed over may still be on the queue.
    saveGroup_.wait();
}

void IndexingStreamingSaver::stopTimer() {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
    }
    wake_.notify_all();
    // finish and the destructor both come here; the check makes the second call harmless.
    if (timer_.joinable()) timer_.join();
}

void IndexingStreamingSaver::runTimer() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        if (buffer_.empty() || saveError_) {
            wake_.wait(guard);
            continue;
        }
        // Worked out afresh after every wake-up, since enqueue may have emptied the buffer
        // meanwhile and a newer result set a later time.
        const auto due = oldestUnsaved_ + saveEvery_;
        if (std::chrono::steady_clock::now() < due) {
            wake_.wait_until(guard, due);
            continue;
        }
        enqueuedTotal_ += static_cast<std::int64_t>(buffer_.size());
        std::vector<IndexResult> batch = std::exchange(buffer_, {});
        buffer_.reserve(laterReserve);
        guard.unlock();
        scheduleSave(std::move(batch));
        guard.lock();
    }
}

// Call with `lock_` held. With 1000 results expected in groups of 4 and no timer hand-over,
// batches leave at 352, 352 and 200; 96 then remain, which never exceeds the remaining 96, so
// finish writes them.
bool IndexingStreamingSaver::shouldHandOver(std::int64_t count) const {
    if (enqueuedTotal_ >= expectedTotal_) return count > 0;
    const std::int64_t remaining = expectedTotal_ - enqueuedTotal_;
    if (remaining > largeRemaining) return count >= largeBatch;
    if (remaining > mediumRemaining) return count >= mediumBatch;
    // The last part of a run is written by finish, unless more results came
    // than were expected.
    return count > remaining;
}

void IndexingStreamingSaver::enqueue(std::vector<IndexResult> results) {
    std::vector<IndexResult> batch;
    {
        std::lock_guard guard(lock_);
        if (saveError_) return;
        if (buffer_.empty() && !results.empty()) {
            oldestUnsaved_ = std::chrono::steady_clock::now();
            wake_.notify_all();
        }
        for (IndexResult& result : results) buffer_.push_back(std::move(result));
        const auto count = static_cast<std::int64_t>(buffer_.size());
        if (!shouldHandOver(count)) return;
        enqueuedTotal_ += count;
        batch = std::exchange(buffer_, {});
        buffer_.reserve(laterReserve);
    }
    scheduleSave(std::move(batch));
}

void IndexingStreamingSaver::scheduleSave(std::vector<IndexResult> batch) {
    // Entered before the batch is queued, so a wait cannot see a count of 0 while the batch is on
    // its way.
    saveGroup_.enter();
    saveQueue_.async([this, batch = std::move(batch)] {
        // Batches queued before an earlier one failed are skipped here and not counted.
        const bool skip = [&] {
            std::lock_guard guard(lock_);
            return saveError_.has_value();
        }();
        if (!skip) {
            try {
                writer_(batch);
                for (const IndexResult& result : batch) {
                    if (std::holds_alternative<IndexSuccess>(result)) ++succeeded_;
                    else ++failed_;
                }
            } catch (const std::exception& error) {
                std::lock_guard guard(lock_);
                if (!saveError_) saveError_ = error.what();
            }
        }
        saveGroup_.leave();
    });
}

IndexingStreamingSaver::Totals IndexingStreamingSaver::finish(const std::vector<IndexJob>& categoryTagJobs) {
    stopTimer();
    std::vector<IndexResult> last;
    {
        std::lock_guard guard(lock_);
        if (!saveError_) last = std::move(buffer_);
        buffer_.clear();
    }
    if (!last.empty()) scheduleSave(std::move(last));
    saveGroup_.wait();
    // The totals belong to the save queue, so they are read there, and the category tags are
    // applied behind every write.
    return saveQueue_.sync([&] {
        const auto error = saveError();
        if (!error) IndexingPipeline::applyCategoryTags(categoryTagJobs, store_);
        return Totals{succeeded_, failed_, error};
    });
}

std::optional<std::string> IndexingStreamingSaver::saveError() {
    std::lock_guard guard(lock_);
    return saveError_;
}

}  // namespace velk
