#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// Samples of one or more channels in memory, as the file readers and the
// mono conversion exchange them. Planar buffers keep channel c at
// c × frameCapacity; interleaved ones keep frames one after the other.
struct AudioPCMBuffer {
    enum class SampleFormat { float32, int16, int32 };

    SampleFormat format = SampleFormat::float32;
    bool interleaved = false;
    double sampleRate = 0;
    int channels = 0;
    std::int64_t frameCapacity = 0;
    std::int64_t frameLength = 0;
    std::vector<float> floats;
    std::vector<std::int16_t> int16s;
    std::vector<std::int32_t> int32s;

    // Largest frame capacity one buffer holds.
    static constexpr std::int64_t maxFrameCapacity = 0xFFFFFFFFll;

    // Nothing when the shape is invalid or the memory cannot be had.
    static std::optional<AudioPCMBuffer> make(SampleFormat format, bool interleaved, double sampleRate,
                                              int channels, std::int64_t frameCapacity);
    // Planar single precision: what the readers deliver.
    static std::optional<AudioPCMBuffer> makeProcessing(double sampleRate, int channels,
                                                        std::int64_t frameCapacity) {
        return make(SampleFormat::float32, false, sampleRate, channels, frameCapacity);
    }

    bool isPlanarFloat() const { return format == SampleFormat::float32 && !interleaved; }
    float* floatChannel(int c) { return floats.data() + std::size_t(c) * std::size_t(frameCapacity); }
    const float* floatChannel(int c) const {
        return floats.data() + std::size_t(c) * std::size_t(frameCapacity);
    }
};

// A failure of the audio file readers (opening or reading).
class AudioFileError : public Error {
public:
    enum class Case { open, read };
    AudioFileError(Case which, const std::string& detail);
    // What is wrong with the file (`fault`, a phrase for the user) when a
    // decoder failed on it; the decoder's own words go to the log only.
    static AudioFileError damaged(Case which, const std::string& fault, const std::filesystem::path& file,
                                  std::string_view decoder, std::string_view decoderWords);
    // "The audio file could not be opened: <fault>." (or read).
    static AudioFileError withFault(Case which, const std::string& fault);
    Case which() const { return which_; }

private:
    AudioFileError(Case which, const std::string& sentence, bool);
    Case which_;
};

// The phrases of AudioFileError::damaged shared by the readers.
namespace AudioFileFault {
inline constexpr const char* notSound = "the file is not a sound file this program can read";
inline constexpr const char* endsEarly = "the file ends inside its audio data";
// "the <stream> stream is damaged at <seconds> seconds" ("before" when
// `before`: a seek there failed).
std::string damagedAt(std::string_view stream, double seconds, bool before = false);
}  // namespace AudioFileFault

// An audio file open for reading, decoded to planar single-precision samples
// at the file's own rate. libsndfile reads WAV, AIFF, CAF, FLAC and MP3;
// FFmpeg reads the rest (AAC/M4A, ALAC). One caller at a time.
class AudioFile {
public:
    virtual ~AudioFile() = default;

    // Throws AudioFileError(open) when no reader takes the file.
    static std::unique_ptr<AudioFile> open(const std::filesystem::path& url);

    virtual double sampleRate() const = 0;
    virtual int channels() const = 0;
    // The exact length in frames; formats whose headers can only estimate it
    // (MP3, AAC) are counted by decoding once, on the first call.
    virtual std::int64_t length() = 0;
    virtual std::int64_t framePosition() const = 0;
    // Clamped to 0 … length.
    virtual void setFramePosition(std::int64_t frame) = 0;
    // Reads up to min(frames, buffer capacity) frames from the position into a
    // planar float buffer of this file's channels, setting its frame length
    // (0 at the end). Throws AudioFileError(read).
    virtual void read(AudioPCMBuffer& into, std::int64_t frames) = 0;

    // Which library reads this file ("sndfile" or "ffmpeg").
    virtual const char* readerName() const = 0;

    // Whether the file stores plain linear PCM (integer or float samples,
    // not FLAC, ALAC or a lossy code): such files seek and read cheaply
    // enough to be read by several workers at once.
    virtual bool isLinearPCM() const { return false; }
};

// A read-only descriptor of a regular file (never blocking on a FIFO) and
// its size, or -1 with the reason in `error`.
int openRegularFile(const std::filesystem::path& url, std::int64_t* size, std::string* error);

// The readers, for callers and tests that want one in particular; nothing
// when that library cannot open the file.
std::unique_ptr<AudioFile> openWithSndfile(const std::filesystem::path& url, std::string* error = nullptr);
std::unique_ptr<AudioFile> openWithFFmpeg(const std::filesystem::path& url, std::string* error = nullptr);

// One metadata entry of a media container, as FFmpeg names it.
struct MediaMetadataEntry {
    std::string key;
    std::string value;

    bool operator==(const MediaMetadataEntry&) const = default;
};

// The metadata entries FFmpeg reads from a container (MP4, QuickTime, CAF,
// AAC and the other types it opens for us): the container's own first, then
// each stream's, in order. Nothing when the file cannot be opened.
std::optional<std::vector<MediaMetadataEntry>> mediaMetadataEntries(const std::filesystem::path& url);

}  // namespace velk
