/*
 * Reads what an audio file holds and works out the format an export of it gets.
 * AudioSourceFormat::read asks libsndfile first and falls back to FFmpeg for files it cannot open;
 * both routes fill the same container, rate, channel, depth and lossy facts. Calling resolved then
 * combines those facts with an ExportFormat, lowering depth and rate where asked and never raising
 * the rate. The rest maps containers and depths to stored names, labels and extensions through
 * tables indexed by enumerator value.
 */
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Decoding/FFmpegContainer.hpp"
#include "VelkCore/Features/Audio/Decoding/FFmpegLibraries.hpp"

namespace velk {

namespace {

constexpr std::int64_t lowestKeptDepth = 8;
constexpr std::int64_t highestKeptDepth = 24;

struct SndfileFacts {
    SF_INFO info{};
};

std::optional<SndfileFacts> sndfileFacts(const std::filesystem::path& url) {
    SndfileFacts facts;
    // The info struct starts zeroed because libsndfile expects a zero format when opening for
    // reading. The handle is closed at once, as only the header facts are wanted.
    SNDFILE* file = sf_open(url.c_str(), SFM_READ, &facts.info);
    if (!file) return std::nullopt;
    sf_close(file);
    return facts;
}

// The stored depth and float flag of a libsndfile subtype; no depth for
// compressed encodings.
AudioFileSettings settingsOf(int format) {
    AudioFileSettings settings;
    // The format value packs container, encoding and byte order into one integer; the mask leaves
    // the encoding alone.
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

// An encoding can be lossy in a container that is not: MPEG layer III inside a WAV file still
// counts as lossy here.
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

// Types without a case, such as CAF, return nothing, and containerFor then goes by the file
// extension.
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

// What FFmpeg reports of a file's best audio stream.
struct ProbedStream {
    AVCodecID codec = AV_CODEC_ID_NONE;
    double sampleRate = 0;
    int channels = 0;
    int bitsPerRawSample = 0;
};

int probeRead(void* opaque, std::uint8_t* buffer, int size) {
    const int fd = *static_cast<int*>(opaque);
    const ssize_t n = ::read(fd, buffer, std::size_t(size));
    // FFmpeg expects a negative error code on failure and AVERROR_EOF, not 0, at the end of the
    // file.
    if (n < 0) return AVERROR(errno);
    return n == 0 ? AVERROR_EOF : int(n);
}

std::int64_t probeSeek(void* opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    // This flag asks for the file's size without moving the position. It is answered before lseek,
    // which does not know the flag.
    if (whence & AVSEEK_SIZE) {
        struct stat facts {};
        return ::fstat(fd, &facts) == 0 ? std::int64_t(facts.st_size) : AVERROR(errno);
    }
    // AVSEEK_FORCE is FFmpeg's own flag and has to be masked off to leave a whence that lseek
    // accepts.
    const off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : std::int64_t(at);
}

// The stream facts of a file libsndfile does not open (MPEG-4 audio and the
// like), read through our own descriptor so a FIFO never blocks.
std::optional<ProbedStream> probeStream(const std::filesystem::path& url) {
    constexpr int probeBufferBytes = 64 * 1024;
    std::int64_t size = 0;
    std::string reason;
    if (!ffmpeg::available()) return std::nullopt;
    int fd = openRegularFile(url, &size, &reason);
    if (fd < 0) return std::nullopt;
    auto* buffer = static_cast<std::uint8_t*>(ffmpeg::av_malloc(probeBufferBytes));
    // The callbacks get the address of the local fd, which works because the context is freed
    // before this function returns.
    AVIOContext* io =
        buffer ? ffmpeg::avio_alloc_context(buffer, probeBufferBytes, 0, &fd, &probeRead, nullptr, &probeSeek) : nullptr;
    // Without a context the buffer still belongs to this function. Freeing null is harmless, which
    // covers a failed allocation.
    if (!io) ffmpeg::av_free(buffer);
    AVFormatContext* format = nullptr;
    std::optional<ProbedStream> found;
    // The log level is global to FFmpeg in this process, so this quiets other users of the library
    // too.
    ffmpeg::av_log_set_level(AV_LOG_QUIET);
    if (io && openFFmpegContainer(io, format) >= 0) {
        if (ffmpeg::avformat_find_stream_info(format, nullptr) >= 0) {
            const int index = ffmpeg::av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
            if (index >= 0) {
                const AVCodecParameters* p = format->streams[index]->codecpar;
                // The values are copied out because closing the input below frees the codec
                // parameters.
                found = ProbedStream{p->codec_id, double(p->sample_rate), p->ch_layout.nb_channels,
                                     p->bits_per_raw_sample};
            }
        }
        ffmpeg::avformat_close_input(&format);
    }
    if (io) {
        // Closing the input leaves a caller-supplied context alone, so it is freed here. FFmpeg
        // may have replaced the buffer meanwhile, so the one to free is io->buffer and not the
        // pointer allocated above; freeing the context does not free it.
        ffmpeg::av_freep(&io->buffer);
        ffmpeg::avio_context_free(&io);
    }
    ::close(fd);
    return found;
}

}  // namespace

namespace {

struct ExportContainerRow {
    std::string_view raw, label;
};

// In the order of the enumeration.
constexpr ExportContainerRow exportContainerRows[] = {{"wav", "WAV"}, {"aiff", "AIFF"}, {"flac", "FLAC"}};

}  // namespace

// The enumerator's value is the row index, so a new container needs its row at the matching place.
std::string_view toString(ExportContainer container) { return exportContainerRows[static_cast<int>(container)].raw; }

// The match is exact and case-sensitive: "wav" is found, "WAV" is not.
std::optional<ExportContainer> exportContainerFrom(std::string_view raw) {
    for (const auto c : allExportContainers)
        if (toString(c) == raw) return c;
    return std::nullopt;
}

std::string_view label(ExportContainer container) { return exportContainerRows[static_cast<int>(container)].label; }

// The stored name doubles as the extension, without a dot, so changing one changes the other.
std::string_view fileExtension(ExportContainer container) { return toString(container); }

// Only libsndfile is asked here, so a file that FFmpeg alone can open gives nothing, unlike in
// AudioSourceFormat::read.
std::optional<AudioFileSettings> AudioFileSettings::read(const std::filesystem::path& url) {
    const auto facts = sndfileFacts(url);
    if (!facts) return std::nullopt;
    return settingsOf(facts->info.format);
}

// Float sources become 32-bit float, 64-bit ones included. Integer depths are capped at 24, so 32
// gives 24 while 20 stays 20. A missing depth, as with compressed encodings, counts as 0 and gives
// 16.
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
    // Reached only by a value outside the enumeration.
    return "keep";
}

std::optional<ExportFormat::BitDepth> exportBitDepthFrom(std::string_view raw) {
    // The depths are listed by hand, so a new one must be added here as well as in toString to be
    // read back.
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

// Indexed by enumerator value, so the rows must follow the order of AudioContainer; the container
// column is used only when searching by name.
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

// Only these three can be written. ALAC gets nothing although it is lossless.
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
    // The type found in the file wins over its name: WAV data in a file called kick.mp3 is wav.
    if (fileType) return *fileType;
    std::string ext(extension);
    // The cast matters because tolower is undefined for negative values, which a plain char can
    // hold for non-ASCII bytes.
    for (char& ch : ext) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    if (ext == "wav" || ext == "wave" || ext == "bwf") return AudioContainer::wav;
    if (ext == "aif" || ext == "aiff" || ext == "aifc") return AudioContainer::aiff;
    if (ext == "flac") return AudioContainer::flac;
    // The name alone cannot tell AAC from ALAC, so this is only the fallback; read sets alac from
    // the codec.
    if (ext == "m4a" || ext == "aac") return AudioContainer::aac;
    if (ext == "mp3") return AudioContainer::mp3;
    if (ext == "ogg" || ext == "oga" || ext == "opus") return AudioContainer::ogg;
    return AudioContainer::other;
}

AudioSourceFormat AudioSourceFormat::read(const std::filesystem::path& url) {
    std::string extension = url.extension().string();
    // Drops the leading dot, since containerFor compares bare extensions.
    if (!extension.empty()) extension.erase(0, 1);
    AudioSourceFormat format;
    if (const auto facts = sndfileFacts(url)) {
        const int f = facts->info.format;
        format.container = containerFor(fileTypeOf(f), extension);
        format.sampleRate = facts->info.samplerate;
        format.channels = facts->info.channels;
        const auto settings = settingsOf(f);
        format.isLossy = velk::isLossy(format.container) || lossySubtype(f);
        // Lossy files get no depth, and resolved then assumes 16 bits for them.
        if (!format.isLossy && settings.linearPCMBitDepth) format.bitDepth = int(*settings.linearPCMBitDepth);
        format.isFloat = settings.linearPCMIsFloat.value_or(false);
    } else {
        // Files only FFmpeg opens: the MPEG-4 kind is the codec's, not the
        // name's (an .m4a holds AAC or ALAC alike).
        const auto stream = probeStream(url);
        if (!stream) throw AudioSourceFormatError();
        format.sampleRate = stream->sampleRate;
        format.channels = stream->channels;
        bool lossyCodec = false;
        switch (stream->codec) {
            case AV_CODEC_ID_ALAC: format.container = AudioContainer::alac; break;
            case AV_CODEC_ID_AAC: format.container = AudioContainer::aac; break;
            case AV_CODEC_ID_MP3: format.container = AudioContainer::mp3; break;
            case AV_CODEC_ID_MP1:
            case AV_CODEC_ID_MP2:
                // These codecs have no container of their own, so the extension names it and this
                // flag carries the lossiness. Without it an .mp2 file would come out as other and
                // not lossy.
                lossyCodec = true;
                format.container = containerFor(std::nullopt, extension);
                break;
            default: format.container = containerFor(std::nullopt, extension); break;
        }
        format.isLossy = velk::isLossy(format.container) || lossyCodec;
        constexpr int widestDepth = 64;
        // FFmpeg reports 0 when it does not know the depth; bitDepth then stays empty instead of
        // holding 0.
        if (!format.isLossy && stream->bitsPerRawSample >= 1 && stream->bitsPerRawSample <= widestDepth)
            format.bitDepth = stream->bitsPerRawSample;
    }
    // Written as a negated comparison so that a NaN rate is refused as well.
    if (!(format.sampleRate > 0) || format.channels <= 0) throw AudioSourceFormatError();
    return format;
}

// Integer targets only ever lower the depth: a 16-bit source stays 16 under int24, and a 24-bit
// one becomes 16 under int16. Only float32 can raise it, turning any source into 32-bit float.
// Channels pass through unchanged.
ResolvedAudioFormat AudioSourceFormat::resolved(const ExportFormat& target) const {
    constexpr int unknownDepth = 16;
    const int source = bitDepth.value_or(unknownDepth);
    ResolvedAudioFormat out;
    switch (target.bitDepth) {
        case ExportFormat::BitDepth::keep:
            // A float source is kept as 32-bit float even when it stores 64 bits.
            out.bitDepth = isFloat ? 32 : source;
            out.isFloat = isFloat;
            break;
        case ExportFormat::BitDepth::int16: out.bitDepth = std::min(source, 16); break;
        case ExportFormat::BitDepth::int24: out.bitDepth = std::min(source, 24); break;
        case ExportFormat::BitDepth::float32:
            out.bitDepth = 32;
            out.isFloat = true;
            break;
    }
    out.isFloat = out.isFloat && out.bitDepth == 32;
    // The rate is only lowered: 48000 stays 48000 for a 96000 target, while 96000 drops to 44100
    // for a 44100 target. Without a target rate the source's own is used.
    out.sampleRate = std::min(sampleRate, target.sampleRate.value_or(sampleRate));
    out.container = target.container;
    out.channels = channels;
    return out;
}

std::string ResolvedAudioFormat::depthLabel() const {
    return isFloat ? std::string("32-bit float") : std::to_string(bitDepth) + "-bit";
}

std::string ResolvedAudioFormat::rateLabel() const { return PackRate::label(sampleRate); }

namespace PackRate {

std::string label(double rate) {
    // These two rates are spelled out with their fraction; others are rounded to whole kilohertz,
    // so 96000 gives "96 kHz" and 22050 gives "22 kHz".
    if (rate == 44100) return "44.1 kHz";
    if (rate == 88200) return "88.2 kHz";
    const double kilo = rate / 1000;
    // The negated comparison catches NaN along with negative rates, and the upper bound stays
    // below the largest long long, which keeps the cast below defined.
    if (!(kilo >= 0) || !std::isfinite(kilo) || kilo > 9.2e18) return "unknown rate";
    return std::to_string(static_cast<long long>(std::round(kilo))) + " kHz";
}

}  // namespace PackRate

}  // namespace velk
