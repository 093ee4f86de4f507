#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

struct AudioPCMBuffer;
struct MelodyPattern;
class AudioBufferCache;
class SerialQueue;

// Every (sample, transposition) the current melody uses, pitched ahead on
// one background queue, nearest transpositions first, so the step clock
// only looks buffers up. Work for sounds no longer wanted, or whose source
// changed while it waited, is dropped. Any thread may call in; one lock
// guards the collections and is never held while reading or rendering.
class MelodySounds : public std::enable_shared_from_this<MelodySounds> {
public:
    // Longest base sound and longest pitched result, in seconds.
    static constexpr double longestSound = 20;

    // How sounds are read and pitched; tests count the calls.
    class Renderer {
    public:
        virtual ~Renderer() = default;
        // The sound's unpitched base, at most 20 s; nothing when it cannot
        // be read.
        virtual std::shared_ptr<const AudioPCMBuffer> read(const SampleSource& source) = 0;
        virtual std::shared_ptr<const AudioPCMBuffer> pitched(const std::shared_ptr<const AudioPCMBuffer>& base,
                                                              std::int64_t semitones, std::optional<double> upTo) = 0;
    };
    // Untrimmed sounds through the cache, trimmed ones through the trim
    // render, both in the cache's format.
    static std::shared_ptr<Renderer> standardRenderer(std::shared_ptr<AudioBufferCache> cache);

    struct Key {
        std::int64_t sampleID = 0;
        std::int64_t semitones = 0;
        auto operator<=>(const Key&) const = default;
    };
    using Sources = std::map<std::int64_t, SampleSource>;

    static std::shared_ptr<MelodySounds> make(std::shared_ptr<Renderer> renderer);
    ~MelodySounds();
    MelodySounds(const MelodySounds&) = delete;
    MelodySounds& operator=(const MelodySounds&) = delete;

    // Called on the queue after each buffer is stored; set before updating.
    void setReadyObserver(std::function<void(Key)> observer) { readyObserver_ = std::move(observer); }

    // Records the melody's sounds and queues the renders it lacks; returns at once.
    void update(const MelodyPattern& melody, const Sources& sources);
    // The ready pitched buffer, or nothing.
    std::shared_ptr<const AudioPCMBuffer> buffer(std::int64_t sampleID, std::int64_t semitones) const;
    // A pitched buffer for one audition: the ready one whole, else rendered
    // now for `seconds` and not kept.
    std::shared_ptr<const AudioPCMBuffer> sound(std::int64_t sampleID, std::int64_t semitones, double seconds);

    // Render jobs queued since the start.
    std::int64_t jobsQueued() const;
    // Waits until every job queued so far has run.
    void barrier();

private:
    explicit MelodySounds(std::shared_ptr<Renderer> renderer);
    struct Entry {
        SampleSource source;
        std::shared_ptr<const AudioPCMBuffer> buffer;
    };

    void prepare(std::int64_t id, const SampleSource& source, const std::vector<std::int64_t>& tunings);
    std::shared_ptr<const AudioPCMBuffer> baseSound(std::int64_t id, const SampleSource& source);
    bool current(std::int64_t id, const SampleSource& source) const;

    std::shared_ptr<Renderer> renderer_;
    std::function<void(Key)> readyObserver_;
    mutable std::mutex mutex_;
    Sources sources_;
    std::map<Key, Entry> ready_;
    std::map<Key, SampleSource> inFlight_;
    std::map<std::int64_t, Entry> bases_;
    std::set<Key> wanted_;
    std::int64_t jobs_ = 0;
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace velk
