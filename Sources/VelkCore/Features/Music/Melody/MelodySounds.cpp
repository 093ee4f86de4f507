/*
 * Keeps a store of pitched buffers in step with the melody, so playback finds them by sample and
 * transposition. update() works out the needed keys, throws out stored buffers that no longer
 * match, marks the lacking ones in flight and queues one job per sample. On the queue, prepare()
 * gets the base from baseSound(), pitches it for each tuning and stores the results for buffer()
 * to find. sound() takes the same base but pitches it on the calling thread. As mutex_ is released
 * during reading and pitching, the wanted keys and the source are checked again before a result is
 * stored.
 */
#include "VelkCore/Features/Music/Melody/MelodySounds.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <thread>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Melody/MelodyPattern.hpp"
#include "VelkCore/Features/Music/Melody/MelodyVoice.hpp"
#include "VelkCore/Features/Music/Playback/AudioBufferCache.hpp"
#include "VelkCore/Features/Music/Trim/TrimRender.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Concurrency/SerialQueue.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace {

class StandardMelodyRenderer final : public MelodySounds::Renderer {
public:
    explicit StandardMelodyRenderer(std::shared_ptr<AudioBufferCache> cache) : cache_(std::move(cache)) {}

    std::shared_ptr<const AudioPCMBuffer> read(const SampleSource& source) override {
        try {
            if (!source.trim) {
                const auto whole = cache_->buffer(source.url);
                if (!whole) return nullptr;
                // At 44100 Hz the limit of 20 s comes to 882000 frames; a shorter sound comes back
                // as the cached buffer itself, not a copy.
                return MelodyVoice::head(whole, std::int64_t(std::floor(whole->sampleRate * MelodySounds::longestSound)));
            }
            return TrimRender::readTrimmed(source.url, *source.trim, cache_->format(), MelodySounds::longestSound);
        } catch (const std::exception& error) {
            // Its notes stay silent; the next update tries again.
            Log::goingPast(Log::playback(), "A melody sound could not be read", error);
            return nullptr;
        }
    }

    std::shared_ptr<const AudioPCMBuffer> pitched(const std::shared_ptr<const AudioPCMBuffer>& base,
                                                  std::int64_t semitones, std::optional<double> upTo) override {
        return MelodyVoice::pitched(base, semitones, upTo);
    }

private:
    std::shared_ptr<AudioBufferCache> cache_;
};

// Nearest the untransposed sound first; of two as near, the lower one.
bool nearerFirst(std::int64_t a, std::int64_t b) {
    // Tunings 5, 2, 0 and -2 are thus rendered in the order 0, -2, 2, 5.
    const auto da = std::llabs(a);
    const auto db = std::llabs(b);
    return da != db ? da < db : a < b;
}

}  // namespace

std::shared_ptr<MelodySounds::Renderer> MelodySounds::standardRenderer(std::shared_ptr<AudioBufferCache> cache) {
    return std::make_shared<StandardMelodyRenderer>(std::move(cache));
}

std::shared_ptr<MelodySounds> MelodySounds::make(std::shared_ptr<Renderer> renderer) {
    // The constructor is private, so std::make_shared cannot reach it. The object must be owned by
    // a shared_ptr, because update() relies on weak_from_this().
    return std::shared_ptr<MelodySounds>(new MelodySounds(std::move(renderer)));
}

MelodySounds::MelodySounds(std::shared_ptr<Renderer> renderer)
    : renderer_(std::move(renderer)), queue_(std::make_unique<SerialQueue>("velk.melody.decode")) {}

// The queue runs what is left first; those jobs hold this object only weakly.
// Released from one of its own jobs, the queue is stopped from a thread of
// its own, which cannot wait for itself.
MelodySounds::~MelodySounds() {
    // On any other thread the body does nothing and queue_, declared last, is destroyed first,
    // while the members its jobs use still exist.
    if (queue_->isCurrent()) std::thread([queue = std::move(queue_)]() mutable { queue.reset(); }).detach();
}

void MelodySounds::update(const MelodyPattern& melody, const Sources& sources) {
    std::map<std::int64_t, std::set<std::int64_t>> needed;
    for (const MelodyTrack& track : melody.tracks) {
        // Skipping samples without a source here also keeps sources_.at(id) below from throwing.
        if (!track.sampleID || !sources.contains(*track.sampleID)) continue;
        auto& tunings = needed[*track.sampleID];
        // The set merges equal tunings, also across tracks that share a sample. Over root 60,
        // pitches 90 and 95 are both limited to 24 and need one render, so lookups must use the
        // limited value too.
        for (const MelodyNote& note : track.notes) tunings.insert(MelodyVoice::semitones(note.pitch, track.rootNote));
    }
    struct Job {
        std::int64_t id;
        SampleSource source;
        std::vector<std::int64_t> tunings;
    };
    std::vector<Job> jobs;
    {
        const std::lock_guard lock(mutex_);
        sources_ = sources;
        // A base stays while its source is unchanged, even when no note uses the sample at the
        // moment.
        std::erase_if(bases_, [&](const auto& base) {
            const auto now = sources_.find(base.first);
            return now == sources_.end() || now->second != base.second.source;
        });
        // Rebuilt from nothing on each update; jobs already queued consult it, so tunings dropped
        // from the melody are not rendered.
        wanted_.clear();
        for (const auto& [id, tunings] : needed)
            for (const std::int64_t st : tunings) wanted_.insert({id, st});
        std::erase_if(ready_, [&](const auto& entry) {
            const auto now = sources_.find(entry.first.sampleID);
            return !wanted_.contains(entry.first) || now == sources_.end() || now->second != entry.second.source;
        });
        for (const auto& [id, tunings] : needed) {
            const SampleSource& source = sources_.at(id);
            std::vector<std::int64_t> missing;
            for (const std::int64_t st : tunings) {
                const Key key{id, st};
                if (ready_.contains(key)) continue;
                const auto flying = inFlight_.find(key);
                // A mark with the same source means a job already has this key. A mark with
                // another source is outdated, so the key is queued again.
                if (flying != inFlight_.end() && flying->second == source) continue;
                missing.push_back(st);
            }
            if (missing.empty()) continue;
            std::sort(missing.begin(), missing.end(), nearerFirst);
            // Marked under the same lock as the check above, so another update before the job runs
            // does not queue these renders twice. This has to come before missing is moved into
            // the job.
            for (const std::int64_t st : missing) inFlight_.insert_or_assign(Key{id, st}, source);
            jobs.push_back({id, source, std::move(missing)});
            ++jobs_;
        }
    }
    // Queued only after the lock is released, as the jobs take it themselves. While a job runs,
    // self may be the last owner, which is how the destructor can come to run on the queue.
    for (Job& job : jobs)
        queue_->async([weak = weak_from_this(), job = std::move(job)] {
            if (const auto self = weak.lock()) self->prepare(job.id, job.source, job.tunings);
        });
}

// Call with mutex_ held; it does not lock, and the mutex is not recursive.
bool MelodySounds::current(std::int64_t id, const SampleSource& source) const {
    const auto now = sources_.find(id);
    return now != sources_.end() && now->second == source;
}

void MelodySounds::prepare(std::int64_t id, const SampleSource& source, const std::vector<std::int64_t>& tunings) {
    bool stale = false;
    {
        const std::lock_guard lock(mutex_);
        stale = !current(id, source);
    }
    // A source that changed while the job waited is not even read.
    const auto base = stale ? nullptr : baseSound(id, source);
    // Runs through every tuning even without a base, because each in-flight mark must be cleared
    // before a later update can queue that key again.
    for (const std::int64_t st : tunings) {
        const Key key{id, st};
        bool render = false;
        {
            const std::lock_guard lock(mutex_);
            render = base && wanted_.contains(key) && current(id, source);
        }
        std::shared_ptr<const AudioPCMBuffer> made;
        // The untransposed sound shares the base buffer, with no render.
        if (render) made = st == 0 ? base : renderer_->pitched(base, st, longestSound);
        bool stored = false;
        {
            const std::lock_guard lock(mutex_);
            // An update may have run during the render; without this second check, a buffer for a
            // dropped note or an old source would be put back.
            if (made && wanted_.contains(key) && current(id, source)) {
                ready_.insert_or_assign(key, Entry{source, made});
                stored = true;
            }
            // A newer job for a changed source keeps its own mark.
            if (const auto flying = inFlight_.find(key); flying != inFlight_.end() && flying->second == source)
                inFlight_.erase(flying);
        }
        // Called with the lock released, so the observer may call buffer() without a deadlock.
        if (stored && readyObserver_) readyObserver_(key);
    }
}

// Reached from the queue through prepare() and from callers of sound(). Two threads may both miss
// and read the same sound; the later store then replaces the earlier.
std::shared_ptr<const AudioPCMBuffer> MelodySounds::baseSound(std::int64_t id, const SampleSource& source) {
    {
        const std::lock_guard lock(mutex_);
        if (const auto base = bases_.find(id); base != bases_.end() && base->second.source == source)
            return base->second.buffer;
    }
    auto read = renderer_->read(source);
    // A failure is not remembered, so the next call reads again.
    if (!read) return nullptr;
    const std::lock_guard lock(mutex_);
    // If the source changed during the read, the caller still gets the sound it asked for, but it
    // is not kept for others.
    if (current(id, source)) bases_.insert_or_assign(id, Entry{source, read});
    return read;
}

std::shared_ptr<const AudioPCMBuffer> MelodySounds::buffer(std::int64_t sampleID, std::int64_t semitones) const {
    const std::lock_guard lock(mutex_);
    const auto entry = ready_.find({sampleID, semitones});
    return entry == ready_.end() ? nullptr : entry->second.buffer;
}

std::shared_ptr<const AudioPCMBuffer> MelodySounds::sound(std::int64_t sampleID, std::int64_t semitones,
                                                          double seconds) {
    SampleSource source;
    {
        const std::lock_guard lock(mutex_);
        if (const auto entry = ready_.find({sampleID, semitones}); entry != ready_.end()) return entry->second.buffer;
        const auto found = sources_.find(sampleID);
        if (found == sources_.end()) return nullptr;
        // Copied, since a reference into sources_ could dangle once the lock is released and an
        // update replaces the map.
        source = found->second;
    }
    const auto base = baseSound(sampleID, source);
    if (!base) return nullptr;
    // At 0 semitones the whole base is returned, whatever seconds says.
    return semitones == 0 ? base : renderer_->pitched(base, semitones, seconds);
}

std::int64_t MelodySounds::jobsQueued() const {
    const std::lock_guard lock(mutex_);
    return jobs_;
}

void MelodySounds::barrier() { queue_->barrier(); }

}  // namespace velk
