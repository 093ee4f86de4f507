#pragma once

#include <cstdint>

namespace velk {

// The last stage before the device (AudioOutput's blocks): hits, voices and previews that sum past
// full scale are turned down together (both channels by one gain) instead of
// clipping in the sound card. The gain drops at once to what keeps the
// loudest sample at the ceiling and comes back over the release; at or below
// the ceiling, with the gain back at 1, samples pass unchanged to the bit.
class OutputLimiter {
public:
    // Just under full scale, so a float-to-integer device never reaches its
    // largest code.
    static constexpr float ceiling = 0.98f;
    static constexpr double releaseSeconds = 0.08;

    explicit OutputLimiter(double sampleRate);

    // In place; never allocates.
    void process(float* left, float* right, std::int64_t frames) noexcept;
    // Moves the gain as `process` would over these frames, writing nothing:
    // a loop passed through once is limited as its repeats are heard.
    void follow(const float* left, const float* right, std::int64_t frames) noexcept;
    float gain() const { return gain_; }
    void reset() noexcept { gain_ = 1; }

private:
    // The gain for one frame whose louder side is `peak`.
    float step(float peak) noexcept;

    float release_;
    float gain_ = 1;
};

}  // namespace velk
