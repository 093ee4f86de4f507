#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace velk {

// The filterbank of a front end: Slaney's mel scale with area normalisation,
// or the HTK scale with unit-height triangles, which LAION CLAP's fused
// checkpoint was trained on.
enum class MelScale { slaney, htk };

// How a file's samples reach a front end's rate: the short polyphase sinc,
// or libsoxr's high quality, whose images and noise lie far below the
// quietest bands a decibel input sees (the published CLAP checkpoint's
// reference conversion).
enum class Resampler { polyphaseSinc, soxrHighQuality };

// Settings of a log-mel front end. Only the configurations below exist.
struct FrontEndConfig {
    std::int64_t sampleRate = 0;   // Hz
    double analysisSeconds = 0;    // length of the analysis window
    std::int64_t nFFT = 0;         // DFT length, even
    std::int64_t hop = 0;          // distance between frame centres
    std::int64_t nMels = 0;
    double fMin = 0;               // Hz, lower edge of the filterbank
    double fMax = 0;               // Hz, upper edge
    bool repeatPad = false;        // a short signal is repeated to fill the window
    MelScale melScale = MelScale::slaney;
    Resampler resampler = Resampler::polyphaseSinc;

    static const FrontEndConfig clap;
    static const FrontEndConfig builtIn;
    // `clap` with the filterbank and rate conversion of the published
    // checkpoint the CLAP embedder runs.
    static const FrontEndConfig clapCheckpoint;

    // Integer part of analysisSeconds x sampleRate; 0 when that is not a
    // finite, representable count.
    std::int64_t analysisSamples() const;
    std::int64_t nBins() const { return nFFT / 2 + 1; }
    std::int64_t frameCount() const { return hop > 0 ? analysisSamples() / hop + 1 : 0; }

    bool operator==(const FrontEndConfig&) const = default;
};

inline constexpr FrontEndConfig FrontEndConfig::clap{48000, 10.0, 1024, 480, 64, 50.0, 14000.0, true};
inline constexpr FrontEndConfig FrontEndConfig::builtIn{32000, 4.0, 1024, 320, 64, 50.0, 14000.0, false};
inline constexpr FrontEndConfig FrontEndConfig::clapCheckpoint{48000, 10.0, 1024, 480, 64, 50.0, 14000.0, true, MelScale::htk,
                                                        Resampler::soxrHighQuality};

struct FrontEndConfigHash {
    std::size_t operator()(const FrontEndConfig& config) const noexcept;
};

// Frames x bands decibel values, row-major by frame, never below -100.
struct MelSpectrogram {
    static constexpr std::int64_t nMels = 64;

    std::vector<float> values;
    std::int64_t frames = 0;
    std::int64_t validFrames = 0;   // leading frames computed from the signal; the rest are fill
    double validSeconds = 0;        // seconds of signal the spectrogram represents
    std::int64_t bands = 0;

    bool operator==(const MelSpectrogram&) const = default;
};

}  // namespace velk
