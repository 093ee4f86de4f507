/*
 * Allocates sample buffers of a checked shape, words the reader errors and picks the library that
 * opens a file. A buffer that cannot be made comes back as nullopt, while a file that neither
 * reader takes ends in an AudioFileError.
 */
#include "VelkCore/Features/Audio/Audio/AudioFile.hpp"

#include <new>

namespace velk {

std::optional<AudioPCMBuffer> AudioPCMBuffer::make(SampleFormat format, bool interleaved, double sampleRate,
                                                   int channels, std::int64_t frameCapacity) {
    // Written as !(sampleRate > 0) so that NaN is refused along with zero and negative rates.
    if (channels < 1 || frameCapacity < 0 || frameCapacity > maxFrameCapacity || !(sampleRate > 0)) {
        return std::nullopt;
    }
    AudioPCMBuffer buffer;
    buffer.format = format;
    buffer.interleaved = interleaved;
    buffer.sampleRate = sampleRate;
    buffer.channels = channels;
    buffer.frameCapacity = frameCapacity;
    // Two channels of 65536 frames need 131072 samples. A capacity of 0 is valid and gives empty
    // storage.
    const auto samples = std::size_t(frameCapacity) * std::size_t(channels);
    try {
        // Only the vector that matches the format is sized, and resize fills it with zeros.
        // frameLength stays 0 until someone stores frames.
        switch (format) {
        case SampleFormat::float32: buffer.floats.resize(samples); break;
        case SampleFormat::int16: buffer.int16s.resize(samples); break;
        case SampleFormat::int32: buffer.int32s.resize(samples); break;
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
        // resize throws length_error rather than bad_alloc when the count exceeds what a vector
        // can ever hold.
        return std::nullopt;
    }
    return buffer;
}

namespace {
std::string fileErrorText(AudioFileError::Case which, const std::string& detail) {
    std::string text = which == AudioFileError::Case::open ? "The audio file could not be opened"
                                                           : "The audio file could not be read";
    if (!detail.empty()) text += " (" + detail + ")";
    return text + ".";
}
}  // namespace

AudioFileError::AudioFileError(Case which, const std::string& detail)
    : Error(fileErrorText(which, detail)), which_(which) {}

// The order matters: FFmpeg is tried only after libsndfile has declined, and the first reader that
// succeeds is returned with ownership.
std::unique_ptr<AudioFile> AudioFile::open(const std::filesystem::path& url) {
    std::string sndError;
    if (auto file = openWithSndfile(url, &sndError)) return file;
    std::string ffError;
    if (auto file = openWithFFmpeg(url, &ffError)) return file;
    // libsndfile's word is usually the clearer one (no such file, unknown format).
    throw AudioFileError(AudioFileError::Case::open, sndError.empty() ? ffError : sndError);
}

}  // namespace velk
