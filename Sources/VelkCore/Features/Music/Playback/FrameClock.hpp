#pragma once

#include <atomic>
#include <cstdint>

namespace velk {

// The output's time: frames rendered ÷ rate, read from any thread. Between
// render callbacks it runs on with the monotonic clock (never the wall
// clock, which jumps when it is set), at most one block ahead, and a reading
// never goes back. Without interpolation (an output a test renders by hand)
// it is exactly what was rendered.
class FrameClock {
public:
    explicit FrameClock(double sampleRate, bool interpolates = true);

    // Render thread, after each block.
    void advance(std::int64_t frames) noexcept;

    double hostSeconds() const noexcept;
    // The output frame heard at `seconds` of this clock.
    std::int64_t frame(double seconds) const noexcept;
    std::int64_t renderedFrames() const noexcept { return frames_.load(std::memory_order_acquire); }
    double sampleRate() const noexcept { return rate_; }

private:
    double rate_;
    bool interpolates_;
    // Written by the render thread only, read under a sequence count.
    std::atomic<std::uint64_t> sequence_{0};
    std::atomic<std::int64_t> frames_{0};
    std::atomic<std::int64_t> stampNanos_{0};
    std::atomic<std::int64_t> blockFrames_{0};
    mutable std::atomic<double> latest_{0};
};

}  // namespace velk
