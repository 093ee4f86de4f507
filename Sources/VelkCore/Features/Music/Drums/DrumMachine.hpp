#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Music/Drums/DrumMachineCallbacks.hpp"
#include "VelkCore/Features/Music/Drums/StepTimer.hpp"
#include "VelkCore/Features/Music/Playback/PlaybackRules.hpp"
#include "VelkCore/Features/Music/Sequencing/DrumSequencer.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

struct AudioPCMBuffer;
struct DrumPattern;
struct MelodyPattern;
class AudioBufferCache;
class AudioEngine;
class MainQueue;
class MelodySounds;
class MelodyVoices;
class NodeGroup;
class SerialQueue;

// The graph the drum machine plays on: the sequencer's node group (8 drum
// players, then 16 melody voices) and the output's clock.
class DrumMachineOutput {
public:
    virtual ~DrumMachineOutput() = default;
    virtual NodeGroup& nodes() = 0;
    virtual double sampleRate() const = 0;
    virtual double hostSeconds() const = 0;
    // The output frame heard at `seconds` of the clock.
    virtual std::int64_t frame(double seconds) const = 0;
    // Makes sure the output runs; false when it cannot. On the machine's queue.
    virtual bool start() = 0;
};

// An engine's group as the machine's output. With `starts` the machine starts
// the engine itself; without, the engine's owner does and the machine only
// looks whether it runs.
class EngineDrumOutput final : public DrumMachineOutput {
public:
    EngineDrumOutput(AudioEngine& engine, NodeGroup& nodes, bool starts) : engine_(engine), nodes_(nodes), starts_(starts) {}
    NodeGroup& nodes() override { return nodes_; }
    double sampleRate() const override;
    double hostSeconds() const override;
    std::int64_t frame(double seconds) const override;
    bool start() override;

private:
    AudioEngine& engine_;
    NodeGroup& nodes_;
    bool starts_;
};

// The long-lived engine of the drums and the melody. Drum sounds are prepared
// in the background; a 25 ms timer runs the step clock with 0.12 s of
// look-ahead on the serial queue "velk.drums", which schedules every hit and
// note at its exact output frame; the steps that sound and the running state
// are reported on the main queue when they sound. Every operation returns at
// once; the callbacks run on the main queue.
class DrumMachine {
public:
    using Sources = std::map<std::int64_t, SampleSource>;
    using Buffer = std::shared_ptr<const AudioPCMBuffer>;

    static constexpr double lookahead = 0.12;
    static constexpr double firstStepDelay = 0.06;
    static constexpr std::chrono::milliseconds timerPeriod{25};
    static constexpr double preparationCap = 60;
    static constexpr double minBPM = 30;
    static constexpr double maxBPM = 300;
    static constexpr float auditionVelocity = 0.8f;
    static constexpr int drumPlayers = 8;
    static constexpr int melodyFirstNode = drumPlayers;

    using Callbacks = DrumMachineCallbacks;

    // What tests and tools replace; every field may be left empty.
    struct Seams {
        // The step timer; none: a DeadlineStepTimer.
        std::unique_ptr<StepTimer> timer;
        // A drum sound made ready to play; none: standardPreparation.
        std::function<Buffer(const SampleSource&)> prepare;
        // Told, on the machine's queue, of every drum hit scheduled: its
        // output frame and its track.
        std::function<void(std::int64_t frame, std::int64_t track)> scheduled;
    };

    // `output` outlives the machine; its node group holds at least 24 nodes.
    DrumMachine(std::shared_ptr<AudioBufferCache> cache, DrumMachineOutput& output, MainQueue& mainQueue,
                Callbacks callbacks, Seams seams = {});
    ~DrumMachine();
    DrumMachine(const DrumMachine&) = delete;
    DrumMachine& operator=(const DrumMachine&) = delete;

    bool isRunning() const;
    double bpm() const;
    // Limited to 30 … 300; a value that is not a number is 30.
    void setTempo(double bpm);
    float volume() const;
    // The sequencer group's volume, within 0 … 1; 1 when not finite.
    void setVolume(float volume);

    // Replaces the pattern and the drum sounds; the sounds not ready yet are
    // prepared in the background and sound from the tick after.
    void update(const DrumPattern& pattern, const Sources& sources);
    void update(const MelodyPattern& melody, const Sources& sources);
    // One pitch of a melody track's sound for `seconds`, at velocity 0.8.
    void audition(const std::string& track, std::int64_t pitch, double seconds);

    void start();
    void stop();

    void startRecording();
    // What was captured since startRecording; none when nothing was started.
    std::optional<PlaybackRecording> stopRecording();

    // The untrimmed sound from the cache, a trimmed one through the trim
    // render (at most 60 s from its start, 3 ms in, at least 3 ms out, the
    // edit and the noise reduction) in the cache's format; none when it
    // cannot be read or is shorter than a frame.
    static Buffer standardPreparation(AudioBufferCache& cache, const SampleSource& source);

    // The step clock of one tick, and the events it issued (the queue's own
    // work; open for the allocation check and the benchmark).
    const std::vector<DrumEvent>& advance(double now);
    // Runs `work` on the machine's queue and waits for it.
    void onQueue(const std::function<void()>& work);
    // Ticks run since the machine was made.
    std::int64_t ticks() const { return ticks_.load(); }
    // Waits until every sound preparation and melody render queued so far has run.
    void waitForSounds();

private:
    struct ReadySound {
        SampleSource source;
        Buffer buffer;
    };
    using ReadySounds = std::map<std::int64_t, ReadySound>;
    struct Decoding;

    void prepare(std::int64_t id, const SampleSource& source);
    void queueTick();
    void tick();
    void play(const std::vector<DrumEvent>& events, double now, std::uint64_t generation);
    void drainCapture();
    void report(std::function<void(const Callbacks&)> call, std::chrono::steady_clock::duration delay,
                std::optional<std::uint64_t> generation);

    std::shared_ptr<AudioBufferCache> cache_;
    DrumMachineOutput& output_;
    MainQueue& mainQueue_;
    Callbacks callbacks_;
    std::unique_ptr<StepTimer> timer_;
    std::function<Buffer(const SampleSource&)> prepare_;
    std::function<void(std::int64_t, std::int64_t)> scheduled_;
    std::shared_ptr<MelodySounds> melodySounds_;
    std::unique_ptr<MelodyVoices> melodyVoices_;

    // Guards the fields below it; never held across preparing, scheduling or
    // a callback, and the melody sounds' lock is never taken under it.
    mutable std::mutex lock_;
    std::shared_ptr<const DrumPattern> pattern_;
    std::shared_ptr<const MelodyPattern> melody_;
    Sources sources_;
    std::shared_ptr<const ReadySounds> ready_;
    Sources preparing_;
    double bpm_ = 120;
    std::optional<PlaybackRecording> recording_;
    bool running_ = false;
    // Each start begins a run; step reports of an earlier run stay silent.
    std::uint64_t generation_ = 0;

    // The machine's queue only: the current run's clock and the capture's
    // scratch lists.
    std::optional<DrumSequencer> sequencer_;
    PlaybackRecording::Channels captureBlock_;

    std::atomic<bool> tickWaiting_{false};
    std::atomic<std::int64_t> ticks_{0};
    std::atomic<bool> closing_{false};
    // Step reports posted to the main queue look here before they call.
    std::shared_ptr<DrumMachine*> alive_;
    std::unique_ptr<Decoding> decoding_;
    std::unique_ptr<SerialQueue> queue_;
};

}  // namespace velk
