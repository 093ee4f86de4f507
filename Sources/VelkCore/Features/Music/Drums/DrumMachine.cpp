/*
 * Schedules drum hits and melody notes slightly ahead of time on a node group and reports them on
 * the main queue when they are due. Edits swap immutable snapshots under lock_, and worker tasks
 * add prepared sounds to them. The timer merely queues a tick; on the serial queue the tick
 * advances the sequencer, plays its events and drains the capture tap. Starting, stopping,
 * recording and the playing half of an audition use that same queue, so they do not interleave
 * with a tick.
 */
#include "VelkCore/Features/Music/Drums/DrumMachine.hpp"

#include <oneapi/tbb/task_group.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <utility>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Drums/DrumPattern.hpp"
#include "VelkCore/Features/Music/Drums/StepTimer.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodySounds.hpp"
#include "VelkCore/Features/Music/Melody/MelodyVoice.hpp"
#include "VelkCore/Features/Music/Melody/MelodyVoices.hpp"
#include "VelkCore/Features/Music/Playback/AudioBufferCache.hpp"
#include "VelkCore/Features/Music/Playback/AudioEngine.hpp"
#include "VelkCore/Features/Music/Playback/NodeGroup.hpp"
#include "VelkCore/Features/Music/Trim/TrimRender.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Concurrency/SerialQueue.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

double EngineDrumOutput::sampleRate() const { return engine_.sampleRate(); }

double EngineDrumOutput::hostSeconds() const { return engine_.hostSeconds(); }

std::int64_t EngineDrumOutput::frame(double seconds) const { return engine_.frame(seconds); }

bool EngineDrumOutput::start() {
    // The machine's queue: the engine's owner may start or stop it meanwhile.
    if (!starts_) return engine_.isStarted();
    try {
        engine_.start();
        return true;
    } catch (const std::exception& error) {
        // Each kind of output throws its own errors; the machine stays usable.
        Log::goingPast(Log::playback(), "The drum machine's output could not be started", error);
        return false;
    }
}

// "velk.drums.decode": any number of preparations at once on the worker pool.
struct DrumMachine::Decoding {
    // oneTBB's queue is not instrumented: the group marks its hand-offs for ThreadSanitizer.
    HandOff::Group<tbb::task_group> group;
};

DrumMachine::DrumMachine(std::shared_ptr<AudioBufferCache> cache, DrumMachineOutput& output, MainQueue& mainQueue,
                         Callbacks callbacks, Seams seams)
    : cache_(std::move(cache)),
      output_(output),
      mainQueue_(mainQueue),
      callbacks_(std::move(callbacks)),
      timer_(seams.timer ? std::move(seams.timer) : std::make_unique<DeadlineStepTimer>()),
      prepare_(std::move(seams.prepare)),
      scheduled_(std::move(seams.scheduled)),
      melodySounds_(MelodySounds::make(MelodySounds::standardRenderer(cache_))),
      melodyVoices_(std::make_unique<MelodyVoices>(output.nodes(), melodyFirstNode)),
      pattern_(std::make_shared<const DrumPattern>()),
      melody_(std::make_shared<const MelodyPattern>()),
      ready_(std::make_shared<const ReadySounds>()),
      alive_(std::make_shared<DrumMachine*>(this)),
      decoding_(std::make_unique<Decoding>()),
      queue_(std::make_unique<SerialQueue>("velk.drums")) {
    // The default captures its own reference to the cache rather than the machine.
    if (!prepare_) prepare_ = [cache = cache_](const SampleSource& source) { return standardPreparation(*cache, source); };
    // Two channels, left and right: drainCapture() indexes both without checking.
    captureBlock_.resize(2);
}

// The order matters. closing_ goes first so that preparations, auditions and ticks still waiting
// return early. The workers are waited for before the queue is destroyed, because an audition task
// calls queue_->async. The nodes are stopped after that, when no queued work can schedule on them
// again. Dropping alive_ turns reports still waiting on the main queue into no-ops.
DrumMachine::~DrumMachine() {
    closing_.store(true);
    timer_->cancel();
    decoding_->group.wait();
    // Runs what is still queued, which finds the machine closing.
    queue_.reset();
    output_.nodes().stopAll();
    alive_.reset();
}

bool DrumMachine::isRunning() const {
    const std::lock_guard guard(lock_);
    return running_;
}

double DrumMachine::bpm() const {
    const std::lock_guard guard(lock_);
    return bpm_;
}

void DrumMachine::setTempo(double bpm) {
    // Comparisons with NaN are false, so a clamp could not bring it into range and it is caught
    // first. Infinities do clamp: 500 and plus infinity both give 300.
    const double tempo = std::isnan(bpm) ? minBPM : std::clamp(bpm, minBPM, maxBPM);
    const std::lock_guard guard(lock_);
    bpm_ = tempo;
}

float DrumMachine::volume() const { return output_.nodes().volume(); }

void DrumMachine::setVolume(float volume) {
    // Minus infinity is not finite either, so it gives 1 rather than 0.
    output_.nodes().setVolume(std::isfinite(volume) ? std::clamp(volume, 0.0f, 1.0f) : 1.0f);
}

void DrumMachine::update(const DrumPattern& pattern, const Sources& sources) {
    // Copied before the lock is taken, which leaves only a pointer swap for the pattern under it.
    auto shared = std::make_shared<const DrumPattern>(pattern);
    std::vector<std::pair<std::int64_t, SampleSource>> toPrepare;
    {
        const std::lock_guard guard(lock_);
        pattern_ = std::move(shared);
        sources_ = sources;
        // A new map is built instead of erasing from the old one, because play() may be reading
        // that one without the lock. The buffers are shared, so only pointers to them are copied.
        auto kept = std::make_shared<ReadySounds>();
        for (const auto& [id, sound] : *ready_)
            if (const auto found = sources_.find(id); found != sources_.end() && found->second == sound.source)
                kept->emplace(id, sound);
        // kept is a subset of the old map, so equal sizes mean that nothing was dropped and the
        // old snapshot can stay.
        if (kept->size() != ready_->size()) ready_ = std::move(kept);
        for (const auto& [id, source] : sources_) {
            if (const auto ready = ready_->find(id); ready != ready_->end() && ready->second.source == source) continue;
            // Already on its way: an edit that keeps the sound does not prepare it twice.
            if (const auto going = preparing_.find(id); going != preparing_.end() && going->second == source) continue;
            // Overwrites the entry of an older source. If track sound 7 changes from A to B while
            // A is being prepared, A's task finds B here and in sources_, leaves the entry alone
            // and discards its buffer.
            preparing_[id] = source;
            toPrepare.emplace_back(id, source);
        }
    }
    NodeGroup& nodes = output_.nodes();
    // Tracks past the eighth have no player; play() skips them by the same limit.
    const std::size_t players = std::min(pattern.tracks.size(), std::size_t(drumPlayers));
    for (std::size_t i = 0; i < players; ++i)
        nodes.setNodeVolume(int(i), pattern.tracks[i].muted ? 0.0f : pattern.tracks[i].volume);
    for (auto& [id, source] : toPrepare)
        // oneTBB's queue is not instrumented: the hand-off is marked for ThreadSanitizer.
        decoding_->group.run([this, id = id, source = std::move(source)] { prepare(id, source); });
}

// Runs on a worker. The slow preparation happens before the lock is taken, so edits and ticks do
// not wait for it.
void DrumMachine::prepare(std::int64_t id, const SampleSource& source) {
    Buffer buffer = closing_.load() ? nullptr : prepare_(source);
    const std::lock_guard guard(lock_);
    // The entry goes even when no buffer came out, so a later update with the same source queues
    // it again. An entry that meanwhile names another source belongs to a newer task and stays.
    if (const auto going = preparing_.find(id); going != preparing_.end() && going->second == source)
        preparing_.erase(going);
    // Kept only while the sound is still the one it was made from.
    const auto current = sources_.find(id);
    if (!buffer || current == sources_.end() || current->second != source) return;
    // Copy, change, swap: a tick holding the old snapshot keeps reading an unchanged map, and the
    // next play() picks up the new one.
    auto ready = std::make_shared<ReadySounds>(*ready_);
    (*ready)[id] = ReadySound{source, std::move(buffer)};
    ready_ = std::move(ready);
}

DrumMachine::Buffer DrumMachine::standardPreparation(AudioBufferCache& cache, const SampleSource& source) {
    // Errors are caught here because prepare() has no handler and would let them escape into the
    // worker group's task.
    try {
        if (!source.trim) return cache.buffer(source.url);
        return TrimRender::readTrimmed(source.url, *source.trim, cache.format(), preparationCap);
    } catch (const std::exception& error) {
        // The reader's, the noise reduction's and the conversion's errors
        // alike: the track stays silent until a different sound comes.
        Log::goingPast(Log::playback(), "A drum sound could not be prepared", error);
        return nullptr;
    }
}

void DrumMachine::update(const MelodyPattern& melody, const Sources& sources) {
    auto shared = std::make_shared<const MelodyPattern>(melody);
    {
        const std::lock_guard guard(lock_);
        melody_ = std::move(shared);
    }
    // Called after lock_ is released. A tick may run between the swap and this call; play() skips
    // a note whose buffer is not there.
    melodySounds_->update(melody, sources);
    // Only node volumes, which any thread may set.
    melodyVoices_->setMix(melody);
}

// Works in two halves: a worker obtains and shapes the sound, then the machine's queue starts the
// output and plays it. It does not need a running sequencer. An unknown track, or one without a
// sample, does nothing.
void DrumMachine::audition(const std::string& track, std::int64_t pitch, double seconds) {
    std::shared_ptr<const MelodyPattern> melody;
    {
        const std::lock_guard guard(lock_);
        melody = melody_;
    }
    const auto found = std::find_if(melody->tracks.begin(), melody->tracks.end(),
                                    [&](const MelodyTrack& t) { return t.id == track; });
    if (found == melody->tracks.end() || !found->sampleID) return;
    const std::int64_t sampleID = *found->sampleID;
    const std::int64_t semitones = MelodyVoice::semitones(pitch, found->rootNote);
    // The track's position in the pattern, the same index play() passes to the melody voices.
    const int index = int(found - melody->tracks.begin());
    decoding_->group.run([this, sampleID, semitones, seconds, index] {
        if (closing_.load()) return;
        const auto sound = melodySounds_->sound(sampleID, semitones, seconds);
        if (!sound) return;
        auto shaped = MelodyVoice::shaped(*sound, seconds, auditionVelocity);
        if (!shaped) return;
        // Handed to the queue because the voices are scheduled there by play() as well. No frame
        // is passed, unlike for a sequenced note.
        queue_->async([this, shaped = std::move(shaped), index]() mutable {
            if (closing_.load() || !output_.start()) return;
            melodyVoices_->schedule(std::move(shaped), index);
        });
    });
}

void DrumMachine::start() {
    queue_->async([this] {
        // Running is tested on the queue, not by the caller, so of two quick starts the second
        // finds the first one's run and does nothing.
        if (closing_.load() || isRunning() || !output_.start()) return;
        // At 10.00 s the run's clock begins at 10.06 s, inside the 0.12 s look-ahead of a tick
        // made right away.
        sequencer_.emplace(output_.hostSeconds() + firstStepDelay);
        {
            const std::lock_guard guard(lock_);
            running_ = true;
            // Raised under the same lock as running_, so a tick reads both as one consistent pair.
            ++generation_;
        }
        timer_->start(timerPeriod, [this] { queueTick(); });
        report([](const Callbacks& c) {
            if (c.onRunningChange) c.onRunningChange(true);
        }, {}, std::nullopt);
    });
}

void DrumMachine::stop() {
    queue_->async([this] {
        if (!isRunning()) return;
        // A tick already queued behind this work still runs, but tick() finds running_ false and
        // schedules nothing, so stopAll() is not undone.
        timer_->cancel();
        // Drops what was scheduled ahead as well as what sounds.
        output_.nodes().stopAll();
        {
            const std::lock_guard guard(lock_);
            running_ = false;
        }
        report([](const Callbacks& c) {
            if (c.onRunningChange) c.onRunningChange(false);
        }, {}, std::nullopt);
    });
}

void DrumMachine::queueTick() {
    // A late timer finds its tick still waiting and adds none.
    if (closing_.load() || tickWaiting_.exchange(true)) return;
    queue_->async([this] {
        // Cleared before the work, so a timer firing during a long tick can queue one more. At
        // most one tick waits at a time.
        tickWaiting_.store(false);
        if (closing_.load()) return;
        // Counts ticks that find the machine stopped as well.
        ticks_.fetch_add(1);
        tick();
    });
}

const std::vector<DrumEvent>& DrumMachine::advance(double now) {
    // Holding the snapshots keeps them alive when an edit replaces them during the advance.
    std::shared_ptr<const DrumPattern> pattern;
    std::shared_ptr<const MelodyPattern> melody;
    double bpm = 0;
    {
        const std::lock_guard guard(lock_);
        pattern = pattern_;
        melody = melody_;
        bpm = bpm_;
    }
    // Only this queue touches the run's clock, so it advances in place.
    if (!sequencer_) sequencer_.emplace(now);
    // The list comes from the sequencer by reference; tick() is finished with it before the next
    // advance.
    return sequencer_->advance(now, lookahead, bpm, *pattern, *melody);
}

void DrumMachine::tick() {
    std::uint64_t generation = 0;
    {
        const std::lock_guard guard(lock_);
        if (!running_) return;
        // Taken together with running_, so the step reports carry the number of the run that
        // issued them.
        generation = generation_;
    }
    // One reading of the clock serves both the look-ahead and the report delays.
    const double now = output_.hostSeconds();
    const std::vector<DrumEvent>& events = advance(now);
    play(events, now, generation);
    drainCapture();
}

void DrumMachine::play(const std::vector<DrumEvent>& events, double now, std::uint64_t generation) {
    std::shared_ptr<const DrumPattern> pattern;
    std::shared_ptr<const MelodyPattern> melody;
    std::shared_ptr<const ReadySounds> ready;
    {
        const std::lock_guard guard(lock_);
        // These snapshots may be newer than the ones advance() used, since an edit can come in
        // between. A track index in an event may therefore no longer exist, which is why the loops
        // below check the range again.
        pattern = pattern_;
        melody = melody_;
        ready = ready_;
    }
    NodeGroup& nodes = output_.nodes();
    for (const DrumEvent& event : events) {
        const std::int64_t at = output_.frame(event.time);
        for (const std::int64_t track : event.tracks) {
            if (track < 0 || track >= drumPlayers || track >= std::int64_t(pattern->tracks.size())) continue;
            // A sound not prepared yet is skipped; the clock never waits.
            const auto sound = ready->find(pattern->tracks[std::size_t(track)].sampleID);
            if (sound == ready->end()) continue;
            // The seam hears only of hits the node group accepted.
            if (nodes.schedule(int(track), sound->second.buffer, at) && scheduled_) scheduled_(at, track);
        }
        for (const NoteHit& note : event.notes) {
            if (note.track < 0 || note.track >= std::int64_t(melody->tracks.size())) continue;
            const MelodyTrack& track = melody->tracks[std::size_t(note.track)];
            if (!track.sampleID) continue;
            const auto pitched =
                melodySounds_->buffer(*track.sampleID, MelodyVoice::semitones(note.pitch, track.rootNote));
            if (!pitched) continue;
            // At its step's frame, as long as its own swung length.
            if (auto shaped = MelodyVoice::shaped(*pitched, note.duration, note.velocity))
                melodyVoices_->schedule(std::move(shaped), int(note.track), at);
        }
        // The step numbers are copied into the report, which runs later, when the event itself may
        // be gone.
        const std::int64_t step = event.step;
        const std::int64_t melodyStep = event.melodyStep;
        // Events are issued early, so their report waits: an event at 10.10 s handled at 10.00 s
        // is posted with a 100 ms delay. One already past is reported at once.
        const auto delay = std::chrono::duration_cast<MainQueue::Duration>(
            std::chrono::duration<double>(std::max(event.time - now, 0.0)));
        report([step, melodyStep](const Callbacks& c) {
            if (c.onStep) c.onStep(step);
            if (c.onMelodyStep) c.onMelodyStep(melodyStep);
        }, delay, generation);
    }
}

// Without a generation the report is delivered whatever the running state, as a stop needs. With
// one, it is dropped once its run is over: after a stop and a quick start running_ is true again,
// but run 3's report no longer matches generation 4.
void DrumMachine::report(std::function<void(const Callbacks&)> call, MainQueue::Duration delay,
                         std::optional<std::uint64_t> generation) {
    std::weak_ptr<DrumMachine*> alive = alive_;
    auto work = [alive = std::move(alive), call = std::move(call), generation] {
        const auto self = alive.lock();
        if (!self) return;
        DrumMachine& machine = **self;
        if (generation) {
            const std::lock_guard guard(machine.lock_);
            if (!machine.running_ || machine.generation_ != *generation) return;
        }
        // lock_ is released by now, so a callback may call bpm() or setTempo(), which take this
        // non-recursive mutex.
        call(machine.callbacks_);
    };
    if (delay > MainQueue::Duration::zero()) {
        mainQueue_.postAfter(delay, std::move(work));
    } else {
        mainQueue_.post(std::move(work));
    }
}

void DrumMachine::startRecording() {
    onQueue([this] {
        // Blocks from before the start are not part of the take.
        output_.nodes().drainTap([](const NodeGroup::TapBlock&) {});
        const std::lock_guard guard(lock_);
        // Replaces a take still in progress. The channel count matches captureBlock_.
        recording_.emplace(output_.sampleRate(), 2);
    });
}

std::optional<PlaybackRecording> DrumMachine::stopRecording() {
    std::optional<PlaybackRecording> taken;
    onQueue([&] {
        // Fetches the blocks captured since the last tick. It takes lock_ itself, so it must come
        // before the guard below.
        drainCapture();
        const std::lock_guard guard(lock_);
        taken = std::move(recording_);
        // Moving from an optional leaves it engaged; without the reset, drainCapture() would go on
        // appending to an emptied take.
        recording_.reset();
    });
    return taken;
}

// Called on the machine's queue, by ticks and by stopRecording(), which is what keeps the shared
// scratch lists free of races.
void DrumMachine::drainCapture() {
    bool recording = false;
    {
        const std::lock_guard guard(lock_);
        recording = recording_.has_value();
    }
    const double rate = output_.sampleRate();
    // The tap is drained even when nothing is being recorded, and its blocks are then discarded.
    output_.nodes().drainTap([&](const NodeGroup::TapBlock& block) {
        if (!recording) return;
        captureBlock_[0].assign(block.left.begin(), block.left.begin() + block.frames);
        captureBlock_[1].assign(block.right.begin(), block.right.begin() + block.frames);
        const std::lock_guard guard(lock_);
        // The block's place in seconds: first frame 24000 at a rate of 48000 gives 0.5. The lock
        // is taken per block, not across the whole drain.
        if (recording_) recording_->append(captureBlock_, double(block.firstFrame) / rate);
    });
}

void DrumMachine::onQueue(const std::function<void()>& work) { queue_->sync(work); }

void DrumMachine::waitForSounds() {
    decoding_->group.wait();
    melodySounds_->barrier();
    // What the preparations handed on (an audition's playing half).
    decoding_->group.wait();
    // Comes last because finished audition tasks post their playing half to this queue.
    queue_->barrier();
}

}  // namespace velk
