/*
 * Interleaves planar float channels into a scratch vector kept between calls, as floats or
 * left-aligned 32-bit integers, and passes each block to libsndfile in one call. The whole-buffer
 * write goes through the ranged one, while 16-bit frames skip the scratch. Both routes end in the
 * frame-count check that throws on a short write.
 */
#include "VelkCore/Features/Library/Export/SndfileSampleWriter.hpp"

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"

namespace velk {

namespace {

int subtype(int container, ExportFormat::SampleFormat format) {
    if (format.isFloat) return SF_FORMAT_FLOAT;
    // The mask drops endianness bits, so a WAV with one still matches; WAV holds 8-bit samples
    // unsigned.
    if (format.depth == 8)
        return (container & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8;
    return format.depth == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24;
}

}  // namespace

SndfileSampleWriter::SndfileSampleWriter(const std::filesystem::path& path, int container,
                                         ExportFormat::SampleFormat format, int channels, double rate)
    : file_(path, container | subtype(container, format), channels, rate),
      depth_(format.depth),
      isFloat_(format.isFloat) {}

void SndfileSampleWriter::writeShorts(const std::int16_t* frames, std::int64_t count) {
    SndfileOutput::expectFrames(sf_writef_short(file_.get(), frames, sf_count_t(count)), sf_count_t(count));
}

void SndfileSampleWriter::write(const AudioPCMBuffer& buffer) { write(buffer, 0, buffer.frameLength); }

void SndfileSampleWriter::write(const AudioPCMBuffer& buffer, std::int64_t from, std::int64_t count) {
    const auto channels = std::size_t(buffer.channels);
    const auto frames = std::size_t(count);
    // Only the vector for this file's sample type grows; later blocks no larger reuse its memory.
    if (isFloat_) floats_.resize(frames * channels);
    else ints_.resize(frames * channels);
    for (std::size_t c = 0; c < channels; ++c) {
        const float* samples = buffer.floatChannel(int(c)) + from;
        if (isFloat_) {
            for (std::size_t f = 0; f < frames; ++f) floats_[f * channels + c] = samples[f];
        } else if (depth_ == 8) {
            // Starting at c with a stride of channels interleaves: in stereo, frame 3 of channel 1
            // lands at index 7. Full scale 1.0 becomes 128, clipped to 127.
            toIntegers<8>(samples, frames, channels, ints_.data() + c);
        } else if (depth_ == 16) {
            toIntegers<16>(samples, frames, channels, ints_.data() + c);
        } else {
            toIntegers<24>(samples, frames, channels, ints_.data() + c);
        }
    }
    const sf_count_t wrote = isFloat_ ? sf_writef_float(file_.get(), floats_.data(), sf_count_t(frames))
                                      : sf_writef_int(file_.get(), ints_.data(), sf_count_t(frames));
    SndfileOutput::expectFrames(wrote, sf_count_t(frames));
}

}  // namespace velk
