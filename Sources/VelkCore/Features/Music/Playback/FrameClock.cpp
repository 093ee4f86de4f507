/*
 * Publishes a frame count, a time stamp and a block size from one writing thread, and lets readers
 * turn a consistent set of the three into seconds without locking.
 */
#include "VelkCore/Features/Music/Playback/FrameClock.hpp"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace velk {

namespace {

std::int64_t monotonicNanos() noexcept {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return std::int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

// A rate of zero or less becomes 44100, so the divisions by it stay valid.
FrameClock::FrameClock(double sampleRate, bool interpolates)
    : rate_(sampleRate > 0 ? sampleRate : 44100), interpolates_(interpolates) {}

void FrameClock::advance(std::int64_t frames) noexcept {
    const std::uint64_t s = sequence_.load(std::memory_order_relaxed);
    // Odd marks a write in progress: from 4 the count goes to 5, then to 6 once all three values
    // are stored.
    sequence_.store(s + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    frames_.store(frames_.load(std::memory_order_relaxed) + frames, std::memory_order_relaxed);
    stampNanos_.store(monotonicNanos(), std::memory_order_relaxed);
    blockFrames_.store(frames, std::memory_order_relaxed);
    sequence_.store(s + 2, std::memory_order_release);
}

double FrameClock::hostSeconds() const noexcept {
    std::int64_t frames = 0;
    std::int64_t stamp = 0;
    std::int64_t block = 0;
    for (;;) {
        const std::uint64_t before = sequence_.load(std::memory_order_acquire);
        frames = frames_.load(std::memory_order_relaxed);
        stamp = stampNanos_.load(std::memory_order_relaxed);
        block = blockFrames_.load(std::memory_order_relaxed);
        std::atomic_thread_fence(std::memory_order_acquire);
        // An odd or changed count means the values may be mixed from two blocks, so they are read
        // again.
        if ((before & 1) == 0 && before == sequence_.load(std::memory_order_relaxed)) break;
    }
    double seconds = double(frames) / rate_;
    // The stamp is zero until the first block, so nothing is added before then.
    if (interpolates_ && stamp > 0) {
        const double since = double(monotonicNanos() - stamp) / 1e9;
        // A late callback holds the time at the block's end: 512 frames at 44100 add at most about
        // 11.6 ms.
        seconds += std::clamp(since, 0.0, double(block) / rate_);
    }
    // Never behind a reading already given, on any thread.
    double latest = latest_.load(std::memory_order_relaxed);
    // A failed exchange reloads `latest`, so the loop ends once this reading is stored or another
    // thread's is at least as large.
    while (seconds > latest && !latest_.compare_exchange_weak(latest, seconds, std::memory_order_relaxed)) {
    }
    return std::max(seconds, latest);
}

std::int64_t FrameClock::frame(double seconds) const noexcept { return std::llround(seconds * rate_); }

}  // namespace velk
