#pragma once

#include <cstdint>
#include <memory>

namespace velk {

struct AudioPCMBuffer;

// Shapes melody notes out of pitched sounds; shared by live playback and the
// loop export, so both sound alike.
namespace MelodyVoice {

// Semitones each way a sound is pitched at most.
inline constexpr std::int64_t tuneRange = 24;

// A note's transposition from its track's root, limited to ±24.
std::int64_t semitones(std::int64_t note, std::int64_t root);

// The first `duration` seconds (at least one frame) of a planar float sound,
// scaled by the velocity (limited to 0 ... 1, full when not a number), with
// a 3 ms fade-in and, when the note cuts the sound short, a 12 ms fade-out.
// Nothing when the sound is empty or not planar float.
std::shared_ptr<const AudioPCMBuffer> shaped(const AudioPCMBuffer& sound, double duration, float velocity);

}  // namespace MelodyVoice

}  // namespace velk
