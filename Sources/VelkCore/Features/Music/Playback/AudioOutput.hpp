#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "VelkCore/Features/Music/Playback/OutputLimiter.hpp"

namespace velk {

// What an output calls for every block, on its render thread. The callee
// must not allocate, free, lock or log.
class AudioRenderer {
public:
    virtual ~AudioRenderer() = default;
    virtual void render(float* left, float* right, int frames) noexcept = 0;
};

// A stereo float device the engine renders into: the sound card, a paced
// null device, or a test's hand. One stream at a time.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // "portaudio", "null" or "manual".
    virtual std::string kind() const = 0;
    virtual std::string device() const = 0;
    virtual double sampleRate() const = 0;
    // Seconds from rendering a frame to hearing it.
    virtual double latency() const { return 0; }

    // Starts calling `renderer` (kept until stop). `failed` is called, from
    // any thread, when the stream fails or stops unasked. Throws when the
    // device cannot start.
    virtual void start(AudioRenderer& renderer, std::function<void()> failed) = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;
    // True when blocks are rendered on the caller's own thread (tests).
    virtual bool rendersOnCaller() const { return false; }
    // Called after each block rendered on the caller's thread.
    void setAfterRender(std::function<void()> hook) { afterRender_ = std::move(hook); }

    std::int64_t renderedFrames() const { return rendered_.load(std::memory_order_relaxed); }
    std::int64_t underruns() const { return underruns_.load(std::memory_order_relaxed); }

    // Every block passes the limiter before it leaves: the device outputs
    // (the sound card, the null output) from their making, a test's hand
    // when it asks. Set before starting.
    void holdUnderFullScale() { limiter_.emplace(sampleRate()); }
    bool holdsUnderFullScale() const { return limiter_.has_value(); }

    // Keeps the first `frames` frames of the mix (as it leaves); set before starting.
    void captureFrames(std::int64_t frames);
    // The kept mix, interleaved stereo; read after stopping.
    std::vector<float> captured() const;

protected:
    // Renders one block and keeps count (and the capture).
    void renderBlock(AudioRenderer& renderer, float* left, float* right, int frames) noexcept;
    void countUnderrun() noexcept { underruns_.fetch_add(1, std::memory_order_relaxed); }

    std::function<void()> afterRender_;

private:
    std::optional<OutputLimiter> limiter_;
    std::atomic<std::int64_t> rendered_{0};
    std::atomic<std::int64_t> underruns_{0};
    std::vector<float> capture_;
    std::int64_t captureCapacity_ = 0;
    std::atomic<std::int64_t> captureLength_{0};
};

// Blocks rendered only when a test asks, on the test's thread.
class ManualOutput final : public AudioOutput {
public:
    explicit ManualOutput(double sampleRate = 44100) : rate_(sampleRate) {}

    std::string kind() const override { return "manual"; }
    std::string device() const override { return "manual"; }
    double sampleRate() const override { return rate_; }
    void start(AudioRenderer& renderer, std::function<void()> failed) override;
    void stop() override { renderer_ = nullptr; }
    bool isRunning() const override { return renderer_ != nullptr; }
    bool rendersOnCaller() const override { return true; }

    // Renders `frames` frames in blocks of at most `block` and returns them
    // planar: left then right. Silence when not running.
    std::vector<float> render(int frames, int block = 256);
    // One block into the caller's memory, with no allocation and no event
    // hand-over: what a device's render thread does.
    void renderInto(float* left, float* right, int frames);
    // The stream fails: the output stops and reports it.
    void fail();
    // Start refuses with this text, once, when set.
    void failNextStart(std::string reason) { startFailure_ = std::move(reason); }

private:
    double rate_;
    AudioRenderer* renderer_ = nullptr;
    std::function<void()> failed_;
    std::string startFailure_;
    std::vector<float> scratch_;
};

// Renders in real time with no device, paced by the clock, so states and
// playheads work on machines without sound.
class NullOutput final : public AudioOutput {
public:
    explicit NullOutput(double sampleRate = 44100, int blockFrames = 512);
    ~NullOutput() override;

    std::string kind() const override { return "null"; }
    std::string device() const override { return "none"; }
    double sampleRate() const override { return rate_; }
    void start(AudioRenderer& renderer, std::function<void()> failed) override;
    void stop() override;
    bool isRunning() const override { return thread_.joinable(); }

private:
    double rate_;
    int block_;
    std::atomic<bool> running_{false};
    std::thread thread_;
};

// The default output device through PortAudio: stereo float at the device's
// rate (44,100 when it gives none). Nothing when there is no device.
std::unique_ptr<AudioOutput> makePortAudioOutput();
// PortAudio's own start-up (a fraction of a second) on a worker, once per
// process, so the first sound does not wait for it.
void warmUpPortAudio();

// The device output, or the null output when there is none or `null` holds.
std::unique_ptr<AudioOutput> makeDefaultOutput(bool null = false);

}  // namespace velk
