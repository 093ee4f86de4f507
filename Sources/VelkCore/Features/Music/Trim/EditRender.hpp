#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace velk {

struct AudioPCMBuffer;
struct SampleEdit;

// One second-order filter section, normalised so that a0 = 1.
struct BiquadCoefficients {
    double b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;

    // Butterworth (Q = 0.70710678) sections at corner `hertz` for `rate`; the
    // corner is used as given.
    static BiquadCoefficients highPass(double hertz, double rate);
    static BiquadCoefficients lowPass(double hertz, double rate);

    // Appends b0, b1, b2, a1, a2 in this order.
    void append(std::vector<double>& to) const;

    bool operator==(const BiquadCoefficients&) const = default;
};

// The high-pass and low-pass filters of a sound edit for one sample rate: two
// identical sections per filter in use, high-pass first (24 dB per octave).
// The waveform picture builds the same cascade, so what is drawn is heard.
struct FilterCascade {
    std::vector<double> coefficients;  // five per section, in the order applied
    std::int32_t sections = 0;         // 2 or 4
    double lowestCorner = 0;           // hertz: the smaller corner in use

    // Nothing when both corners are absent. Corners are held to 5 Hz ...
    // 0.49 × rate.
    static std::optional<FilterCascade> make(double rate, std::optional<double> highPassHz,
                                             std::optional<double> lowPassHz);
    // The filters of a sound edit as playback applies them: a low-pass at or
    // above half the rate is left out.
    static std::optional<FilterCascade> ofEdit(double rate, const SampleEdit& edit);
};

// Renders a sound edit (speed, reverse, filters, gain) into decoded audio.
// Noise reduction is not rendered here: region readers mix in the
// noise-reduced copy first. Synchronous and stateless; any thread.
namespace EditRender {

// Longest result for playback and the loaders (2^22 frames): a slowed sound
// is cut at its end there.
inline constexpr std::int64_t playbackFrameLimit = 4'194'304;
// Longest result for writers of files, which check it before they start, so
// nothing they write is ever cut.
inline constexpr std::int64_t exportFrameLimit = 64'000'000;

// The buffer to use: `buffer` itself when the clamped edit changes nothing
// (noise reduction aside), when it holds no frames, or when it is not planar
// float; else a new planar float buffer in the same format, clipped to ±1.
// Order: anti-alias filter and speed, reverse, filters, gain and clipping.
// Throws AudioDecodeError::conversion("buffer allocation") when the result's
// memory cannot be had.
std::shared_ptr<const AudioPCMBuffer> apply(const std::shared_ptr<const AudioPCMBuffer>& buffer,
                                            const SampleEdit& edit,
                                            std::int64_t frameLimit = playbackFrameLimit);

// The length of a channel of `frames` resampled at `ratio` input frames per
// output frame: frames / ratio truncated, within 1 ... frameLimit (a ratio
// that is not finite or not above 0 counts as 1).
std::int64_t resampledLength(std::int64_t frames, double ratio, std::int64_t frameLimit);

}  // namespace EditRender

}  // namespace velk
