/*
 * Plays buffers at exact output frames by passing small commands from the producer thread to the
 * render thread and slot numbers back. schedule keeps the shared buffer in held_ and sends only
 * raw pointers; render applies the waiting commands, mixes every node and retires finished slots,
 * and collect then releases the buffers. Each slot is thus either free or in use, and must be
 * retired exactly once per accepted schedule. Volumes bypass the command ring as atomics, read
 * once per rendered block.
 */
#include "VelkCore/Features/Music/Playback/NodeGroup.hpp"

#include <algorithm>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "Audio/csimd_mix.h"

namespace velk {

namespace {

// Full blocks make this at most 262144 frames, about 5.5 s at 48000. Shorter render blocks use one
// entry each, so the ring then covers less time.
constexpr std::size_t tapCapacity = 256;

}  // namespace

class NodeGroup::Tap {
public:
    // The render thread pushes and the one draining thread pops.
    SpscRing<TapBlock, tapCapacity> ring;
};

// With 64 nodes this makes 640 slots against a finished ring of 1024. Slots are stacked in reverse
// so that 0 is handed out first.
NodeGroup::NodeGroup(int nodes) : nodes_(std::size_t(std::clamp(nodes, 1, maxNodes))) {
    // Every node's queue and the one it plays, with room for the commands on
    // their way: never more than the finished ring holds.
    const std::size_t slots = nodes_.size() * (queueCapacity + 2);
    held_.resize(slots);
    free_.reserve(slots);
    for (std::size_t s = slots; s > 0; --s) free_.push_back(std::uint32_t(s - 1));
}

NodeGroup::~NodeGroup() = default;

bool NodeGroup::schedule(int node, std::shared_ptr<const AudioPCMBuffer> buffer, std::int64_t startFrame) {
    collect();
    if (node < 0 || node >= nodeCount() || !buffer || buffer->frameLength <= 0 || !buffer->isPlanarFloat() ||
        free_.empty())
        return false;
    const std::uint32_t slot = free_.back();
    Command c;
    c.kind = Command::Kind::schedule;
    c.node = node;
    c.play.left = buffer->floatChannel(0);
    // A mono buffer feeds both sides from its one channel.
    c.play.right = buffer->floatChannel(buffer->channels > 1 ? 1 : 0);
    c.play.frames = buffer->frameLength;
    c.play.start = startFrame;
    c.play.slot = slot;
    // The slot leaves free_ only after the push, so a full ring changes nothing. Storing the
    // buffer after the push is fine: the render thread uses only the raw pointers, and held_ is
    // cleared by collect, on this same thread.
    if (!commands_.push(c)) return false;
    free_.pop_back();
    held_[slot] = std::move(buffer);
    return true;
}

// The stop travels in the same ring as the schedules, so buffers scheduled after it still play.
// Slots come back only once the render thread has applied it.
void NodeGroup::stopAll() {
    collect();
    Command c;
    c.kind = Command::Kind::stop;
    // A full ring means the render thread is not running: nothing sounds.
    (void)commands_.push(c);
}

void NodeGroup::setNodeVolume(int node, float volume) {
    if (node >= 0 && node < nodeCount()) nodes_[std::size_t(node)].volume.store(volume, std::memory_order_relaxed);
}

float NodeGroup::nodeVolume(int node) const {
    if (node < 0 || node >= nodeCount()) return 0;
    return nodes_[std::size_t(node)].volume.load(std::memory_order_relaxed);
}

// Producer thread only: the last reference to a buffer may go here, which can free memory.
void NodeGroup::collect() {
    std::uint32_t slot = 0;
    while (finished_.pop(slot)) {
        held_[slot].reset();
        free_.push_back(slot);
    }
}

// Counts queued and playing buffers, and finished ones not yet collected.
int NodeGroup::heldBuffers() const { return int(held_.size() - free_.size()); }

void NodeGroup::openTap() {
    if (!tap_) tap_ = std::make_unique<Tap>();
}

int NodeGroup::drainTap(const std::function<void(const TapBlock&)>& take) {
    if (!tap_) return 0;
    int handed = 0;
    // Popped one at a time into a block of the drainer's own.
    auto block = std::make_unique<TapBlock>();
    while (tap_->ring.pop(*block)) {
        take(*block);
        ++handed;
    }
    return handed;
}

void NodeGroup::retire(std::uint32_t slot) noexcept {
    // Holds every slot there is, so it never fills.
    (void)finished_.push(slot);
}

// Indexes the node unchecked, relying on schedule to have tested it.
void NodeGroup::apply(const Command& c, std::int64_t firstFrame) noexcept {
    if (c.kind == Command::Kind::stop) {
        for (Node& n : nodes_) {
            if (n.playing) retire(n.current.slot);
            for (int q = 0; q < n.count; ++q) retire(n.queued[std::size_t(q)].slot);
            n.playing = false;
            n.count = 0;
        }
        return;
    }
    Node& n = nodes_[std::size_t(c.node)];
    // A dropped buffer must still give its slot back, or the producer would hold it for good.
    if (n.count == queueCapacity) {
        retire(c.play.slot);
        return;
    }
    Play play = c.play;
    play.start = std::max(play.start, firstFrame);
    // Sorted by start; of equal starts the later one comes after and cuts.
    int at = n.count;
    // With starts 100 and 300 queued, a new 200 moves 300 up one place and goes between them. The
    // capacity check above leaves room for the move.
    while (at > 0 && n.queued[std::size_t(at - 1)].start > play.start) {
        n.queued[std::size_t(at)] = n.queued[std::size_t(at - 1)];
        --at;
    }
    n.queued[std::size_t(at)] = play;
    ++n.count;
}

// Walks the block from event to event. For frames 1000 to 1512, with 100 frames left in the
// current buffer and the next due at 1200, it mixes 1000 to 1100, leaves silence to 1200, then
// plays the new buffer to the end.
void NodeGroup::renderNode(Node& n, float gain, int frames, std::int64_t firstFrame) noexcept {
    const std::int64_t end = firstFrame + frames;
    std::int64_t pos = firstFrame;
    float* left = mix_[0].data();
    float* right = mix_[1].data();
    while (pos < end) {
        if (n.count > 0 && n.queued[0].start <= pos) {
            if (n.playing) retire(n.current.slot);
            n.current = n.queued[0];
            std::copy(n.queued.begin() + 1, n.queued.begin() + n.count, n.queued.begin());
            --n.count;
            n.playing = true;
            // Looks at the queue again before mixing, as another buffer may start on this same
            // frame and replace this one at once.
            continue;
        }
        const std::int64_t until = n.count > 0 ? std::min(end, n.queued[0].start) : end;
        if (!n.playing) {
            pos = until;
            continue;
        }
        const std::int64_t offset = pos - n.current.start;
        const std::int64_t k = std::min(until - pos, n.current.frames - offset);
        // A muted node skips only the mixing. Its position comes from the output frame, so it is
        // still in time when the volume returns.
        if (k > 0 && gain != 0.0f) {
            const std::int64_t to = pos - firstFrame;
            csimd_add_scaled_f32(left + to, n.current.left + offset, k, gain);
            csimd_add_scaled_f32(right + to, n.current.right + offset, k, gain);
        }
        // Clearing playing along with the retirement keeps a buffer that ends just where the next
        // begins from being retired twice.
        if (offset + std::max<std::int64_t>(k, 0) >= n.current.frames) {
            retire(n.current.slot);
            n.playing = false;
        }
        pos = until;
    }
}

void NodeGroup::render(float* left, float* right, int frames, std::int64_t firstFrame) noexcept {
    // The mix arrays hold maxBlock frames, so a longer request is cut to that.
    frames = std::clamp(frames, 0, maxBlock);
    Command command;
    while (commands_.pop(command)) apply(command, firstFrame);
    const float group = volume_.load(std::memory_order_relaxed);
    // The group mixes into its own arrays first, so the tap gets this group alone, volumes
    // included, and not what left and right already held.
    std::fill_n(mix_[0].data(), frames, 0.0f);
    std::fill_n(mix_[1].data(), frames, 0.0f);
    for (Node& n : nodes_) renderNode(n, n.volume.load(std::memory_order_relaxed) * group, frames, firstFrame);
    csimd_add_scaled_f32(left, mix_[0].data(), frames, 1.0f);
    csimd_add_scaled_f32(right, mix_[1].data(), frames, 1.0f);
    if (!tap_) return;
    // A block of 2500 frames goes out as 1024, 1024 and 452, each with its own first frame.
    for (int done = 0; done < frames; done += tapBlockFrames) {
        TapBlock block;
        block.firstFrame = firstFrame + done;
        block.frames = std::min(tapBlockFrames, frames - done);
        std::copy_n(mix_[0].data() + done, block.frames, block.left.data());
        std::copy_n(mix_[1].data() + done, block.frames, block.right.data());
        if (!tap_->ring.push(block)) tapDropped_.fetch_add(1, std::memory_order_relaxed);
    }
}

}  // namespace velk
