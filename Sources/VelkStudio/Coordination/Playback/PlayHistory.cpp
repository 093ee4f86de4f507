// The play mode and the play history: a sound counts as played once it
// stayed audible for half its real playing time, at most one second;
// sequencer sounds once per run.

#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"

#include <algorithm>
#include <chrono>
#include <string>
#include <unordered_set>

#include "VelkCore/Features/Library/List/Filtering/LibraryEdit.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackServices.hpp"
#include "VelkStudio/Coordination/Core/PlaybackStore.hpp"
#include "VelkStudio/Coordination/Core/SequencerState.hpp"
#include "VelkStudio/Composition/Editor/EffectsControls.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackHost.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

// A steady clock, so changing the system time neither shortens nor extends a deadline. The date
// stored with a play comes from the wall clock instead.
double PlaybackCoordinator::uptime() const {
    if (uptime_) return uptime_();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

PlaybackMode PlaybackCoordinator::playbackMode() const { return host_.playbackStore().mode(); }

void PlaybackCoordinator::setPlaybackMode(PlaybackMode mode) {
    // Read before the new mode is set, because whether the sound stops depends on both.
    const PlaybackMode old = host_.playbackStore().mode();
    host_.playbackStore().setMode(mode);
    host_.player().setLooping(mode == PlaybackMode::loop);
    // The new mode and looping are in force by now, even when the sound plays on.
    if (!PlaybackModes::stopsSound(old, mode)) return;
    // A preview cut off here must not be counted later, so its pending play is canceled before the
    // sound stops.
    if (const auto preview = host_.playbackStore().preview()) host_.playbackStore().cancel(*preview);
    host_.player().stop(true);
    host_.effects().stopPreview();
}

// Starts the wait after which a sound may count as played. Unknown samples, files not found, drive
// samples and sounds without a positive length never start one.
void PlaybackCoordinator::scheduleHeard(std::int64_t id, double playedSeconds, double rate) {
    const SampleRecord* record = host_.samples()[id];
    if (!record) return;
    const std::unordered_set<std::int64_t> unavailable(host_.unavailableRootIDs().begin(), host_.unavailableRootIDs().end());
    if (SampleAvailability::isNotFound(*record, unavailable)) return;
    if (host_.isDriveSample(id)) return;
    if (!(playedSeconds > 0)) return;

    const double now = uptime();
    HeardGate gate = host_.playbackStore().gate();
    // At rate 1 a sound of 0.6 seconds is due after 0.3 seconds, and one of 10 seconds after 1
    // second.
    const HeardGate::Start start = gate.start(id, HeardGate::heardAfter(playedSeconds, rate), now);
    // The gate was changed as a copy, so it has to be put back; the ledger and the timers below
    // work the same way.
    host_.playbackStore().setGate(std::move(gate));

    auto timers = host_.playbackStore().timers();
    // Starting the same sample again cancels its earlier wait. The old callback still runs, but
    // returns as soon as it sees its token.
    if (const auto found = timers.find(id); found != timers.end()) found->second->cancel();
    const PlaybackStore::Timer timer = CancelToken::make();
    timers[id] = timer;
    host_.playbackStore().setTimers(std::move(timers));
    // Rounded up, so the timer never runs before the deadline it checks.
    host_.queue().postAfter(std::chrono::ceil<MainQueue::Duration>(
                                    std::chrono::duration<double>(std::max(start.deadline - now, 0.0))),
                            [owner = host_.lifetime(), this, timer, start] {
                                // Locked before anything else, as the coordinator may be gone when
                                // the timer fires.
                                const auto model = owner.lock();
                                if (!model || timer->isCancelled()) return;
                                confirmHeard(start);
                            });
}

// Runs at the deadline and asks again whether the sound is audible; having started is not enough
// for a play.
void PlaybackCoordinator::confirmHeard(const HeardGate::Start& start) {
    const double now = uptime();
    const bool audible = isAudible(start.id);
    HeardGate gate = host_.playbackStore().gate();
    const bool ok = gate.confirm(start, now, audible);
    // Put back even when the play is refused, since confirming may change the gate.
    host_.playbackStore().setGate(std::move(gate));
    if (!ok) return;
    auto timers = host_.playbackStore().timers();
    timers.erase(start.id);
    host_.playbackStore().setTimers(std::move(timers));
    recordPlay(start.id, wallNow());
}

// Audible through the player itself, or through the sequencer while its transport runs and the
// ledger lists the sample.
bool PlaybackCoordinator::isAudible(std::int64_t id) const {
    if (playback().isPlaying(id)) return true;
    if (!host_.playbackStore().transport().isPlaying()) return false;
    return host_.playbackStore().ledger().audibleSampleIDs().contains(id);
}

void PlaybackCoordinator::recordPlay(std::int64_t id, double date) {
    LibraryStore* store = host_.store();
    if (!store) return;
    if (!host_.samples()[id]) return;
    if (host_.isDriveSample(id)) return;
    try {
        // The store comes first. If it fails, the record in memory keeps its count and does not
        // show a play that was never saved.
        store->samples().recordPlay(id, date);
    } catch (const Error& error) {
        Log::playback().error("Could not record a play: " + technicalDescription(error));
        return;
    }
    host_.mutate(id, [date](SampleRecord& record) {
        record.playCount += 1;
        record.lastPlayed = date;
    });
    // Names just the two changed fields, so the list can tell what the edit touched.
    host_.apply(LibraryEdit({id}, LibraryField::played | LibraryField::lastPlayed));
}

void PlaybackCoordinator::recordSequencerPlays() {
    const std::set<std::int64_t> audible = SequencerPlays::audibleSampleIDs(host_.drums().pattern(), host_.melodyState().pattern());
    SequencerPlayLedger ledger = host_.playbackStore().ledger();
    // Sounds that left the patterns lose their pending play. This must read the ledger before the
    // update: with 1 and 2 in it and 2 and 3 audible now, sample 1 is canceled.
    for (const std::int64_t id : ledger.audibleSampleIDs())
        if (!audible.contains(id)) host_.playbackStore().cancel(id);
    const std::set<std::int64_t> fresh = ledger.update(audible);
    // Stored before the waits start, because isAudible reads this ledger when they end.
    host_.playbackStore().setLedger(std::move(ledger));
    for (const std::int64_t id : fresh) {
        const SampleRecord* record = host_.samples()[id];
        if (!record) continue;
        double seconds = record->duration;
        if (const auto trim = host_.editorState().trim(id); trim && trim->clamped(record->duration))
            seconds = trim->end - trim->start;
        scheduleHeard(id, seconds, 1);
    }
}

// Plays still pending when the run stops are dropped; the ids are read before the ledger is told
// to stop.
void PlaybackCoordinator::sequencerStopped() {
    SequencerPlayLedger ledger = host_.playbackStore().ledger();
    for (const std::int64_t id : ledger.audibleSampleIDs()) host_.playbackStore().cancel(id);
    ledger.stop();
    host_.playbackStore().setLedger(std::move(ledger));
}

void PlaybackCoordinator::sequencerRunningChanged(bool running) {
    // The store learns of the change before the ledger is filled or stopped.
    host_.playbackStore().engineRunningChanged(running);
    if (running) recordSequencerPlays();
    else sequencerStopped();
}

std::optional<double> PlaybackCoordinator::selectedPlayhead(double date) const {
    const auto id = host_.selectedID();
    // None unless the selected sample sounds in the player; the sequencer's ledger is not asked.
    if (!id || !playback().isPlaying(id)) return std::nullopt;
    return playback().playhead(date);
}

}  // namespace velk
