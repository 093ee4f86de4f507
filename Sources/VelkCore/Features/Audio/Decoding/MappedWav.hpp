#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "VelkCore/Features/Audio/FrontEnd/LoudnessEnvelope.hpp"
#include "VelkCore/Support/Audio/WavChunks.hpp"

namespace velk {

class ReadOnlyFile;

// A worker's reusable scratch for the WAV fast road: file bytes and mono
// floats. Blocks only grow (doubling, at least 64 Ki elements) and are
// reused from file to file, so indexing allocates nothing per file once
// they are big enough. One owner at a time; what is read into it stays valid
// until the next read.
class WavReadBuffer {
public:
    // Whole files larger than this are never read into the buffer.
    static constexpr std::int64_t maxFileBytes = 4 * 1024 * 1024;

    WavReadBuffer() = default;
    WavReadBuffer(const WavReadBuffer&) = delete;
    WavReadBuffer& operator=(const WavReadBuffer&) = delete;

    // The first `count` bytes of an open file read into the buffer (at most
    // maxFileBytes); nothing when the read comes up short.
    std::optional<std::span<const std::uint8_t>> read(const ReadOnlyFile& file, std::size_t count);
    // At least `count` floats of scratch; contents unspecified.
    float* monoScratch(std::int64_t count);

    std::size_t capacity() const { return capacity_; }
    std::size_t monoCapacity() const { return monoCapacity_; }

private:
    std::unique_ptr<std::uint8_t[]> storage_;
    std::size_t capacity_ = 0;
    std::unique_ptr<float[]> monoStorage_;
    std::size_t monoCapacity_ = 0;
};

// The bytes of a WAV file: held in memory (the worker's buffer or a block of
// its own) or, for files above the whole-read bounds, read on demand with
// positioned reads, so a long recording never sits whole in memory and a
// file truncated meanwhile gives a short read rather than a crash.
class WavBytes {
public:
    enum class Road { buffer, freshRead, fileView };

    WavBytes() = default;
    static WavBytes inBuffer(std::span<const std::uint8_t> bytes);
    static WavBytes owned(std::shared_ptr<const std::uint8_t[]> block, std::size_t size);
    static WavBytes fileView(std::shared_ptr<const ReadOnlyFile> file, std::int64_t size);

    Road road() const { return road_; }
    std::int64_t size() const { return size_; }
    // All bytes, when they are in memory.
    std::optional<std::span<const std::uint8_t>> whole() const;
    // Copies `count` bytes from `offset`; false when they are not all there
    // (outside the file, or a read that fails or comes up short).
    bool read(std::int64_t offset, void* into, std::size_t count) const;

private:
    Road road_ = Road::buffer;
    std::span<const std::uint8_t> memory_;
    std::shared_ptr<const std::uint8_t[]> block_;
    std::shared_ptr<const ReadOnlyFile> file_;
    std::int64_t size_ = 0;
};

// Header facts of a WAV file.
struct WavFileInfo {
    double duration = 0;  // seconds
    double sampleRate = 0;
    int channels = 0;

    bool operator==(const WavFileInfo&) const = default;
};

// The extra chunks of a WAV file with their payloads in memory: a view of
// the file's own bytes when they are held whole, else the payloads fetched
// within the metadata-only read's caps. Each chunk's dataStart is an offset
// into bytes().
class WavChunkBytes {
public:
    WavChunkBytes() = default;
    WavChunkBytes(std::span<const std::uint8_t> view, std::vector<WavChunk> chunks)
        : view_(view), chunks_(std::move(chunks)) {}
    explicit WavChunkBytes(WavMetadata owned)
        : owned_(std::move(owned.data)), view_(owned_), chunks_(std::move(owned.chunks)) {}
    WavChunkBytes(const WavChunkBytes&) = delete;
    WavChunkBytes& operator=(const WavChunkBytes&) = delete;
    WavChunkBytes(WavChunkBytes&&) = default;
    WavChunkBytes& operator=(WavChunkBytes&&) = default;

    std::span<const std::uint8_t> bytes() const { return view_; }
    const std::vector<WavChunk>& chunks() const { return chunks_; }

private:
    std::vector<std::uint8_t> owned_;
    std::span<const std::uint8_t> view_;
    std::vector<WavChunk> chunks_;
};

// The fast road for plain WAV files: the file's bytes, its chunks walked and
// its format checked, so samples convert straight from the file. Anything it
// cannot handle gives nothing and the caller uses the general decoder.
struct MappedWav {
    enum class Encoding { pcm8, pcm16, pcm24, pcm32, float32 };

    WavBytes data;
    std::vector<WavChunk> chunks;  // every chunk but "fmt " and "data", in file order
    bool hasExtraChunks = false;
    Encoding encoding = Encoding::pcm16;
    int channels = 0;           // 1 to 64
    double sampleRate = 0;      // at least 1
    int blockAlign = 0;         // channels x bytes per sample
    std::int64_t dataOffset = 0;
    std::int64_t totalFrames = 0;  // whole frames, at least 1

    // Opens a WAV file ("wav", "wave" or "bwf" by name). The file is opened
    // once and read by positioned reads: with a buffer, files up to 4 MiB
    // are read whole into it and the result aliases it (valid until the
    // buffer's next read); without one, files up to 2 MiB into a block of
    // their own; larger files are read on demand from the same open file.
    // `fileName` (empty for none) is opened relative to `dirFD` when that
    // is 0 or more. Never throws: every failure gives nothing.
    static std::optional<MappedWav> open(const std::filesystem::path& url, WavReadBuffer* buffer = nullptr,
                                         int dirFD = -1, const std::string& fileName = {});

    // Duration, rate and channels from the first 512 bytes where possible.
    static std::optional<WavFileInfo> fileInfo(const std::filesystem::path& url);

    // Mono floats of `frameCount` frames starting at `byteOffset` (normally
    // dataOffset + first frame x blockAlign). False, with `into` partly
    // written, when the frames are not all in the file or cannot be read.
    bool decodePCM(std::int64_t byteOffset, std::int64_t frameCount, float* into) const;

    // The samples converted from one rate to another; at most 4,194,304
    // samples come out.
    static std::vector<float> resample(std::span<const float> samples, double from, double to);
    static constexpr std::int64_t maxResampledCount = 4194304;

    // The content fingerprint over the file's bytes as read; on the
    // file-view road only its first and last 4,096 bytes are read, and a
    // read that fails or comes up short gives nothing.
    std::optional<std::string> fingerprint() const;

    // The extra chunks with their payloads in memory, for tags, places,
    // cues and hints; never the audio.
    WavChunkBytes extraChunkBytes() const;

    // The RMS envelope in windows of `hop` seconds (rounded to the nearest
    // frame, at least 1), measured from the file's bytes.
    LoudnessEnvelope loudnessEnvelope(double hop) const;

private:
    LoudnessEnvelope loudnessEnvelopeChunked(std::int64_t window) const;
};

}  // namespace velk
