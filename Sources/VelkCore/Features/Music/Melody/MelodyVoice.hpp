#pragma once

#include <cstdint>
#include <memory>
#include <optional>

namespace velk {

struct AudioPCMBuffer;

// Shapes melody notes out of pitched sounds; shared by live playback and the
// loop export, so both sound alike.
namespace MelodyVoice {

// Semitones each way a sound is pitched at most.
inline constexpr std::int64_t tuneRange = 24;

// A note's transposition from its track's root, limited to ±24.
std::int64_t semitones(std::int64_t note, std::int64_t root);

// The first `frames` frames in a new buffer of the same format; the buffer
// itself when `frames` is not within 1 … its length - 1 or no memory is had.
std::shared_ptr<const AudioPCMBuffer> head(const std::shared_ptr<const AudioPCMBuffer>& buffer, std::int64_t frames);

// The buffer played 2^(semitones/12) times as fast, pitch and length changing
// together. With `upTo` (finite) only the frames that give that many seconds
// of result (and 3 more) are pitched. 0 semitones gives the buffer itself;
// nothing when the result's memory cannot be had.
std::shared_ptr<const AudioPCMBuffer> pitched(const std::shared_ptr<const AudioPCMBuffer>& buffer,
                                              std::int64_t semitones, std::optional<double> upTo = std::nullopt);

// The first `duration` seconds (at least one frame) of a planar float sound,
// scaled by the velocity (limited to 0 ... 1, full when not a number), with
// a 3 ms fade-in and, when the note cuts the sound short, a 12 ms fade-out.
// Nothing when the sound is empty or not planar float.
std::shared_ptr<const AudioPCMBuffer> shaped(const AudioPCMBuffer& sound, double duration, float velocity);

}  // namespace MelodyVoice

}  // namespace velk
