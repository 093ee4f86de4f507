#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Playback/AudioOutput.hpp"
#include "VelkCore/Features/Music/Playback/FrameClock.hpp"
#include "VelkCore/Support/Concurrency/SpscRing.hpp"

namespace velk {

class TimeStretcher;

class MainQueue;
class NodeGroup;

// What one player node plays: the material once, then the loop buffer
// repeated (or nothing), through time-pitch and gain. Buffers are planar
// stereo float at the engine's rate.
// The material is the buffer from `materialStart` on, no copy made, and a
// tail of silence after either part is played without storing it.
struct NodeSound {
    std::shared_ptr<const AudioPCMBuffer> material;
    std::int64_t materialStart = 0;
    std::int64_t materialTail = 0;
    std::shared_ptr<const AudioPCMBuffer> loop;
    std::int64_t loopTail = 0;
    double rate = 1;
    double cents = 0;
    double gainDB = 0;
    std::uint64_t token = 0;
};

// A small mixing graph of player nodes on one output. The main thread sends
// commands through a lock-free ring; the render thread never allocates,
// frees, locks or logs, and reports what happened (a sound ended, a fade or
// ramp finished, the output failed) through another ring, handed to the
// main queue. Volume steps fall on exact frames.
class AudioEngine {
public:
    struct Events {
        // The node's material has been played back (after the output's latency).
        std::function<void(int node, std::uint64_t token)> ended;
        std::function<void(int node, std::uint64_t token)> faded;
        std::function<void(int node, std::uint64_t token)> ramped;
        // The output failed or stopped unasked.
        std::function<void()> outputFailed;
    };

    AudioEngine(std::unique_ptr<AudioOutput> output, MainQueue& queue, int nodes);
    ~AudioEngine();
    AudioEngine(const AudioEngine&) = delete;
    AudioEngine& operator=(const AudioEngine&) = delete;

    void setEvents(Events events) { events_ = std::move(events); }
    double sampleRate() const { return output_->sampleRate(); }
    AudioOutput& output() { return *output_; }
    int nodeCount() const;

    // Throws when the output cannot start.
    void start();
    void stop();
    // The owner's thread: asks the output itself.
    bool isRunning() const { return output_->isRunning(); }
    // Any thread (the drum machine's queue asks): whether the owner started
    // the output and it has neither been stopped nor failed since. The
    // output's own state is the owner's to read.
    bool isStarted() const {
        return started_.load(std::memory_order_acquire) && !outputFailed_.load(std::memory_order_acquire);
    }

    // Replaces what the node plays, at volume 1 (main thread).
    void play(int node, NodeSound sound);
    // Silences the node at once and sets its volume back to 1.
    void stopNode(int node);
    // From the node's current volume v: v × 0.75, 0.5, 0.25 at 3, 6 and 9 ms,
    // stopped at 12 ms (volume back to 1), then `faded`.
    void fadeOut(int node, std::uint64_t token);
    // From v: v × 0.8, 0.6, 0.4, 0.2, 0 at 0 … 4 ms, then `ramped` at 5 ms.
    void ramp(int node, std::uint64_t token);
    // Whether the main thread last left the node sounding.
    bool nodeActive(int node) const;
    void setMainVolume(float volume) { mainVolume_.store(volume, std::memory_order_relaxed); }

    // Mixes a group of frame-scheduled nodes, fed by its own producing
    // thread, beside this engine's nodes at the group's own volume (the main
    // volume is the engine's nodes' alone). Added
    // before starting; the group outlives the engine's running.
    void addGroup(NodeGroup& group);
    // The output's clock: frames rendered ÷ rate, from any thread.
    double hostSeconds() const { return clock_.hostSeconds(); }
    std::int64_t frame(double atHostSeconds) const { return clock_.frame(atHostSeconds); }
    std::int64_t renderedFrames() const { return clock_.renderedFrames(); }

    // Largest block a render call may ask for.
    static constexpr int maxBlock = 4096;

private:
    class Renderer;
    struct Command;
    struct Event;
    struct NodeRender;
    struct Node;

    void send(const Command& command);
    void requestDrain();
    void drainEvents();
    void collect();
    TimeStretcher* takeStretcher(double rate, double cents);
    void resetNodes();

    std::unique_ptr<AudioOutput> output_;
    MainQueue& queue_;
    Events events_;
    std::vector<Node> nodes_;
    std::unique_ptr<Renderer> renderer_;
    std::atomic<float> mainVolume_{1.0f};
    FrameClock clock_;
    std::vector<NodeGroup*> groups_;
    std::uint64_t sequence_ = 0;
    struct Retired;
    std::deque<Retired> retired_;
    std::vector<std::unique_ptr<TimeStretcher>> stretchers_;
    std::vector<TimeStretcher*> idleStretchers_;
    std::atomic<bool> drainPosted_{false};
    std::atomic<bool> outputFailed_{false};
    std::atomic<bool> started_{false};
    std::atomic<bool> pumping_{false};
    std::thread pump_;
    std::shared_ptr<AudioEngine*> alive_;
};

}  // namespace velk
