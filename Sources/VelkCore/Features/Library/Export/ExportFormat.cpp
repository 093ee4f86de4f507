#include "VelkCore/Features/Library/Export/ExportFormat.hpp"

#include <sndfile.h>

#include <cmath>

#include "VelkCore/Features/Audio/Audio/AudioFile.hpp"
#include <cctype>
#include <memory>

namespace velk {

namespace {

constexpr std::int64_t lowestKeptDepth = 8;
constexpr std::int64_t highestKeptDepth = 24;

struct SndfileFacts {
    SF_INFO info{};
};

std::optional<SndfileFacts> sndfileFacts(const std::filesystem::path& url) {
    SndfileFacts facts;
    SNDFILE* file = sf_open(url.c_str(), SFM_READ, &facts.info);
    if (!file) return std::nullopt;
    sf_close(file);
    return facts;
}

// The stored depth and float flag of a libsndfile subtype; no depth for
// compressed encodings.
AudioFileSettings settingsOf(int format) {
    AudioFileSettings settings;
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_S8:
        case SF_FORMAT_PCM_U8: settings.linearPCMBitDepth = 8; break;
        case SF_FORMAT_PCM_16: settings.linearPCMBitDepth = 16; break;
        case SF_FORMAT_PCM_24: settings.linearPCMBitDepth = 24; break;
        case SF_FORMAT_PCM_32: settings.linearPCMBitDepth = 32; break;
        case SF_FORMAT_FLOAT: settings.linearPCMBitDepth = 32; settings.linearPCMIsFloat = true; break;
        case SF_FORMAT_DOUBLE: settings.linearPCMBitDepth = 64; settings.linearPCMIsFloat = true; break;
        case SF_FORMAT_ALAC_16: settings.linearPCMBitDepth = 16; break;
        case SF_FORMAT_ALAC_20: settings.linearPCMBitDepth = 20; break;
        case SF_FORMAT_ALAC_24: settings.linearPCMBitDepth = 24; break;
        case SF_FORMAT_ALAC_32: settings.linearPCMBitDepth = 32; break;
        default: break;
    }
    return settings;
}

bool lossySubtype(int format) {
    switch (format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_VORBIS:
        case SF_FORMAT_OPUS:
        case SF_FORMAT_MPEG_LAYER_I:
        case SF_FORMAT_MPEG_LAYER_II:
        case SF_FORMAT_MPEG_LAYER_III: return true;
        default: return false;
    }
}

std::optional<AudioContainer> fileTypeOf(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
        case SF_FORMAT_RF64: return AudioContainer::wav;
        case SF_FORMAT_AIFF: return AudioContainer::aiff;
        case SF_FORMAT_FLAC: return AudioContainer::flac;
        case SF_FORMAT_MPEG: return AudioContainer::mp3;
        case SF_FORMAT_OGG: return AudioContainer::ogg;
        default: return std::nullopt;
    }
}

}  // namespace

namespace {

struct ExportContainerRow {
    std::string_view raw, label;
};

// In the order of the enumeration.
constexpr ExportContainerRow exportContainerRows[] = {{"wav", "WAV"}, {"aiff", "AIFF"}, {"flac", "FLAC"}};

}  // namespace

std::string_view toString(ExportContainer container) { return exportContainerRows[static_cast<int>(container)].raw; }

std::optional<ExportContainer> exportContainerFrom(std::string_view raw) {
    for (const auto c : allExportContainers)
        if (toString(c) == raw) return c;
    return std::nullopt;
}

std::string_view label(ExportContainer container) { return exportContainerRows[static_cast<int>(container)].label; }

std::string_view fileExtension(ExportContainer container) { return toString(container); }

std::optional<AudioFileSettings> AudioFileSettings::read(const std::filesystem::path& url) {
    const auto facts = sndfileFacts(url);
    if (!facts) return std::nullopt;
    return settingsOf(facts->info.format);
}

ExportFormat::SampleFormat ExportFormat::keptSampleFormat(const AudioFileSettings& settings) {
    if (settings.linearPCMIsFloat.value_or(false)) return {32, true};
    const std::int64_t depth = settings.linearPCMBitDepth.value_or(0);
    if (depth < lowestKeptDepth) return {16, false};
    return {int(std::min(depth, highestKeptDepth)), false};
}

std::string_view toString(ExportFormat::BitDepth depth) {
    switch (depth) {
        case ExportFormat::BitDepth::keep: return "keep";
        case ExportFormat::BitDepth::int16: return "int16";
        case ExportFormat::BitDepth::int24: return "int24";
        case ExportFormat::BitDepth::float32: return "float32";
    }
    return "keep";
}

std::optional<ExportFormat::BitDepth> exportBitDepthFrom(std::string_view raw) {
    for (const auto d : {ExportFormat::BitDepth::keep, ExportFormat::BitDepth::int16, ExportFormat::BitDepth::int24,
                         ExportFormat::BitDepth::float32})
        if (toString(d) == raw) return d;
    return std::nullopt;
}

namespace {

struct ContainerRow {
    AudioContainer container;
    std::string_view raw, label;
    bool lossy;
};

constexpr ContainerRow containerRows[] = {
    {AudioContainer::wav, "wav", "WAV", false},    {AudioContainer::aiff, "aiff", "AIFF", false},
    {AudioContainer::flac, "flac", "FLAC", false}, {AudioContainer::alac, "alac", "ALAC", false},
    {AudioContainer::aac, "aac", "AAC", true},     {AudioContainer::mp3, "mp3", "MP3", true},
    {AudioContainer::ogg, "ogg", "Ogg", true},     {AudioContainer::other, "other", "Audio", false},
};

const ContainerRow& rowOf(AudioContainer c) { return containerRows[static_cast<int>(c)]; }

}  // namespace

std::string_view toString(AudioContainer container) { return rowOf(container).raw; }
std::string_view label(AudioContainer container) { return rowOf(container).label; }
bool isLossy(AudioContainer container) { return rowOf(container).lossy; }

std::optional<AudioContainer> audioContainerFrom(std::string_view raw) {
    for (const auto& row : containerRows)
        if (row.raw == raw) return row.container;
    return std::nullopt;
}

std::optional<ExportContainer> exportContainer(AudioContainer container) {
    switch (container) {
        case AudioContainer::wav: return ExportContainer::wav;
        case AudioContainer::aiff: return ExportContainer::aiff;
        case AudioContainer::flac: return ExportContainer::flac;
        default: return std::nullopt;
    }
}

AudioSourceFormatError::AudioSourceFormatError() : Error("The file could not be read.") {}

AudioContainer AudioSourceFormat::containerFor(std::optional<AudioContainer> fileType, std::string_view extension) {
    if (fileType) return *fileType;
    std::string ext(extension);
    for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == "wav" || ext == "wave" || ext == "bwf") return AudioContainer::wav;
    if (ext == "aif" || ext == "aiff" || ext == "aifc") return AudioContainer::aiff;
    if (ext == "flac") return AudioContainer::flac;
    if (ext == "m4a" || ext == "aac") return AudioContainer::aac;
    if (ext == "mp3") return AudioContainer::mp3;
    if (ext == "ogg" || ext == "oga" || ext == "opus") return AudioContainer::ogg;
    return AudioContainer::other;
}

AudioSourceFormat AudioSourceFormat::read(const std::filesystem::path& url) {
    std::string extension = url.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    AudioSourceFormat format;
    if (const auto facts = sndfileFacts(url)) {
        const int f = facts->info.format;
        format.container = containerFor(fileTypeOf(f), extension);
        format.sampleRate = facts->info.samplerate;
        format.channels = facts->info.channels;
        const auto settings = settingsOf(f);
        format.isLossy = velk::isLossy(format.container) || lossySubtype(f);
        if (!format.isLossy && settings.linearPCMBitDepth) format.bitDepth = int(*settings.linearPCMBitDepth);
        format.isFloat = settings.linearPCMIsFloat.value_or(false);
    } else {
        // Files only FFmpeg opens (MPEG-4 audio and the like): rate and
        // channels decoded, the kind from the name.
        std::unique_ptr<AudioFile> file;
        try {
            file = AudioFile::open(url);
        } catch (const Error&) {
            throw AudioSourceFormatError();
        }
        format.container = containerFor(std::nullopt, extension);
        format.sampleRate = file->sampleRate();
        format.channels = file->channels();
        format.isLossy = velk::isLossy(format.container);
    }
    if (!(format.sampleRate > 0) || format.channels <= 0) throw AudioSourceFormatError();
    return format;
}

namespace PackRate {

std::string label(double rate) {
    if (rate == 44100) return "44.1 kHz";
    if (rate == 88200) return "88.2 kHz";
    const double kilo = rate / 1000;
    if (!(kilo >= 0) || !std::isfinite(kilo) || kilo > 9.2e18) return "unknown rate";
    return std::to_string(static_cast<long long>(std::round(kilo))) + " kHz";
}

}  // namespace PackRate

}  // namespace velk
