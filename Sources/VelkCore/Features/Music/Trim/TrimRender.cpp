/*
 * Cuts a region out of an audio file and gives it the noise reduction, edit, fades and format the
 * caller asks for, in that order. The path form of read opens the file and passes it to the
 * open-file form, which does all but the conversion. The noise-reduced copy is addressed by the
 * source's frame positions, so it has to be mixed in before the edit runs, and the fades come
 * after the edit so that they fall on the ends of its result. frameRange settles which frames are
 * read.
 */
#include "VelkCore/Features/Music/Trim/TrimRender.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Trim/EditRender.hpp"
#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/Audio/AudioTime.hpp"

namespace velk {

namespace {

const char* const copyMismatch = "the noise-reduced copy does not match the file";

// Blends `amount` of the copy's frames from `first` on into `buffer`; frames
// beyond a shorter copy keep the unprocessed sound.
void mixNoiseReduced(AudioPCMBuffer& buffer, double amount, const std::filesystem::path& copyPath,
                     std::int64_t first) {
    auto copy = AudioFile::open(copyPath);
    if (copy->channels() != buffer.channels || !buffer.isPlanarFloat())
        throw AudioDecodeError::conversion(copyMismatch);
    auto scratch = AudioPCMBuffer::makeProcessing(copy->sampleRate(), copy->channels(), buffer.frameLength);
    if (!scratch) throw AudioDecodeError::conversion(copyMismatch);
    // The position comes from the source and is used unchanged, so the copy must line up with it
    // frame for frame.
    copy->setFramePosition(first);
    copy->read(*scratch, buffer.frameLength);
    if (!scratch->isPlanarFloat()) throw AudioDecodeError::conversion("the noise-reduced copy cannot be read");
    const std::int64_t frames = std::min(buffer.frameLength, scratch->frameLength);
    // The two weights add up to 1: an amount of 0.25 gives 0.75 of the original plus 0.25 of the
    // copy.
    const auto wet = float(amount);
    const float dry = float(1 - amount);
    for (int c = 0; c < buffer.channels; ++c) {
        float* to = buffer.floatChannel(c);
        const float* from = scratch->floatChannel(c);
        for (std::int64_t i = 0; i < frames; ++i) to[i] = to[i] * dry + from[i] * wet;
    }
}

}  // namespace

CachedNoiseReducedCopies::CachedNoiseReducedCopies(DenoiseCache cache,
                                                   std::function<std::shared_ptr<DeepFilterNet>()> load)
    : cache_(std::move(cache)), load_(std::move(load)) {}

std::filesystem::path CachedNoiseReducedCopies::copy(const std::filesystem::path& source) const {
    if (!cache_.location(source)) throw AudioDecodeError::empty();
    return cache_.render(source, {}, {}, load_);
}

// Null comes back only when reduction is off, so callers check reduces() first. A null pointer
// passed to given() ends up at the standard cache too.
std::shared_ptr<const NoiseReducedCopies> DenoiseSource::copies() const {
    if (copies_ || !reduces_) return copies_;
    return std::make_shared<CachedNoiseReducedCopies>(DenoiseCache::standard());
}

namespace TrimRender {

// With 1000 frames at 100 per second, start 2, end 5 and a limit of 1 second, the range goes from
// 200..500 to 200..300.
FrameRange frameRange(std::int64_t length, double rate, double start, std::optional<double> end,
                      std::optional<double> maxSeconds) {
    FrameRange range;
    range.first = std::clamp<std::int64_t>(AudioTime::frameCount(start, rate, RoundingRule::towardZero), 0, length);
    range.last = length;
    // An end before the start is raised to first, which gives a count of 0 that read rejects as
    // empty.
    if (end)
        range.last = std::min(length, std::max(range.first, AudioTime::frameCount(*end, rate, RoundingRule::towardZero)));
    if (maxSeconds)
        range.last = std::min(range.last,
                              range.first + AudioTime::frameCount(*maxSeconds, rate, RoundingRule::towardZero));
    return range;
}

std::shared_ptr<const AudioPCMBuffer> read(AudioFile& file, const std::filesystem::path& url, double start,
                                           std::optional<double> end, double fadeIn, double fadeOut,
                                           const std::optional<SampleEdit>& edit, const DenoiseSource& denoise,
                                           std::optional<double> maxSeconds, std::int64_t editFrameLimit) {
    const FrameRange range = frameRange(file.length(), file.sampleRate(), start, end, maxSeconds);
    if (range.count() <= 0 || range.count() > AudioPCMBuffer::maxFrameCapacity) throw AudioDecodeError::empty();
    auto region = AudioPCMBuffer::makeProcessing(file.sampleRate(), file.channels(), range.count());
    if (!region) throw AudioDecodeError::empty();
    file.setFramePosition(range.first);
    file.read(*region, range.count());

    auto owned = std::make_shared<AudioPCMBuffer>(std::move(*region));
    // copies() is reached only once reduces() is true, since it would otherwise return null.
    if (edit && edit->noiseReduction > 0 && denoise.reduces())
        mixNoiseReduced(*owned, edit->noiseReduction, denoise.copies()->copy(url), range.first);
    std::shared_ptr<const AudioPCMBuffer> buffer = std::move(owned);
    if (edit) buffer = EditRender::apply(buffer, *edit, editFrameLimit);
    // Either the region made above or the edit's new buffer: held only here.
    applyFades(*std::const_pointer_cast<AudioPCMBuffer>(buffer), fadeIn, fadeOut);
    return buffer;
}

std::shared_ptr<const AudioPCMBuffer> read(const std::filesystem::path& url, double start, std::optional<double> end,
                                           double fadeIn, double fadeOut, const std::optional<SampleEdit>& edit,
                                           const DenoiseSource& denoise,
                                           const std::optional<AudioBufferFormat>& convertTo,
                                           std::optional<double> maxSeconds) {
    auto file = AudioFile::open(url);
    auto buffer =
        read(*file, url, start, end, fadeIn, fadeOut, edit, denoise, maxSeconds, EditRender::playbackFrameLimit);
    if (convertTo) return AudioConvert::convert(buffer, *convertTo, false);
    return buffer;
}

std::shared_ptr<const AudioPCMBuffer> readTrimmed(const std::filesystem::path& url, const SampleTrim& trim,
                                                  const AudioBufferFormat& format, double maxSeconds) {
    // The limit applies to the source frames read, before the edit. When it cuts the region short,
    // the fade-out falls at the cut.
    return read(url, trim.start, trim.end, SampleTrim::declick, std::max(trim.fadeOut, SampleTrim::declick), trim.edit,
                DenoiseSource::standard(), format, maxSeconds);
}

void applyFades(AudioPCMBuffer& buffer, double fadeIn, double fadeOut) {
    if (!buffer.isPlanarFloat() || buffer.channels < 1) return;
    auto framesOf = [&](double seconds) {
        const double frames = std::max(seconds, 0.0) * buffer.sampleRate;
        // Capping before the cast keeps a huge value from overflowing the integer; an infinite or
        // NaN time counts as the whole buffer.
        return std::isfinite(frames) ? std::int64_t(std::min(frames, double(buffer.frameLength))) : buffer.frameLength;
    };
    // Fades of 800 frames each on a 1000-frame buffer become 500 and 500.
    const std::int64_t in = std::min(framesOf(fadeIn), buffer.frameLength / 2);
    const std::int64_t out = std::min(framesOf(fadeOut), buffer.frameLength - in);
    for (int c = 0; c < buffer.channels; ++c) {
        float* x = buffer.floatChannel(c);
        // A fade of 4 frames gives gains 0, 0.25, 0.5 and 0.75, reaching 1 on the frame after it.
        // A length of 0 skips the loop and its division.
        for (std::int64_t j = 0; j < in; ++j) x[j] *= float(j) / float(in);
        float* last = x + buffer.frameLength - 1;
        for (std::int64_t j = 0; j < out; ++j) last[-j] *= float(j) / float(out);
    }
}

void applyChunkFades(AudioPCMBuffer& buffer, std::int64_t position, std::int64_t length, std::int64_t fadeInFrames,
                     std::int64_t fadeOutFrames) {
    if (!buffer.isPlanarFloat() || buffer.floats.empty() || length <= 0) return;
    // The limits come from the whole span, not this chunk, so the gains do not depend on how the
    // span is divided.
    const std::int64_t fadeIn = std::clamp<std::int64_t>(fadeInFrames, 0, length / 2);
    const std::int64_t fadeOut = std::clamp<std::int64_t>(fadeOutFrames, 0, length - fadeIn);
    auto fade = [&](std::int64_t i) {
        const std::int64_t f = position + i;
        const std::int64_t g = length - f - 1;
        float gain = 1;
        if (f < fadeIn) gain *= float(f) / float(fadeIn);
        if (g < fadeOut) gain *= float(g) / float(fadeOut);
        if (gain != 1)
            for (int c = 0; c < buffer.channels; ++c) buffer.floatChannel(c)[i] *= gain;
    };
    // Span positions become buffer indexes here. For a span of 1000 with fades of 100 and 200, a
    // chunk of 800 frames from position 50 fades indexes 0 to 49 and 750 to 799.
    const std::int64_t inEnd = std::clamp<std::int64_t>(fadeIn - position, 0, buffer.frameLength);
    const std::int64_t outStart = std::clamp<std::int64_t>(length - fadeOut - position, inEnd, buffer.frameLength);
    for (std::int64_t i = 0; i < inEnd; ++i) fade(i);
    for (std::int64_t i = outStart; i < buffer.frameLength; ++i) fade(i);
}

}  // namespace TrimRender

}  // namespace velk
