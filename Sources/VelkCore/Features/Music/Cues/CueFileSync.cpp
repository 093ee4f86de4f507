/*
 * Turns marked sounds into delayed file writes on a single queue. markChanged() keeps one
 * cancellable item per sound in pending_, and the item runs writeNow() when its delay is over.
 * flush() cancels the items and runs the same writes at once, while hold() sets the ids aside
 * until release() marks them again. lock_ guards the waiting and held ids and must be let go
 * before waiting on the queue, because writeNow() takes it there.
 */
#include "VelkCore/Features/Music/Cues/CueFileSync.hpp"

#include <algorithm>
#include <exception>
#include <vector>

#include "VelkCore/Features/Music/Cues/CueStorage.hpp"
#include "VelkCore/Storage/Store/Areas/Editing/LibraryCues.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/FileWriteSerializer.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

CueFileSync::CueFileSync(LibraryStore& store, double delaySeconds, std::function<void(const Outcome&)> onOutcome,
                         SteadyClock& clock)
    : store_(store),
      delay_(std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(delaySeconds))),
      onOutcome_(std::move(onOutcome)),
      queue_(std::make_unique<DelayedQueue>("tessmere.cue-file-sync", clock)) {}

CueFileSync::~CueFileSync() {
    // Set first, so that an item coming due during shutdown skips its write. The queue then goes
    // while the members that writeNow() uses still exist.
    released_.store(true);
    queue_.reset();
}

void CueFileSync::markChanged(std::int64_t sampleID) {
    std::lock_guard guard(lock_);
    if (held_) {
        // An id may be kept more than once; on release, a repeat only replaces the item its
        // forerunner started.
        heldChanges_.push_back(sampleID);
        return;
    }
    auto& slot = pending_[sampleID];
    if (slot) slot->cancel();
    slot = queue_->asyncAfter(delay_, [this, sampleID] {
        if (!released_.load()) writeNow(sampleID);
    });
}

void CueFileSync::syncPending() {
    for (std::int64_t id : store_.cues().samplesNeedingCueWrite()) markChanged(id);
}

void CueFileSync::flush() {
    std::vector<std::int64_t> ids;
    {
        std::lock_guard guard(lock_);
        for (auto& [id, item] : pending_) {
            item->cancel();
            ids.push_back(id);
        }
        pending_.clear();
    }
    // The map has no fixed order, so sorting makes the writes run by ascending id.
    std::sort(ids.begin(), ids.end());
    queue_->sync([&] {
        for (std::int64_t id : ids) writeNow(id);
    });
}

void CueFileSync::hold() {
    {
        std::lock_guard guard(lock_);
        held_ = true;
        for (auto& [id, item] : pending_) {
            item->cancel();
            heldChanges_.push_back(id);
        }
        pending_.clear();
    }
    // An empty job has to wait its turn behind a write that had already started, so that write is
    // over once this returns.
    queue_->sync([] {});
}

void CueFileSync::release() {
    std::vector<std::int64_t> kept;
    {
        std::lock_guard guard(lock_);
        held_ = false;
        kept.swap(heldChanges_);
    }
    // Runs with held_ cleared and the lock free: markChanged() takes the lock itself, and would
    // put the ids back among the kept ones while held.
    for (const std::int64_t id : kept) markChanged(id);
}

void CueFileSync::dropPending() {
    std::lock_guard guard(lock_);
    for (auto& [id, item] : pending_) item->cancel();
    pending_.clear();
    heldChanges_.clear();
}

std::size_t CueFileSync::waitingCount() const {
    std::lock_guard guard(lock_);
    return pending_.size();
}

void CueFileSync::writeNow(std::int64_t sampleID) {
    {
        std::lock_guard guard(lock_);
        // Removed before the write begins, so a change marked while it runs gets an item of its
        // own and leads to another write.
        pending_.erase(sampleID);
    }
    // A sound that is gone, missing or unavailable is skipped quietly.
    const auto file = store_.samples().sampleFile(sampleID);
    if (!file) return;
    if (store_.cues().cueStorage(sampleID) == CueStorage::database) {
        // The file cannot hold cues (or lies on a sampler drive): nothing
        // is owed to it any more.
        if (const auto generation = store_.cues().cueGeneration(sampleID)) {
            try {
                store_.cues().clearCueWrite(sampleID, *generation);
            } catch (const DBError& error) {
                // The mark stays and is cleared again on the next pass.
                Log::storage().debug("A cue write mark stayed: " + technicalDescription(error));
            }
        }
        // Reported even when there was no mark to clear or the clearing failed with a DBError.
        onOutcome_(Outcome::appOnly(sampleID));
        return;
    }
    if (!store_.cues().cueGeneration(sampleID)) return;  // nothing left to write
    try {
        FileWriteSerializer::shared().withLock(file->url, [&] { store_.cues().writeCuesToFile(*file, false); });
    } catch (const std::exception& error) {
        // An error from the file write ends here as an outcome, so the other sounds of a flush()
        // still get their turn.
        onOutcome_(Outcome::failed(sampleID, error.what()));
        return;
    }
    onOutcome_(Outcome::written(sampleID));
}

}  // namespace velk
