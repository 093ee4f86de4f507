// The play mode and the play history: a sound counts as played once it
// stayed audible for half its real playing time, at most one second;
// sequencer sounds once per run.

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_set>

#include "VelkCore/Features/Library/Library/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Library/Library/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/LibraryCache.hpp"
#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"

namespace velk {

// Used for deadlines only. The steady clock does not jump when the system time is set, but its
// starting point is arbitrary, so its values mean something only relative to each other; dates
// come from wallNow.
double AppModel::uptime() const {
    if (uptime_) return uptime_();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PlaybackMode AppModel::playbackMode() const { return playbackStore_->mode(); }

void AppModel::setPlaybackMode(PlaybackMode mode) {
    // Read before the new mode is stored, because stopsSound below compares the two.
    const PlaybackMode old = playbackStore_->mode();
    playbackStore_->setMode(mode);
    player_->setLooping(mode == PlaybackMode::loop);
    if (!PlaybackModes::stopsSound(old, mode)) return;
    // The sound is about to be cut off, so its pending play is withdrawn before the player stops.
    if (const auto preview = playbackStore_->preview()) playbackStore_->cancel(*preview);
    player_->stop(true);
    effects_->stopPreview();
}

// Starts the wait after which a sound may count as played. Nothing is recorded yet: confirmHeard
// decides at the deadline. Unknown samples, samples that are not found and those in usbSampleIDs
// never start a wait.
void AppModel::scheduleHeard(std::int64_t id, double playedSeconds, double rate) {
    const SampleRecord* record = sampleByID()[id];
    if (!record) return;
    const std::unordered_set<std::int64_t> unavailable(unavailableRootIDs().begin(), unavailableRootIDs().end());
    if (SampleAvailability::isNotFound(*record, unavailable)) return;
    if (cache_->usbSampleIDs.contains(id)) return;
    // Written as a negation so that NaN is turned away along with zero and negative lengths.
    if (!(playedSeconds > 0)) return;

    const double now = uptime();
    HeardGate gate = playbackStore_->gate();
    // At rate 1, a 0.8 s sound is due 0.4 s from now and a 10 s sound after the one-second cap.
    const HeardGate::Start start = gate.start(id, HeardGate::heardAfter(playedSeconds, rate), now);
    playbackStore_->setGate(std::move(gate));

    auto timers = playbackStore_->timers();
    // Playing the same sample again replaces its timer, so the earlier start can no longer be
    // confirmed.
    if (const auto found = timers.find(id); found != timers.end()) found->second->cancel();
    const PlaybackStore::Timer timer = CancelToken::make();
    timers[id] = timer;
    playbackStore_->setTimers(std::move(timers));
    // Rounded up, so the timer never runs before the deadline it checks.
    queue_.postAfter(std::chrono::ceil<MainQueue::Duration>(
                             std::chrono::duration<double>(std::max(start.deadline - now, 0.0))),
                     [owner = weak_from_this(), timer, start] {
                         // A cancelled timer stays in the queue and still fires; this check makes
                         // it do nothing.
                         const auto model = owner.lock();
                         if (!model || timer->isCancelled()) return;
                         model->confirmHeard(start);
                     });
}

void AppModel::confirmHeard(const HeardGate::Start& start) {
    const double now = uptime();
    // Audibility is tested at the deadline itself: a sound that stopped in the meantime fails here
    // even if its timer was not cancelled.
    const bool audible = isAudible(start.id);
    HeardGate gate = playbackStore_->gate();
    const bool ok = gate.confirm(start, now, audible);
    // Stored whether or not the start was confirmed, since confirm works on a copy and may have
    // changed it.
    playbackStore_->setGate(std::move(gate));
    if (!ok) return;
    auto timers = playbackStore_->timers();
    timers.erase(start.id);
    playbackStore_->setTimers(std::move(timers));
    recordPlay(start.id, wallNow());
}

// Two sources count: the sample playing in the player, or one in the sequencer's ledger while the
// transport runs.
bool AppModel::isAudible(std::int64_t id) const {
    if (playback().isPlaying(id)) return true;
    if (!playbackStore_->transport().isPlaying()) return false;
    return playbackStore_->ledger().audibleSampleIDs().contains(id);
}

void AppModel::recordPlay(std::int64_t id, double date) {
    if (!services_->store) return;
    if (!sampleByID()[id]) return;
    if (cache_->usbSampleIDs.contains(id)) return;
    try {
        // The store is written first. If that throws, the method returns before the record in
        // memory changes, so the shown count does not run ahead of the saved one.
        services_->store->samples().recordPlay(id, date);
    } catch (const std::exception& error) {
        Log::playback().error(std::string("Could not record a play: ") + error.what());
        return;
    }
    mutate(id, [date](SampleRecord& record) {
        record.playCount += 1;
        record.lastPlayed = date;
    });
    apply(LibraryEdit({id}, LibraryField::played | LibraryField::lastPlayed));
}

void AppModel::recordSequencerPlays() {
    const std::set<std::int64_t> audible = SequencerPlays::audibleSampleIDs(drums_->pattern(), melodyState_->pattern());
    SequencerPlayLedger ledger = playbackStore_->ledger();
    // Must run on the ledger as it was before update. With 1 and 2 in it and 2 and 3 now audible,
    // the pending play of 1 is cancelled while the wait for 2 goes on undisturbed.
    for (const std::int64_t id : ledger.audibleSampleIDs())
        if (!audible.contains(id)) playbackStore_->cancel(id);
    // Gives only the sounds new to this run, so repeated calls while a pattern is edited do not
    // count a sound again.
    const std::set<std::int64_t> fresh = ledger.update(audible);
    playbackStore_->setLedger(std::move(ledger));
    for (const std::int64_t id : fresh) {
        const SampleRecord* record = sampleByID()[id];
        if (!record) continue;
        double seconds = record->duration;
        if (const auto trim = editorState_->trim(id); trim && trim->clamped(record->duration))
            seconds = trim->end - trim->start;
        scheduleHeard(id, seconds, 1);
    }
}

void AppModel::sequencerStopped() {
    SequencerPlayLedger ledger = playbackStore_->ledger();
    // Waits that have not reached their deadline are dropped, so a short run adds no plays. The
    // ids are collected before stop() changes the ledger.
    for (const std::int64_t id : ledger.audibleSampleIDs()) playbackStore_->cancel(id);
    ledger.stop();
    playbackStore_->setLedger(std::move(ledger));
}

void AppModel::sequencerRunningChanged(bool running) {
    playbackStore_->engineRunningChanged(running);
    if (running) recordSequencerPlays();
    else sequencerStopped();
}

// Empty unless the selected sample is the very one playing, so the playhead of another sound is
// not drawn over the selection.
std::optional<double> AppModel::selectedPlayhead(double date) const {
    const auto id = selectionState_->selectedID();
    if (!id || !playback().isPlaying(id)) return std::nullopt;
    return playback().playhead(date);
}

}  // namespace velk
