/*
 * Renders one source into a file of the join's format, and measures the gain that matches a
 * sound's level. An edited sound is read, converted and written whole; any other streams through a
 * SpanReader, which fades the edges of a trimmed span, and then through a converter unless the
 * file already has the right format. The level matcher reads its file twice, first for the peaks
 * and then for the loudness. Cancellation is polled at each chunk read, or before and after the
 * whole render of an edited sound.
 */
#include "VelkCore/Features/Music/Join/JoinSourceRenderer.hpp"

#include <algorithm>
#include <cmath>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Descriptors/LoudnessMatch.hpp"
#include "VelkCore/Features/Library/Export/SndfileSampleWriter.hpp"
#include "VelkCore/Features/Music/Join/JoinExporter.hpp"
#include "VelkCore/Features/Music/Trim/EditRender.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"

namespace velk {

namespace {

using JoinSourceRenderer::chunkFrames;

// A trim fitted to the file ends at its duration in seconds, which in frames
// can fall a hair short of the last frame: that end is the file's own.
std::optional<double> keptEnd(const SampleTrim& trim, AudioFile& file) {
    // Having no end stands for the end of the file, which spares a conversion from seconds back to
    // frames.
    if (trim.end >= double(file.length()) / file.sampleRate()) return std::nullopt;
    return trim.end;
}

// Throws when no buffer can be made, so callers can use the result unchecked.
AudioPCMBuffer makeBuffer(double rate, int channels, std::int64_t frames) {
    auto buffer = AudioPCMBuffer::makeProcessing(rate, channels, frames);
    if (!buffer) throw AudioDecodeError::empty();
    return std::move(*buffer);
}

void writeChunked(SndfileSampleWriter& writer, const AudioPCMBuffer& buffer) {
    for (std::int64_t at = 0; at < buffer.frameLength; at += chunkFrames)
        writer.write(buffer, at, std::min(chunkFrames, buffer.frameLength - at));
}

// An edited sound changes length and timing, so it is rendered whole.
void writeEdited(AudioFile& file, const JoinSource& source, const SampleTrim& trim, const AudioBufferFormat& format,
                 const std::filesystem::path& to, const CancelToken* cancel, const DenoiseSource& denoise) {
    checkCancelled(cancel);
    auto buffer = TrimRender::read(file, source.url, trim.start, keptEnd(trim, file),
                                   JoinSourceRenderer::edgeFadeSeconds, trim.effectiveFadeOut(), trim.edit, denoise, std::nullopt,
                                   EditRender::exportFrameLimit);
    buffer = AudioConvert::convert(buffer, format, true);
    // The writer is created only after the render, the conversion and this check, so a failure or
    // cancellation up to here creates no output file.
    checkCancelled(cancel);
    auto writer = JoinExporter::create(to, JoinExporter::settings(format));
    writeChunked(*writer, *buffer);
    writer->close();
}

// Reads the kept span chunk by chunk, fading its edges when the source is trimmed.
class SpanReader {
public:
    // Holds the file by reference and relies on its read position, so the file must outlive the
    // reader and nothing else may seek or read it between calls to next.
    SpanReader(AudioFile& file, const TrimRender::FrameRange& range, const std::optional<SampleTrim>& trim,
               const CancelToken* cancel)
        : file_(file), range_(range), position_(range.first), cancel_(cancel),
          chunk_(makeBuffer(file.sampleRate(), file.channels(), chunkFrames)) {
        if (trim) fade_ = JoinSourceRenderer::chunkFade(range.count(), file.sampleRate(), trim->fadeOut);
        file_.setFramePosition(range.first);
    }

    // The next chunk, or nothing at the end of the span.
    const AudioPCMBuffer* next() {
        // The returned pointer is to the reader's single chunk, which the next call overwrites.
        if (position_ >= range_.last) return nullptr;
        checkCancelled(cancel_);
        chunk_.frameLength = 0;
        file_.read(chunk_, std::min(chunkFrames, range_.last - position_));
        // The range promises more frames here, so an empty read means the file ended early; going
        // on would repeat the same position without end.
        if (chunk_.frameLength <= 0) throw JoinError::verificationFailed();
        // The fades need the position within the kept span, not the file: for a span starting at
        // frame 1,000, the first chunk is at 0.
        if (fade_)
            TrimRender::applyChunkFades(chunk_, position_ - range_.first, range_.count(), fade_->fadeIn,
                                        fade_->fadeOut);
        // Advances by what was read, not by what was asked for, so the next call picks up after a
        // short read.
        position_ += chunk_.frameLength;
        return &chunk_;
    }

private:
    AudioFile& file_;
    TrimRender::FrameRange range_;
    std::int64_t position_;
    const CancelToken* cancel_;
    AudioPCMBuffer chunk_;
    std::optional<JoinSourceRenderer::ChunkFade> fade_;
};

// A plain sound streams: copied when it already has the output's rate and
// channels, else through the converter a chunk at a time.
void writePlain(AudioFile& file, const JoinSource& source, const AudioBufferFormat& format,
                const std::filesystem::path& to, const CancelToken* cancel) {
    const auto range = source.trim ? TrimRender::frameRange(file.length(), file.sampleRate(), source.trim->start,
                                                            keptEnd(*source.trim, file), std::nullopt)
                                   : TrimRender::FrameRange{0, file.length()};
    if (range.count() < 1) throw AudioDecodeError::empty();
    SpanReader reader(file, range, source.trim, cancel);
    // Both rate and channels must match for chunks to go to the writer unconverted; a 44,100 Hz
    // stereo file still needs the converter when the join is mono.
    const bool copies = AudioBufferFormat::processing(file.sampleRate(), file.channels()) == format;
    std::optional<AudioConvert::Stream> stream;
    if (!copies) stream.emplace(file.sampleRate(), file.channels(), format, true);
    AudioPCMBuffer out = makeBuffer(format.sampleRate, format.channels, chunkFrames);
    auto writer = JoinExporter::create(to, JoinExporter::settings(format));

    auto put = [&](const std::vector<std::vector<float>>& made) {
        std::size_t frames = made.empty() ? 0 : made.front().size();
        for (const auto& m : made) frames = std::min(frames, m.size());
        // Raising the rate makes more frames than went in, about twice as many from 22,050 to
        // 44,100 Hz, so the buffer grows when needed and is kept for later chunks.
        if (std::int64_t(frames) > out.frameCapacity) out = makeBuffer(format.sampleRate, format.channels, frames);
        AudioConvert::Stream::store(out, made);
        writer->write(out);
    };
    while (const AudioPCMBuffer* chunk = reader.next()) {
        if (copies) writer->write(*chunk);
        else put(stream->process(*chunk, false));
    }
    // The converter can hold back frames between calls. An empty chunk marked as the last one
    // draws them out; without it the end of the sound could be cut off.
    if (stream) {
        auto empty = makeBuffer(file.sampleRate(), file.channels(), 1);
        empty.frameLength = 0;
        put(stream->process(empty, true));
    }
    writer->close();
}

}  // namespace

namespace JoinSourceRenderer {

ChunkFade chunkFade(std::int64_t keptFrames, double rate, double fadeOutSeconds) {
    ChunkFade fade;
    // The fade-in takes at most half of the span and the fade-out at most the rest, so they cannot
    // overlap. A 5-frame span shorter than either fade gets 2 frames in and 3 out.
    fade.fadeIn = std::min(keptFrames / 2, std::int64_t(rate * edgeFadeSeconds));
    // Even a trim without a fade-out gets the short edge fade, as far as the span has room for it.
    fade.fadeOut = std::min(keptFrames - fade.fadeIn, std::int64_t(rate * std::max(fadeOutSeconds, edgeFadeSeconds)));
    return fade;
}

void write(const JoinSource& source, const AudioBufferFormat& format, const std::filesystem::path& to,
           const CancelToken* cancel, const DenoiseSource& denoise) {
    auto file = AudioFile::open(source.url);
    // A trim with a neutral edit still streams, so denoise is used only for edited sounds.
    if (source.trim && !source.trim->edit.isNeutral())
        writeEdited(*file, source, *source.trim, format, to, cancel, denoise);
    else
        writePlain(*file, source, format, to, cancel);
}

}  // namespace JoinSourceRenderer

namespace JoinLevelMatcher {

float gainDB(const std::filesystem::path& url, const CancelToken* cancel) {
    auto file = AudioFile::open(url);
    const std::int64_t length = file->length();
    // 0 dB leaves the level as it is, and is the answer for an empty file, a missing buffer and
    // near silence.
    if (length <= 0) return 0;
    auto made = AudioPCMBuffer::makeProcessing(file->sampleRate(), file->channels(), chunkFrames);
    if (!made) return 0;
    AudioPCMBuffer& buffer = *made;
    std::vector<float> mix(static_cast<std::size_t>(chunkFrames));

    // Calls `use` with each read's mix (the mean of the channels).
    auto pass = [&](auto&& use) {
        // Rewinds so that each pass covers the whole file. Only the first frames entries of mix
        // belong to the current read when use is called.
        file->setFramePosition(0);
        for (std::int64_t position = 0; position < length;) {
            checkCancelled(cancel);
            buffer.frameLength = 0;
            file->read(buffer, std::min(chunkFrames, length - position));
            if (buffer.frameLength <= 0 || !buffer.isPlanarFloat()) throw JoinError::verificationFailed();
            const auto frames = std::size_t(buffer.frameLength);
            const float share = 1.0f / float(buffer.channels);
            std::fill_n(mix.begin(), frames, 0.0f);
            for (int c = 0; c < buffer.channels; ++c) {
                const float* x = buffer.floatChannel(c);
                for (std::size_t f = 0; f < frames; ++f) mix[f] += x[f] * share;
            }
            use(frames);
            position += buffer.frameLength;
        }
    };

    // The two peaks can differ widely: stereo samples of 0.8 and -0.8 give a sample peak of 0.8
    // but a mix of 0.
    float samplePeak = 0, mixPeak = 0;
    pass([&](std::size_t frames) {
        for (int c = 0; c < buffer.channels; ++c) {
            const float* x = buffer.floatChannel(c);
            for (std::size_t f = 0; f < frames; ++f) samplePeak = std::max(samplePeak, std::fabs(x[f]));
        }
        for (std::size_t f = 0; f < frames; ++f) mixPeak = std::max(mixPeak, std::fabs(mix[f]));
    });
    // This also keeps the logarithm below away from zero.
    if (samplePeak <= 1e-6f) return 0;

    // The loudness meter takes the mix's peak before any samples, which is why the file is read
    // twice. The floor covers channels that cancel out in the mix.
    GatedLoudness level(std::max(mixPeak, 1e-6f));
    pass([&](std::size_t frames) { level.add(mix.data(), frames); });
    // The loudness comes from the mix, but the peak from the single channels, in decibels: 0.5
    // becomes about -6.
    return LoudnessMatch::gainDB(level.decibels(), 20.0 * std::log10(double(samplePeak)));
}

}  // namespace JoinLevelMatcher

}  // namespace velk
