#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "VelkCore/Support/Concurrency/SpscRing.hpp"

namespace velk {

struct AudioPCMBuffer;

// A group of player nodes whose buffers start at exact output frames, mixed
// on the engine's render thread beside its other nodes. One producing thread
// (the group's owner) schedules, stops and sets volumes; the render thread
// never allocates, frees, locks or logs: buffers it has finished with go
// back through a ring and are released by the producer.
class NodeGroup {
public:
    // Buffers waiting on one node at most; more are dropped.
    static constexpr int queueCapacity = 8;
    static constexpr int maxNodes = 64;
    // Largest block a render call may ask for.
    static constexpr int maxBlock = 4096;
    // Frames one tap block holds at most; a longer render block is split.
    static constexpr int tapBlockFrames = 1024;

    explicit NodeGroup(int nodes);
    ~NodeGroup();
    NodeGroup(const NodeGroup&) = delete;
    NodeGroup& operator=(const NodeGroup&) = delete;

    int nodeCount() const { return int(nodes_.size()); }

    // Producer thread. Queues a planar float buffer (one or two channels) to
    // start at output frame `startFrame`, or at the next rendered frame when
    // that one has passed. It cuts whatever the node plays at its own start;
    // buffers queued for earlier frames play up to it. False when the node
    // does not exist, the buffer is empty or the group's queues are full.
    bool schedule(int node, std::shared_ptr<const AudioPCMBuffer> buffer, std::int64_t startFrame);
    // Silences every node at the next block and drops what is queued.
    void stopAll();
    void setNodeVolume(int node, float volume);
    float nodeVolume(int node) const;
    void setVolume(float volume) { volume_.store(volume, std::memory_order_relaxed); }
    float volume() const { return volume_.load(std::memory_order_relaxed); }
    // Releases the buffers the render thread has finished with.
    void collect();
    // Buffers the producer still holds for the render thread.
    int heldBuffers() const;

    // The tap: when opened (before rendering starts), each rendered block of
    // the group's mix is kept with its first output frame in a fixed ring,
    // for one ordinary thread to drain. A full ring drops blocks and counts
    // them.
    void openTap();
    struct TapBlock {
        std::int64_t firstFrame = 0;
        int frames = 0;
        std::array<float, tapBlockFrames> left{};
        std::array<float, tapBlockFrames> right{};
    };
    // Hands each kept block to `take`, oldest first; the number handed.
    int drainTap(const std::function<void(const TapBlock&)>& take);
    std::int64_t tapDropped() const { return tapDropped_.load(std::memory_order_relaxed); }

    // Render thread: adds the group's mix of `frames` (at most maxBlock)
    // frames starting at output frame `firstFrame` into left and right.
    void render(float* left, float* right, int frames, std::int64_t firstFrame) noexcept;

private:
    struct Play {
        const float* left = nullptr;
        const float* right = nullptr;
        std::int64_t frames = 0;
        std::int64_t start = 0;
        std::uint32_t slot = 0;
    };
    struct Command {
        enum class Kind { schedule, stop } kind = Kind::schedule;
        int node = 0;
        Play play;
    };
    struct Node {
        std::array<Play, queueCapacity> queued{};
        int count = 0;
        Play current;
        bool playing = false;
        std::atomic<float> volume{1.0f};
    };
    class Tap;

    void apply(const Command& command, std::int64_t firstFrame) noexcept;
    void retire(std::uint32_t slot) noexcept;
    void renderNode(Node& node, float gain, int frames, std::int64_t firstFrame) noexcept;

    std::vector<Node> nodes_;
    std::atomic<float> volume_{1.0f};
    SpscRing<Command, 512> commands_;
    SpscRing<std::uint32_t, 1024> finished_;
    // Producer side: the buffers behind each slot, and the free slots.
    std::vector<std::shared_ptr<const AudioPCMBuffer>> held_;
    std::vector<std::uint32_t> free_;
    std::array<std::array<float, maxBlock>, 2> mix_{};
    std::unique_ptr<Tap> tap_;
    std::atomic<std::int64_t> tapDropped_{0};
};

}  // namespace velk
