/*
 * Plays sounds on a fixed set of nodes, steered from the main thread and mixed on the output's
 * render thread. Each play, stop, fade or ramp becomes a numbered command in a ring; the renderer
 * applies waiting commands at the start of a render call, mixes, and puts events in a second ring,
 * which drainEvents() turns into callbacks on the main queue. Buffers and stretchers that a
 * command replaces wait in a retired list until the renderer reports that command's number, so the
 * render thread does not read freed memory and frees none itself.
 */
#include "VelkCore/Features/Music/Playback/AudioEngine.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "VelkCore/Features/Music/Playback/NodeGroup.hpp"
#include "VelkCore/Features/Music/Playback/TimeStretcher.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "Audio/csimd_mix.h"

namespace velk {

namespace {

using Stretcher = TimeStretcher;

// The two rings behave differently when full: send() waits for room here, while the render thread
// cannot wait and loses the event.
constexpr std::size_t commandCapacity = 1024;
constexpr std::size_t eventCapacity = 1024;
constexpr auto pumpInterval = std::chrono::milliseconds(2);
// Frames fed to the stretcher at least, when it asks for none.
constexpr int minimumFeed = 256;


// At 48,000 Hz 3 ms are 144 frames; at 44,100 Hz 132.3 is rounded to 132.
std::int64_t framesOf(double milliseconds, double rate) { return std::llround(milliseconds * rate / 1000.0); }

}  // namespace

// Plain data, copied through the ring. Its pointers own nothing: the main thread keeps the buffers
// and the stretcher alive until the command that replaces them has been applied.
struct AudioEngine::Command {
    enum class Kind { play, stop, fade, ramp } kind = Kind::stop;
    int node = 0;
    // Comes back in the events, so the receiver can tell which sound or fade one belongs to.
    std::uint64_t token = 0;
    std::array<const float*, 2> material{};
    std::int64_t materialFrames = 0;
    // Frames of silence that follow the material before the loop starts or the sound ends.
    std::int64_t materialTail = 0;
    std::array<const float*, 2> loop{};
    std::int64_t loopFrames = 0;
    std::int64_t loopTail = 0;
    float gain = 1;
    Stretcher* stretcher = nullptr;
    std::int64_t discard = 0;
    std::int64_t stretchedFrames = -1;
    // Rises by one with each command; the renderer publishes the last one applied, and collect()
    // frees by it.
    std::uint64_t sequence = 0;
};

struct AudioEngine::Event {
    enum class Kind { ended, faded, ramped } kind = Kind::ended;
    int node = 0;
    std::uint64_t token = 0;
};

// A node as the render thread sees it. Touched only by the render thread,
// or by the main thread while no render thread runs.
struct AudioEngine::NodeRender {
    enum class Action { none, fade, ramp };

    bool active = false;
    // Set when the source has run out. The node can stay active after that, silent, until a
    // pending fade or ramp has been reported.
    bool sourceDone = false;
    std::uint64_t playToken = 0;
    std::array<const float*, 2> material{};
    std::int64_t materialFrames = 0;
    std::int64_t materialTail = 0;
    std::array<const float*, 2> loop{};
    std::int64_t loopFrames = 0;
    std::int64_t loopTail = 0;
    // Counts within the current part, its silent tail included, and restarts at 0 with each pass
    // of the loop.
    std::int64_t position = 0;
    bool inLoop = false;
    float gain = 1;
    float volume = 1;
    Stretcher* stretcher = nullptr;
    std::int64_t discard = 0;
    // Stretched frames still to give before the sound ends, or -1 while it
    // loops: real-time stretching gives a window's worth more at the end.
    std::int64_t stretchedLeft = -1;
    // Set once the stretcher has been told that its input is over; nothing is fed to it
    // afterwards.
    bool finalSent = false;

    int stepCount = 0;
    int stepIndex = 0;
    // Frame counts measured on `clock`, which fade and ramp set to 0, in rising order.
    std::array<std::int64_t, 5> stepAt{};
    std::array<float, 5> stepValue{};
    Action action = Action::none;
    std::uint64_t actionToken = 0;
    std::int64_t actionAt = 0;
    std::int64_t clock = 0;

    std::array<std::array<float, maxBlock>, 2> out{};
    // Holds the stretcher's input, and doubles as the place where discarded output goes.
    std::array<std::array<float, maxBlock>, 2> feed{};

    // Source frames (material and its tail, then the loop and its tail
    // repeated) into l and r.
    std::int64_t pull(float* l, float* r, std::int64_t n) {
        std::int64_t done = 0;
        while (done < n) {
            const auto& from = inLoop ? loop : material;
            const std::int64_t frames = inLoop ? loopFrames : materialFrames;
            const std::int64_t length = frames + (inLoop ? loopTail : materialTail);
            if (position >= length) {
                // This also keeps the loop from spinning: past this line the loop has at least one
                // frame, so the next pass makes progress. A sound without material goes straight
                // to its loop.
                if (loopFrames <= 0) break;
                inLoop = true;
                position = 0;
                continue;
            }
            std::int64_t k = std::min(n - done, length - position);
            if (position < frames) {
                // A copy stops at the border between sound and silent tail. With 100 frames of
                // material and a tail of 20, a loop of 50 with a tail of 10 begins at frame 120
                // and repeats every 60.
                k = std::min(k, frames - position);
                std::copy_n(from[0] + position, k, l + done);
                std::copy_n(from[1] + position, k, r + done);
            } else {
                std::fill_n(l + done, k, 0.0f);
                std::fill_n(r + done, k, 0.0f);
            }
            position += k;
            done += k;
        }
        return done;
    }

    // The node's own sound for n frames into `out`; false once it has run out.
    bool produce(int n) {
        float* l = out[0].data();
        float* r = out[1].data();
        if (!stretcher) {
            const std::int64_t got = pull(l, r, n);
            std::fill(l + got, l + n, 0.0f);
            std::fill(r + got, r + n, 0.0f);
            // A sound that ends exactly with the block still counts as full here; the next block
            // gets 0 frames and reports the end.
            return got == n;
        }
        int produced = 0;
        // A stretchedLeft of 0 ends the sound, while -1 for loops does not stop it.
        while (produced < n && stretchedLeft != 0) {
            const int available = stretcher->available();
            if (available < 0) break;
            if (available > 0) {
                int k = std::min(available, n - produced);
                if (discard > 0) {
                    // The stretcher's first output is its start delay, not sound. It is thrown
                    // away in pieces no longer than the block, which `feed` has room for.
                    k = int(std::min<std::int64_t>(k, discard));
                    float* sink[2] = {feed[0].data(), feed[1].data()};
                    stretcher->retrieve(sink, std::size_t(k));
                    discard -= k;
                    continue;
                }
                // Cuts off the extra output at the end, so a one-shot lasts its computed length.
                if (stretchedLeft > 0) k = int(std::min<std::int64_t>(k, stretchedLeft));
                float* into[2] = {l + produced, r + produced};
                const int got = int(stretcher->retrieve(into, std::size_t(k)));
                produced += got;
                if (stretchedLeft > 0) stretchedLeft -= got;
                continue;
            }
            // The input is over and no output is ready, so asking again would not end.
            if (finalSent) break;
            const auto required = std::int64_t(stretcher->getSamplesRequired());
            // At least minimumFeed frames go in, so a stretcher that asks for none still advances,
            // and at most what `feed` can hold.
            const std::int64_t want = std::clamp<std::int64_t>(required, minimumFeed, maxBlock);
            const std::int64_t got = pull(feed[0].data(), feed[1].data(), want);
            const float* in[2] = {feed[0].data(), feed[1].data()};
            // Fewer frames than wanted means the source is exhausted. A source that ends exactly
            // on a request is noticed on the next one, which passes 0 frames marked final.
            finalSent = got < want;
            stretcher->process(in, std::size_t(got), finalSent);
        }
        std::fill(l + produced, l + n, 0.0f);
        std::fill(r + produced, r + n, 0.0f);
        return produced == n;
    }
};

// Splits a node by thread: `render` belongs to the renderer while the output runs, `main` to the
// main thread, and the rings are the link between them.
struct AudioEngine::Node {
    NodeRender render;
    // The main thread's view: what it holds alive for the render thread.
    struct Main {
        // Follows the renderer with a delay: it turns false on stopNode() or when an ended or
        // faded event is drained.
        bool active = false;
        std::shared_ptr<const AudioPCMBuffer> material;
        std::shared_ptr<const AudioPCMBuffer> loop;
        Stretcher* stretcher = nullptr;
    } main;
};

// What a replaced or stopped sound leaves behind, filed under the number of the command that ended
// its use.
struct AudioEngine::Retired {
    std::uint64_t sequence = 0;
    std::shared_ptr<const AudioPCMBuffer> material;
    std::shared_ptr<const AudioPCMBuffer> loop;
    Stretcher* stretcher = nullptr;
};

class AudioEngine::Renderer final : public AudioRenderer {
public:
    explicit Renderer(AudioEngine& engine) : engine_(engine) {}

    void render(float* left, float* right, int frames) noexcept override {
        Command command;
        std::uint64_t last = applied.load(std::memory_order_relaxed);
        // The ring is emptied before any mixing, so commands sent together take effect on the same
        // frame.
        while (commands.pop(command)) {
            apply(command);
            last = command.sequence;
        }
        // The release pairs with the acquire in collect(): when the main thread sees this number,
        // the renderer has already let go of the pointers that the command replaced.
        applied.store(last, std::memory_order_release);
        const std::int64_t first = engine_.clock_.renderedFrames();
        // Longer requests are cut up because each node's buffers hold maxBlock frames. Each piece
        // is told its own first frame, and the clock advances only after the last.
        for (int done = 0; done < frames; done += maxBlock)
            mix(left + done, right + done, std::min(maxBlock, frames - done), first + done);
        engine_.clock_.advance(frames);
    }

    // Runs on the render thread, or on the main thread from send() while the output is stopped.
    void apply(const Command& c) noexcept {
        NodeRender& n = engine_.nodes_[std::size_t(c.node)].render;
        const double rate = engine_.sampleRate();
        switch (c.kind) {
        case Command::Kind::play:
            n.active = true;
            n.sourceDone = false;
            n.playToken = c.token;
            n.material = c.material;
            n.materialFrames = c.materialFrames;
            n.materialTail = c.materialTail;
            n.loop = c.loop;
            n.loopFrames = c.loopFrames;
            n.loopTail = c.loopTail;
            n.position = 0;
            n.inLoop = false;
            n.gain = c.gain;
            n.volume = 1;
            n.stretcher = c.stretcher;
            n.discard = c.discard;
            n.stretchedLeft = c.stretchedFrames;
            n.finalSent = false;
            // A fade or ramp still pending is dropped without an event. With no steps, whatever
            // stepIndex still holds counts as past the end.
            n.stepCount = 0;
            n.action = NodeRender::Action::none;
            break;
        case Command::Kind::stop:
            n.active = false;
            n.volume = 1;
            n.action = NodeRender::Action::none;
            // Cleared because the main thread may hand the stretcher to another node once this
            // command is counted as applied.
            n.stretcher = nullptr;
            break;
        case Command::Kind::fade:
        case Command::Kind::ramp: {
            // Reporting at once matters to a caller that waits for the event, as mix() skips
            // inactive nodes and would not send it.
            if (!n.active) {
                // Nothing sounds: the steps end at once.
                push({c.kind == Command::Kind::fade ? Event::Kind::faded : Event::Kind::ramped, c.node, c.token});
                if (c.kind == Command::Kind::fade) n.volume = 1;
                break;
            }
            // Steps start from the present volume, so a fade begun during a ramp continues from
            // there without a jump upward.
            const float v = n.volume;
            n.clock = 0;
            n.stepIndex = 0;
            n.actionToken = c.token;
            if (c.kind == Command::Kind::fade) {
                // From full volume: 0.75 at 3 ms, 0.5 at 6 ms, 0.25 at 9 ms, and off at 12 ms. At
                // 48,000 Hz that is frames 144, 288, 432 and 576.
                n.stepCount = 3;
                for (int k = 1; k <= 3; ++k) {
                    n.stepAt[std::size_t(k - 1)] = framesOf(3.0 * k, rate);
                    n.stepValue[std::size_t(k - 1)] = std::max(v * (1.0f - float(k) / 4.0f), 0.0f);
                }
                n.action = NodeRender::Action::fade;
                n.actionAt = framesOf(12, rate);
            } else {
                // Down to 0.8 at once, then 0.6, 0.4, 0.2 and 0 a millisecond apart, reported at 5
                // ms. Unlike a fade it does not switch the node off, which runs on at volume 0.
                n.stepCount = 5;
                for (int r = 0; r < 5; ++r) {
                    n.stepAt[std::size_t(r)] = framesOf(double(r), rate);
                    n.stepValue[std::size_t(r)] = v * (1.0f - float(r + 1) / 5.0f);
                }
                n.action = NodeRender::Action::ramp;
                n.actionAt = framesOf(5, rate);
            }
            break;
        }
        }
    }

    void mix(float* left, float* right, int frames, std::int64_t firstFrame) noexcept {
        std::fill(left, left + frames, 0.0f);
        std::fill(right, right + frames, 0.0f);
        for (std::size_t i = 0; i < engine_.nodes_.size(); ++i) {
            NodeRender& n = engine_.nodes_[i].render;
            if (!n.active) continue;
            if (!n.sourceDone && !n.produce(frames)) {
                // This block still holds the sound's last frames, padded with silence, so it is
                // mixed below before the node is switched off.
                n.sourceDone = true;
                push({Event::Kind::ended, int(i), n.playToken});
            } else if (n.sourceDone) {
                // Only the clock still matters for such a node; without clearing, the last block
                // would be heard again.
                n.out[0].fill(0.0f);
                n.out[1].fill(0.0f);
            }
            if (n.stepIndex >= n.stepCount && n.action == NodeRender::Action::none) {
                // No volume step or action due: one gain for the whole block.
                csimd_add_scaled_f32(left, n.out[0].data(), frames, n.volume * n.gain);
                csimd_add_scaled_f32(right, n.out[1].data(), frames, n.volume * n.gain);
                n.clock += frames;
                if (n.sourceDone) n.active = false;
                continue;
            }
            for (int f = 0; f < frames; ++f) {
                // A loop rather than a single test, as several steps can fall on the same frame
                // when the rate is low.
                while (n.stepIndex < n.stepCount && n.clock >= n.stepAt[std::size_t(n.stepIndex)])
                    n.volume = n.stepValue[std::size_t(n.stepIndex++)];
                if (n.action != NodeRender::Action::none && n.clock >= n.actionAt) {
                    if (n.action == NodeRender::Action::fade) {
                        n.action = NodeRender::Action::none;
                        // The node adds nothing from this frame on. Its volume returns to 1 here,
                        // with the node already silent.
                        n.active = false;
                        n.volume = 1;
                        push({Event::Kind::faded, int(i), n.actionToken});
                        break;
                    }
                    n.action = NodeRender::Action::none;
                    push({Event::Kind::ramped, int(i), n.actionToken});
                }
                const float g = n.volume * n.gain;
                left[f] += n.out[0][std::size_t(f)] * g;
                right[f] += n.out[1][std::size_t(f)] * g;
                ++n.clock;
            }
            // A ramp that ends exactly with the block is reported with it.
            if (n.active && n.action == NodeRender::Action::ramp && n.clock >= n.actionAt) {
                n.action = NodeRender::Action::none;
                push({Event::Kind::ramped, int(i), n.actionToken});
            }
            // With an action pending the node is kept, so that its clock runs on and the event is
            // still sent.
            if (n.sourceDone && n.action == NodeRender::Action::none) n.active = false;
        }
        // The main volume is the voices' own: each group mixes at its own.
        const float main = engine_.mainVolume_.load(std::memory_order_relaxed);
        if (main != 1.0f)
            for (int f = 0; f < frames; ++f) {
                left[f] *= main;
                right[f] *= main;
            }
        // Groups are added after the main volume has been applied, so it does not scale them. The
        // first frame tells them where the block lies on the engine's clock.
        for (NodeGroup* group : engine_.groups_) group->render(left, right, frames, firstFrame);
    }

    void push(const Event& event) noexcept {
        // A full ring drops the event; the main thread never lets it fill.
        (void)events.push(event);
    }

    SpscRing<Command, commandCapacity> commands;
    SpscRing<Event, eventCapacity> events;
    // Number of the last command applied, written by the renderer and, while no render thread
    // runs, by the main thread.
    std::atomic<std::uint64_t> applied{0};

private:
    AudioEngine& engine_;
};

AudioEngine::AudioEngine(std::unique_ptr<AudioOutput> output, MainQueue& queue, int nodes)
    : output_(std::move(output)), queue_(queue), nodes_(std::size_t(std::max(nodes, 1))),
      renderer_(std::make_unique<Renderer>(*this)), clock_(output_->sampleRate(), !output_->rendersOnCaller()),
      alive_(std::make_shared<AudioEngine*>(this)) {
    // An output that renders on the caller needs no polling thread: events are collected after
    // each render.
    if (output_->rendersOnCaller()) output_->setAfterRender([this] { requestDrain(); });
}

AudioEngine::~AudioEngine() {
    // The render and pump threads must be gone before any member is destroyed. Tasks still queued
    // hold only a weak pointer and do nothing once alive_ is reset.
    stop();
    alive_.reset();
}

void AudioEngine::start() {
    if (output_->isRunning()) return;
    // Cleared before the output starts, so that a failure during the start is not wiped out.
    outputFailed_.store(false);
    output_->start(*renderer_, [this] {
        outputFailed_.store(true);
        if (output_->rendersOnCaller()) requestDrain();
    });
    started_.store(true, std::memory_order_release);
    // After a failed output the pump may still be running; a new start then keeps it instead of
    // making a second.
    if (!output_->rendersOnCaller() && !pump_.joinable()) {
        pumping_.store(true);
        pump_ = std::thread([this] {
            while (pumping_.load()) {
                // Polling from here spares the render thread from posting to the queue itself.
                if (!renderer_->events.empty() || outputFailed_.load()) requestDrain();
                std::this_thread::sleep_for(pumpInterval);
            }
        });
    }
}

// The order matters: resetNodes() touches the render side, so the output stops first and the pump
// is joined before it.
void AudioEngine::stop() {
    started_.store(false, std::memory_order_release);
    output_->stop();
    pumping_.store(false);
    if (pump_.joinable()) pump_.join();
    resetNodes();
}

void AudioEngine::resetNodes() {
    // No render thread runs now: the main thread may touch the render side.
    Command command;
    while (renderer_->commands.pop(command)) renderer_->applied.store(command.sequence);
    Event event;
    // Events not yet delivered are thrown away, so sounds cut off by stop() get no ended callback.
    while (renderer_->events.pop(event)) {
    }
    for (Node& node : nodes_) {
        node.render.active = false;
        node.render.volume = 1;
        node.render.action = NodeRender::Action::none;
        node.render.stretcher = nullptr;
        if (node.main.stretcher) idleStretchers_.push_back(node.main.stretcher);
        node.main = {};
    }
    // Marks every command sent so far as applied, so that collect() empties the whole retired
    // list.
    renderer_->applied.store(sequence_);
    collect();
}

void AudioEngine::send(const Command& command) {
    // With no render thread to take it from the ring, the command is applied here at once.
    // Otherwise the caller waits while the ring is full, because a lost command would leave both
    // sides disagreeing.
    if (!output_->isRunning()) {
        renderer_->apply(command);
        renderer_->applied.store(command.sequence);
        return;
    }
    while (!renderer_->commands.push(command)) std::this_thread::yield();
}

void AudioEngine::play(int index, NodeSound sound) {
    // Done first so that a stretcher just released can be reused below.
    collect();
    Node& node = nodes_[std::size_t(index)];
    Command c;
    c.kind = Command::Kind::play;
    c.node = index;
    c.token = sound.token;
    c.sequence = ++sequence_;
    // The old sound may still be playing until this command is applied, so its buffers are kept
    // under the new number.
    retired_.push_back({c.sequence, std::move(node.main.material), std::move(node.main.loop), node.main.stretcher});
    const auto channels = [](const AudioPCMBuffer& b, std::int64_t from) {
        // A mono buffer gives its one channel to both sides.
        return std::array<const float*, 2>{b.floatChannel(0) + from, b.floatChannel(b.channels > 1 ? 1 : 0) + from};
    };
    if (sound.material) {
        // A start beyond the end is clamped to it and leaves no material, only the tail and the
        // loop.
        const std::int64_t from = std::clamp<std::int64_t>(sound.materialStart, 0, sound.material->frameLength);
        c.material = channels(*sound.material, from);
        c.materialFrames = sound.material->frameLength - from;
        c.materialTail = std::max<std::int64_t>(sound.materialTail, 0);
    }
    if (sound.loop) {
        c.loop = channels(*sound.loop, 0);
        c.loopFrames = sound.loop->frameLength;
        c.loopTail = std::max<std::int64_t>(sound.loopTail, 0);
    }
    // Decibels to a factor: 0 gives 1, -20 gives 0.1.
    c.gain = float(std::pow(10.0, sound.gainDB / 20.0));
    Stretcher* stretcher = nullptr;
    if (sound.rate != 1 || sound.cents != 0) {
        // None without Rubber Band: the sound plays at its own speed and pitch.
        stretcher = takeStretcher(sound.rate, sound.cents);
        if (stretcher) {
            c.discard = std::int64_t(stretcher->getStartDelay());
            // At rate 2, 48,000 frames become 24,000. A looped sound keeps -1, as it has no end.
            if (!sound.loop)
                c.stretchedFrames = std::llround(double(c.materialFrames + c.materialTail) / sound.rate);
        }
    }
    c.stretcher = stretcher;
    // The buffers are stored before the command goes out, so they are held by the time the
    // renderer sees their pointers. Moving the shared pointers leaves the samples where they are.
    node.main = {true, std::move(sound.material), std::move(sound.loop), stretcher};
    send(c);
}

// Cuts the sound without steps and without an event. nodeActive() turns false right away, while
// the buffers stay until the renderer has applied the stop.
void AudioEngine::stopNode(int index) {
    collect();
    Node& node = nodes_[std::size_t(index)];
    Command c;
    c.kind = Command::Kind::stop;
    c.node = index;
    c.sequence = ++sequence_;
    retired_.push_back({c.sequence, std::move(node.main.material), std::move(node.main.loop), node.main.stretcher});
    node.main = {};
    send(c);
}

// Nothing is retired here: the node keeps its buffers through the fade and after it, until the
// next play() or stopNode().
void AudioEngine::fadeOut(int index, std::uint64_t token) {
    Command c;
    c.kind = Command::Kind::fade;
    c.node = index;
    c.token = token;
    c.sequence = ++sequence_;
    send(c);
}

void AudioEngine::ramp(int index, std::uint64_t token) {
    Command c;
    c.kind = Command::Kind::ramp;
    c.node = index;
    c.token = token;
    c.sequence = ++sequence_;
    send(c);
}

void AudioEngine::addGroup(NodeGroup& group) {
    static_assert(NodeGroup::maxBlock >= maxBlock);
    // The render thread reads the list without a lock, so it may change only while the output is
    // stopped; a call while it runs does nothing. A group added twice would be mixed twice. The
    // engine keeps only the address, so the group has to outlive its use.
    if (output_->isRunning() || std::find(groups_.begin(), groups_.end(), &group) != groups_.end()) return;
    groups_.push_back(&group);
}

int AudioEngine::nodeCount() const { return int(nodes_.size()); }

bool AudioEngine::nodeActive(int node) const { return nodes_[std::size_t(node)].main.active; }

void AudioEngine::collect() {
    const std::uint64_t applied = renderer_->applied.load(std::memory_order_acquire);
    // Entries are in command order, so the first one not yet applied ends the search. Removing
    // them here lets buffers be freed on the main thread.
    while (!retired_.empty() && retired_.front().sequence <= applied) {
        if (retired_.front().stretcher) idleStretchers_.push_back(retired_.front().stretcher);
        retired_.pop_front();
    }
}

Stretcher* AudioEngine::takeStretcher(double rate, double cents) {
    Stretcher* stretcher = nullptr;
    // Time and pitch are set independently: rate 2 gives a time ratio of 0.5, and 1200 cents a
    // pitch scale of 2.
    const double timeRatio = 1.0 / rate;
    const double pitchScale = std::pow(2.0, cents / 1200.0);
    if (idleStretchers_.empty()) {
        auto made = Stretcher::make(std::size_t(sampleRate()), 2, timeRatio, pitchScale);
        if (!made) return nullptr;
        // This list owns every stretcher made; nodes, commands and the idle list pass plain
        // pointers around.
        stretchers_.push_back(std::move(made));
        stretcher = stretchers_.back().get();
        stretcher->setMaxProcessSize(maxBlock);
    } else {
        stretcher = idleStretchers_.back();
        idleStretchers_.pop_back();
        // Clears what the previous sound left inside before the new ratios are set.
        stretcher->reset();
        stretcher->setTimeRatio(timeRatio);
        stretcher->setPitchScale(pitchScale);
    }
    // Primed here, where allocating is allowed: the start pad of silence.
    std::vector<float> zeros(std::size_t(maxBlock), 0.0f);
    const float* in[2] = {zeros.data(), zeros.data()};
    // The pad is fed in pieces of at most maxBlock, the process size set above. The delay this
    // causes is what play() stores as `discard`.
    for (std::size_t pad = stretcher->getPreferredStartPad(); pad > 0;) {
        const std::size_t n = std::min<std::size_t>(pad, maxBlock);
        stretcher->process(in, n, false);
        pad -= n;
    }
    return stretcher;
}

void AudioEngine::requestDrain() {
    // At most one drain waits in the queue, however often the pump asks.
    if (drainPosted_.exchange(true)) return;
    queue_.post([weak = std::weak_ptr<AudioEngine*>(alive_)] {
        const auto alive = weak.lock();
        if (!alive) return;
        AudioEngine& engine = **alive;
        // Cleared before draining, so an event that arrives meanwhile can post another drain.
        engine.drainPosted_.store(false);
        engine.drainEvents();
    });
}

void AudioEngine::drainEvents() {
    collect();
    Event event;
    while (renderer_->events.pop(event)) {
        switch (event.kind) {
        case Event::Kind::ended: {
            nodes_[std::size_t(event.node)].main.active = false;
            if (!events_.ended) break;
            const double latency = output_->latency();
            if (latency > 0) {
                // The last frames are mixed but not yet heard, so the callback waits for the
                // output's latency. The engine may be gone by then, or the callback removed, so
                // both are checked again.
                queue_.postAfter(std::chrono::duration_cast<MainQueue::Duration>(std::chrono::duration<double>(latency)),
                                 [weak = std::weak_ptr<AudioEngine*>(alive_), event] {
                                     if (const auto alive = weak.lock(); alive && (*alive)->events_.ended)
                                         (*alive)->events_.ended(event.node, event.token);
                                 });
            } else {
                events_.ended(event.node, event.token);
            }
            break;
        }
        case Event::Kind::faded:
            nodes_[std::size_t(event.node)].main.active = false;
            if (events_.faded) events_.faded(event.node, event.token);
            break;
        case Event::Kind::ramped:
            if (events_.ramped) events_.ramped(event.node, event.token);
            break;
        }
    }
    // The exchange reports a failure once, however many drains follow.
    if (outputFailed_.exchange(false)) {
        started_.store(false, std::memory_order_release);  // a failed output runs no more
        if (events_.outputFailed) events_.outputFailed();
    }
}

}  // namespace velk
