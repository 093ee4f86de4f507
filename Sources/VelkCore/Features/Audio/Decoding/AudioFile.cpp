/*
 * Makes sample buffers, words the errors of the audio readers and opens files through them.
 * AudioFile::open asks libsndfile and then FFmpeg, and each reader that declines leaves its reason
 * in a string. From those reasons one is chosen for the exception, phrased as a sentence if it is
 * one of the readers' own phrases and put in brackets otherwise. openRegularFile supplies a
 * checked descriptor.
 */
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>

#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

// All checks come before any allocation; a bad shape and a lack of memory both give nullopt, so
// callers cannot tell them apart.
std::optional<AudioPCMBuffer> AudioPCMBuffer::make(SampleFormat format, bool interleaved, double sampleRate,
                                                   int channels, std::int64_t frameCapacity) {
    if (channels < 1 || frameCapacity < 0 || frameCapacity > maxFrameCapacity || !(sampleRate > 0)) {
        return std::nullopt;
    }
    // The sample storage starts zeroed and frameLength starts at 0, which marks the buffer as
    // holding no frames yet.
    AudioPCMBuffer buffer;
    buffer.format = format;
    buffer.interleaved = interleaved;
    buffer.sampleRate = sampleRate;
    buffer.channels = channels;
    buffer.frameCapacity = frameCapacity;
    const auto samples = std::size_t(frameCapacity) * std::size_t(channels);
    try {
        switch (format) {
        case SampleFormat::float32: buffer.floats.resize(samples); break;
        case SampleFormat::int16: buffer.int16s.resize(samples); break;
        case SampleFormat::int32: buffer.int32s.resize(samples); break;
        }
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    } catch (const std::length_error&) {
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

// The unnamed bool only selects this overload, which takes a finished sentence. The public
// constructor would wrap the text in its own wording.
AudioFileError::AudioFileError(Case which, const std::string& sentence, bool) : Error(sentence), which_(which) {}

AudioFileError AudioFileError::damaged(Case which, const std::string& fault, const std::filesystem::path& file,
                                       std::string_view decoder, std::string_view decoderWords) {
    // The path and the decoder's words go to the log here, since the returned error carries
    // neither.
    Log::indexing().info(std::string(decoder) + " on " + file.string() + ": " + std::string(decoderWords));
    return withFault(which, fault);
}

AudioFileError AudioFileError::withFault(Case which, const std::string& fault) {
    // With `endsEarly` and Case::read the message is "The audio file could not be read: the file
    // ends inside its audio data."
    const std::string head =
        which == Case::open ? "The audio file could not be opened: " : "The audio file could not be read: ";
    return AudioFileError(which, head + fault + ".", true);
}

std::string AudioFileFault::damagedAt(std::string_view stream, double seconds, bool before) {
    char text[32];
    // to_chars ignores the locale, so the point stays a point: 3.5 gives "3.50". A negative time
    // is shown as "0.00".
    const auto end = std::to_chars(text, text + sizeof text, seconds < 0 ? 0.0 : seconds, std::chars_format::fixed, 2);
    return "the " + std::string(stream) + " stream is damaged " + (before ? "before " : "at ") +
           std::string(text, end.ptr) + " seconds";
}

// On success the caller owns the descriptor and must close it; on failure nothing is left open.
// Both out parameters may be null.
int openRegularFile(const std::filesystem::path& url, std::int64_t* size, std::string* error) {
    // Non-blocking so a FIFO under an audio name cannot hang the reader.
    const int fd = ::open(url.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (error) *error = std::strerror(errno);
        return -1;
    }
    struct stat st {};
    // The check uses the open descriptor, not the path, so it describes the very file that will be
    // read. A directory can be opened read-only and is turned away here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        if (error) *error = "not a regular file";
        return -1;
    }
    // Non-blocking mode was needed only for the opening; the other status flags are kept.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (size) *size = std::int64_t(st.st_size);
    return fd;
}

// Returns the first reader that accepts the file. Both reasons are kept until the end because the
// choice between them depends on what libsndfile said.
std::unique_ptr<AudioFile> AudioFile::open(const std::filesystem::path& url) {
    std::string sndError;
    if (auto file = openWithSndfile(url, &sndError)) return file;
    std::string ffError;
    if (auto file = openWithFFmpeg(url, &ffError)) return file;
    // libsndfile's answer, unless it did not know the format: then FFmpeg's,
    // which may have known the container and found it damaged.
    const std::string& why = sndError.empty() || sndError == AudioFileFault::notSound ? ffError : sndError;
    // The readers' own phrases about the file ("the file …") read as a
    // sentence; the system's words for a file it could not open stay as
    // they were.
    if (why.starts_with("the ")) throw AudioFileError::withFault(AudioFileError::Case::open, why);
    // Any other wording is added in brackets after the general sentence.
    throw AudioFileError(AudioFileError::Case::open, why);
}

}  // namespace velk
