#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "VelkCore/Support/Concurrency/DelayedQueue.hpp"

namespace velk {

class LibraryStore;

// Carries cue edits from the library into the audio files, in the
// background and after a delay, so a burst of edits costs one file write.
// The library is always written first (the edit marks the sound); the sync
// later rewrites the file and clears the mark. Writes run one at a time on
// the queue "tessmere.cue-file-sync", each holding its file's write turn.
class CueFileSync {
public:
    struct Outcome {
        enum class Kind { written, appOnly, failed };
        Kind kind;
        std::int64_t sampleID;
        std::string message;  // the error's sentence for `failed`

        static Outcome written(std::int64_t id) { return {Kind::written, id, {}}; }
        static Outcome appOnly(std::int64_t id) { return {Kind::appOnly, id, {}}; }
        static Outcome failed(std::int64_t id, std::string message) { return {Kind::failed, id, std::move(message)}; }
        bool operator==(const Outcome&) const = default;
    };

    // `onOutcome` is called on the sync's queue. The program passes a delay
    // of 0.8 seconds.
    CueFileSync(LibraryStore& store, double delaySeconds, std::function<void(const Outcome&)> onOutcome,
                SteadyClock& clock = SteadyClock::live());
    // Writes still waiting are dropped (their marks stay for the next start);
    // a write under way finishes first.
    ~CueFileSync();
    CueFileSync(const CueFileSync&) = delete;
    CueFileSync& operator=(const CueFileSync&) = delete;

    // (Re)starts the sound's delay; its earlier waiting write is cancelled.
    void markChanged(std::int64_t sampleID);
    // Marks every sound whose file still owes a write (left from a last run).
    void syncPending();
    // Writes every waiting sound now, after any write under way, and returns
    // when they are done.
    void flush();

    // Sounds waiting for their delay.
    std::size_t waitingCount() const;

    // While held, marks are kept but no write starts; a write under way
    // finishes before hold() returns. Releasing starts the kept marks' delays.
    void hold();
    void release();
    // Forgets every waiting and kept write; their marks stay in the library.
    void dropPending();
    // For tests on a virtual clock: waits until the writes due have run.
    void waitForDue() { queue_->waitForDue(); }

private:
    void writeNow(std::int64_t sampleID);

    LibraryStore& store_;
    std::chrono::nanoseconds delay_;
    std::function<void(const Outcome&)> onOutcome_;
    mutable std::mutex lock_;
    std::unordered_map<std::int64_t, std::shared_ptr<DelayedQueue::Item>> pending_;
    std::atomic<bool> released_{false};
    bool held_ = false;                       // under lock_
    std::vector<std::int64_t> heldChanges_;  // under lock_
    std::unique_ptr<DelayedQueue> queue_;  // last: stopped before the rest goes
};

}  // namespace velk
