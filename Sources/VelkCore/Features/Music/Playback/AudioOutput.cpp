/*
 * Drives a renderer block by block, either when a caller asks or from a thread paced by the steady
 * clock. Both paths go through `renderBlock`, which limits the block, counts its frames and copies
 * the earliest ones into a capture buffer sized beforehand.
 */
#include "VelkCore/Features/Music/Playback/AudioOutput.hpp"

#include <algorithm>
#include <chrono>

#include "VelkCore/Support/Error.hpp"

namespace velk {

void AudioOutput::captureFrames(std::int64_t frames) {
    captureCapacity_ = std::max<std::int64_t>(frames, 0);
    // The whole buffer is allocated here, two floats per frame, so the render thread only writes
    // into existing memory. A capacity of zero turns capturing off.
    capture_.assign(std::size_t(captureCapacity_) * 2, 0.0f);
    captureLength_.store(0, std::memory_order_relaxed);
}

std::vector<float> AudioOutput::captured() const {
    // Pairs with the release store in `renderBlock`: samples below this length are fully written.
    const std::int64_t length = captureLength_.load(std::memory_order_acquire);
    return {capture_.begin(), capture_.begin() + std::ptrdiff_t(length * 2)};
}

void AudioOutput::renderBlock(AudioRenderer& renderer, float* left, float* right, int frames) noexcept {
    renderer.render(left, right, frames);
    // Drums, melody and previews each keep their level; only their sum is
    // held under full scale.
    if (limiter_) limiter_->process(left, right, frames);
    rendered_.fetch_add(frames, std::memory_order_relaxed);
    const std::int64_t length = captureLength_.load(std::memory_order_relaxed);
    // With capacity 1000 and 768 frames kept, a block of 512 leaves room for 232; later blocks
    // find 0 and return.
    const std::int64_t room = std::min<std::int64_t>(captureCapacity_ - length, frames);
    if (room <= 0) return;
    float* to = capture_.data() + length * 2;
    for (std::int64_t i = 0; i < room; ++i) {
        to[2 * i] = left[i];
        to[2 * i + 1] = right[i];
    }
    captureLength_.store(length + room, std::memory_order_release);
}

void ManualOutput::start(AudioRenderer& renderer, std::function<void()> failed) {
    if (!startFailure_.empty()) {
        // Cleared before throwing, so the next start goes through.
        const std::string reason = std::move(startFailure_);
        startFailure_.clear();
        throw Error(reason);
    }
    renderer_ = &renderer;
    failed_ = std::move(failed);
}

void ManualOutput::renderInto(float* left, float* right, int frames) {
    if (renderer_) renderBlock(*renderer_, left, right, frames);
}

std::vector<float> ManualOutput::render(int frames, int block) {
    std::vector<float> out(std::size_t(std::max(frames, 0)) * 2, 0.0f);
    if (!renderer_) return out;
    // Scratch is planar with the right channel at `block`, while `out` has it at `frames`. For 600
    // frames in blocks of 256, the last block holds 88 and its right half lands at 1112.
    scratch_.resize(std::size_t(block) * 2);
    for (int done = 0; done < frames; done += block) {
        const int n = std::min(block, frames - done);
        renderBlock(*renderer_, scratch_.data(), scratch_.data() + block, n);
        std::copy_n(scratch_.data(), n, out.data() + done);
        std::copy_n(scratch_.data() + block, n, out.data() + frames + done);
        if (afterRender_) afterRender_();
    }
    return out;
}

void ManualOutput::fail() {
    // Cleared first, so the callback already sees the output as not running.
    renderer_ = nullptr;
    if (failed_) failed_();
}

NullOutput::NullOutput(double sampleRate, int blockFrames) : rate_(sampleRate), block_(std::max(blockFrames, 1)) {
    holdUnderFullScale();
}

NullOutput::~NullOutput() { stop(); }

void NullOutput::start(AudioRenderer& renderer, std::function<void()>) {
    // Joins an earlier thread, since assigning over a joinable `std::thread` terminates the
    // program.
    stop();
    running_.store(true);
    thread_ = std::thread([this, &renderer] {
        std::vector<float> left(static_cast<std::size_t>(block_)), right(static_cast<std::size_t>(block_));
        const auto period = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(double(block_) / rate_));
        auto due = std::chrono::steady_clock::now();
        while (running_.load(std::memory_order_relaxed)) {
            renderBlock(renderer, left.data(), right.data(), block_);
            // Steps from the previous deadline rather than from now, so rendering time and late
            // wake-ups don't add up as drift.
            due += period;
            std::this_thread::sleep_until(due);
        }
    });
}

void NullOutput::stop() {
    // The flag must fall before the join; the loop sees it after its current sleep, about one
    // block at most when on schedule.
    running_.store(false);
    if (thread_.joinable()) thread_.join();
}

std::unique_ptr<AudioOutput> makeDefaultOutput(bool null) {
    if (!null)
        if (auto device = makePortAudioOutput()) return device;
    return std::make_unique<NullOutput>();
}

}  // namespace velk
