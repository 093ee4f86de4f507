#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace velk {

class TimeStretcher;

class AudioEngine;
class NodeGroup;

// One streaming player on an engine: short stereo blocks appended in order
// from the main thread, played back to back through a time-pitch stage
// (bypassed at rate 1 and 0 cents) at a gain and the stream's own volume,
// each reported once the output has played it (after its latency).
// The blocks are mixed through a frame-scheduled group of the engine, so it
// is made before the engine starts.
class LiveStream {
public:
    // What the owner tags a block with, handed back once it has been heard.
    struct Tag {
        std::uint64_t generation = 0;
        bool last = false;
        bool inputDone = false;
        std::int64_t total = 0;
        bool operator==(const Tag&) const = default;
    };

    explicit LiveStream(AudioEngine& engine);
    ~LiveStream();
    LiveStream(const LiveStream&) = delete;
    LiveStream& operator=(const LiveStream&) = delete;

    // Whether another block can be queued now: an output that renders
    // nothing (stopped, or stalled) lets only a few wait.
    bool hasRoom();
    // Copies the block and queues it right after the one before (or at the
    // next rendered frame when the stream ran dry); false when there is no
    // room. Throws AudioDecodeError::empty when no buffer can be made.
    bool append(std::span<const float> left, std::span<const float> right, Tag tag);
    // Silences the stream at the next block and forgets what is queued; the
    // count of consumed frames starts again at 0.
    void stop();
    // Applies from the next appended block on; the stage restarts.
    void setTimePitch(double rate, double cents);
    bool timePitchBypassed() const { return !stretcher_; }
    void setGain(float gain);
    void setVolume(float volume);
    float volume() const;
    float gain() const { return gain_; }

    // Frames of the appended blocks the output has rendered since the last
    // stop, counted in appended (source) frames, with those the time-pitch
    // stage holds: 0 before the first render when bypassed.
    std::int64_t consumedFrames() const;
    // The tags of the blocks heard since the last call, in order.
    std::vector<Tag> takePlayed();
    std::size_t pendingBlocks() const { return pending_.size(); }

private:
    struct Pending {
        std::int64_t start = 0;
        std::int64_t frames = 0;
        std::int64_t sourceFrames = 0;
        std::vector<Tag> tags;
    };
    std::int64_t latencyFrames() const;
    bool schedule(const float* left, const float* right, std::int64_t frames);
    void stretch(std::span<const float> left, std::span<const float> right, bool last);
    void resetStretcher();

    AudioEngine& engine_;
    std::unique_ptr<NodeGroup> group_;
    std::deque<Pending> pending_;
    std::int64_t nextFrame_ = 0;
    std::int64_t heardFrames_ = 0;
    float gain_ = 1;
    double rate_ = 1;
    double cents_ = 0;
    std::unique_ptr<TimeStretcher> stretcher_;
    std::int64_t discard_ = 0;
    // What waits for the stage's next output: source frames and tags.
    std::int64_t carriedSource_ = 0;
    std::vector<Tag> carriedTags_;
    std::vector<float> stretched_;
};

}  // namespace velk
