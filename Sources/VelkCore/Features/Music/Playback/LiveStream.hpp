#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <vector>

namespace velk {

class AudioEngine;
class NodeGroup;

// One streaming player on an engine: short stereo blocks appended in order
// from the main thread, played back to back at a gain and the stream's own
// volume, each reported once the output has played it (after its latency).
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
    void setGain(float gain);
    void setVolume(float volume);
    float volume() const;
    float gain() const { return gain_; }

    // Frames of the appended blocks the output has rendered since the last
    // stop: 0 before the first render.
    std::int64_t consumedFrames() const;
    // The tags of the blocks heard since the last call, in order.
    std::vector<Tag> takePlayed();
    std::size_t pendingBlocks() const { return pending_.size(); }

private:
    struct Pending {
        std::int64_t start = 0;
        std::int64_t frames = 0;
        Tag tag;
    };
    std::int64_t latencyFrames() const;

    AudioEngine& engine_;
    std::unique_ptr<NodeGroup> group_;
    std::deque<Pending> pending_;
    std::int64_t nextFrame_ = 0;
    std::int64_t heardFrames_ = 0;
    float gain_ = 1;
};

}  // namespace velk
