#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// File types an export writes.
enum class ExportContainer { wav, aiff, flac };

inline constexpr std::array<ExportContainer, 3> allExportContainers = {ExportContainer::wav, ExportContainer::aiff,
                                                                      ExportContainer::flac};
std::string_view toString(ExportContainer container);  // "wav", "aiff", "flac"
std::optional<ExportContainer> exportContainerFrom(std::string_view raw);
std::string_view label(ExportContainer container);          // "WAV", "AIFF", "FLAC"
std::string_view fileExtension(ExportContainer container);  // "wav", "aiff", "flac"

// The format settings of an audio file that exports read: the linear-PCM bit
// depth and float flag, each absent when the file does not say.
struct AudioFileSettings {
    std::optional<std::int64_t> linearPCMBitDepth;
    std::optional<bool> linearPCMIsFloat;

    // From the file's own header (libsndfile); nothing when it cannot be read.
    static std::optional<AudioFileSettings> read(const std::filesystem::path& url);

    bool operator==(const AudioFileSettings&) const = default;
};

// The format a user asks an export for.
struct ExportFormat {
    enum class BitDepth { keep, int16, int24, float32 };

    BitDepth bitDepth = BitDepth::keep;
    bool mono = false;    // one channel (wins over stereo)
    bool stereo = false;  // two channels
    std::optional<double> sampleRate;  // absent: the source's
    ExportContainer container = ExportContainer::wav;

    // Keep depth, channels and rate, as WAV: each sound in its own format.
    bool isDefault() const { return *this == ExportFormat{}; }

    struct SampleFormat {
        int depth = 16;
        bool isFloat = false;
        bool operator==(const SampleFormat&) const = default;
    };
    // What `keep` writes for a source with these settings: its integer depth
    // (8 ... 24; 16 when absent or below 8), or 32-bit float for a float one.
    static SampleFormat keptSampleFormat(const AudioFileSettings& settings);

    bool operator==(const ExportFormat&) const = default;
};

std::string_view toString(ExportFormat::BitDepth depth);  // "keep", "int16", "int24", "float32"
std::optional<ExportFormat::BitDepth> exportBitDepthFrom(std::string_view raw);

// What kind of file a source is.
enum class AudioContainer { wav, aiff, flac, alac, aac, mp3, ogg, other };

std::string_view toString(AudioContainer container);
std::optional<AudioContainer> audioContainerFrom(std::string_view raw);
std::string_view label(AudioContainer container);  // "WAV" ... "Ogg", "Audio"
bool isLossy(AudioContainer container);
std::optional<ExportContainer> exportContainer(AudioContainer container);

class AudioSourceFormatError : public Error {
public:
    // "The file could not be read."
    AudioSourceFormatError();
};

// The concrete format a file is written in once a requested format meets a
// source.
struct ResolvedAudioFormat {
    ExportContainer container = ExportContainer::wav;
    int bitDepth = 16;
    bool isFloat = false;
    double sampleRate = 0;
    int channels = 0;

    // "32-bit float", else "24-bit" and the like.
    std::string depthLabel() const;
    // PackRate::label of the rate.
    std::string rateLabel() const;

    bool operator==(const ResolvedAudioFormat&) const = default;
};

// What an existing audio file is.
struct AudioSourceFormat {
    AudioContainer container = AudioContainer::other;
    std::optional<int> bitDepth;  // absent for lossy sources and when unknown
    bool isFloat = false;
    double sampleRate = 0;
    int channels = 0;
    bool isLossy = false;

    // Throws AudioSourceFormatError when the file cannot be opened or has no
    // rate or channels.
    static AudioSourceFormat read(const std::filesystem::path& url);
    // The container a file type and extension name (lower-cased extension
    // decides where the type is unknown).
    static AudioContainer containerFor(std::optional<AudioContainer> fileType, std::string_view extension);

    // What `target` writes for this source: never wider than the source's
    // depth (16 when unknown), never upsampled, the source's channel count.
    ResolvedAudioFormat resolved(const ExportFormat& target) const;

    bool operator==(const AudioSourceFormat&) const = default;
};

// Sample rates as short labels: "44.1 kHz", "88.2 kHz", else whole kHz.
namespace PackRate {
std::string label(double rate);
}

}  // namespace velk
