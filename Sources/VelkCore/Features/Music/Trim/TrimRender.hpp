#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "VelkCore/Features/Audio/Denoise/DenoiseCache.hpp"
#include "VelkCore/Features/Music/Trim/AudioConvert.hpp"

namespace velk {

class AudioFile;
class DeepFilterNet;
struct SampleEdit;
struct SampleTrim;

// Where a region read gets the noise-reduced copy of a recording.
class NoiseReducedCopies {
public:
    virtual ~NoiseReducedCopies() = default;
    // The copy of `source`, rendered first when there is none. Throws.
    virtual std::filesystem::path copy(const std::filesystem::path& source) const = 0;
};

// Copies from a cache folder, rendered with the network `load` gives
// (DeepFilterNet::load when empty); the folder is trimmed to 8 GiB after a
// rendering. A source the cache cannot place throws AudioDecodeError::empty.
class CachedNoiseReducedCopies : public NoiseReducedCopies {
public:
    explicit CachedNoiseReducedCopies(DenoiseCache cache,
                                      std::function<std::shared_ptr<DeepFilterNet>()> load = {});
    std::filesystem::path copy(const std::filesystem::path& source) const override;

private:
    DenoiseCache cache_;
    std::function<std::shared_ptr<DeepFilterNet>()> load_;
};

// Which copies a region read mixes in when an edit asks for noise reduction:
// the shared cache, given copies, or none (the edit's noise reduction is then
// not applied, as in the plug-in host).
class DenoiseSource {
public:
    static DenoiseSource standard() { return DenoiseSource(nullptr, true); }
    static DenoiseSource given(std::shared_ptr<const NoiseReducedCopies> copies) {
        return DenoiseSource(std::move(copies), true);
    }
    static DenoiseSource given(const DenoiseCache& cache) {
        return given(std::make_shared<CachedNoiseReducedCopies>(cache));
    }
    static DenoiseSource none() { return DenoiseSource(nullptr, false); }

    bool reduces() const { return reduces_; }
    // The copies to use; the shared cache's for the standard choice.
    std::shared_ptr<const NoiseReducedCopies> copies() const;

private:
    DenoiseSource(std::shared_ptr<const NoiseReducedCopies> copies, bool reduces)
        : copies_(std::move(copies)), reduces_(reduces) {}
    std::shared_ptr<const NoiseReducedCopies> copies_;
    bool reduces_;
};

// A region of an audio file as the user hears it: read, mixed with the
// noise-reduced copy, edited, faded and optionally converted. Every player,
// loader and writer of a trimmed sound goes through here. Synchronous.
namespace TrimRender {

// The region start ..< end (seconds; an absent end is the file's end, a
// negative start counts from 0), cut to `maxSeconds`. Throws the reader's
// errors, AudioDecodeError::empty for an empty region, the noise reduction's
// errors, and the conversion's (with libsoxr's high quality).
std::shared_ptr<const AudioPCMBuffer> read(const std::filesystem::path& url, double start, std::optional<double> end,
                                           double fadeIn, double fadeOut, const std::optional<SampleEdit>& edit,
                                           const DenoiseSource& denoise = DenoiseSource::standard(),
                                           const std::optional<AudioBufferFormat>& convertTo = std::nullopt,
                                           std::optional<double> maxSeconds = std::nullopt);

// The same with the file already open, the edit's result held to
// `editFrameLimit` frames and no conversion.
std::shared_ptr<const AudioPCMBuffer> read(AudioFile& file, const std::filesystem::path& url, double start,
                                           std::optional<double> end, double fadeIn, double fadeOut,
                                           const std::optional<SampleEdit>& edit, const DenoiseSource& denoise,
                                           std::optional<double> maxSeconds, std::int64_t editFrameLimit);

// A trimmed sound as the sequencer plays it: 3 ms in, the trim's fade-out
// but at least 3 ms, its edit and the standard noise reduction, in `format`,
// at most `maxSeconds` from the trim's start. Throws as `read`.
std::shared_ptr<const AudioPCMBuffer> readTrimmed(const std::filesystem::path& url, const SampleTrim& trim,
                                                  const AudioBufferFormat& format, double maxSeconds);

// Frames first ..< last of a file of `length` frames at `rate`, as `read`
// counts them (toward zero); last ≤ first means an empty region.
struct FrameRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::int64_t count() const { return last - first; }
};
FrameRange frameRange(std::int64_t length, double rate, double start, std::optional<double> end,
                      std::optional<double> maxSeconds);

// Linear fades in place: the fade-in covers at most half the frames and the
// fade-out at most what the fade-in leaves; the first frame of a fade-in and
// the last of a fade-out become silent.
void applyFades(AudioPCMBuffer& buffer, double fadeIn, double fadeOut);

// The same fades for a span read chunk by chunk: the planar float buffer
// holds the span's frames from `position` on; the span is `length` frames
// long. The fade-in takes min(length / 2, fadeInFrames) frames and the
// fade-out min(what is left, fadeOutFrames); both may touch a frame. The
// span's first and last frames become 0 and frames outside the fades are
// untouched.
void applyChunkFades(AudioPCMBuffer& buffer, std::int64_t position, std::int64_t length, std::int64_t fadeInFrames,
                     std::int64_t fadeOutFrames);

}  // namespace TrimRender

}  // namespace velk
