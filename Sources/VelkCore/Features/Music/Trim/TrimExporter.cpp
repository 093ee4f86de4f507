#include "VelkCore/Features/Music/Trim/TrimExporter.hpp"

#include <sndfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Descriptors/LoudnessMatch.hpp"
#include "VelkCore/Features/Library/Export/SndfileOutput.hpp"
#include "VelkCore/Features/Music/Trim/EditRender.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

namespace fs = std::filesystem;

TrimExportError TrimExportError::destinationExists(const std::string& name) {
    return {Case::destinationExists, name + " already exists, so it was not replaced."};
}

TrimExportError TrimExportError::verificationFailed() {
    return {Case::verificationFailed, "The exported file did not read back correctly, so it was not kept."};
}

TrimExportError TrimExportError::tooLarge(const std::string& name) {
    return {Case::tooLarge,
            name + " is too large to export with its sound edit. Trim it in the inspector before exporting."};
}

namespace TrimExporter {

namespace {

constexpr std::size_t maxNameBytes = 255;
constexpr std::int64_t interleaveBlock = 65'536;  // frames per scratch block
constexpr double declickSeconds = SampleTrim::declick;

// How the samples are stored: integer depth 8, 16 or 24, or 32-bit float.
struct StoredFormat {
    int depth = 16;
    bool isFloat = false;
    int requested = 16;  // the depth asked for or kept, before whole bytes
};

StoredFormat storedFormat(const ExportFormat& format, const fs::path& source) {
    switch (format.bitDepth) {
        case ExportFormat::BitDepth::int16: return {16, false, 16};
        case ExportFormat::BitDepth::int24: return {24, false, 24};
        case ExportFormat::BitDepth::float32: return {32, true, 32};
        case ExportFormat::BitDepth::keep: break;
    }
    const auto kept = ExportFormat::keptSampleFormat(AudioFileSettings::read(source).value_or(AudioFileSettings{}));
    if (kept.isFloat) return {32, true, 32};
    // The writer stores whole bytes: 12 bits go in 16, 20 in 24.
    return {kept.depth <= 8 ? 8 : (kept.depth <= 16 ? 16 : 24), false, kept.depth};
}

int sndfileFormat(ExportContainer container, StoredFormat stored) {
    int type = SF_FORMAT_WAV;
    if (container == ExportContainer::aiff) type = SF_FORMAT_AIFF;
    if (container == ExportContainer::flac) type = SF_FORMAT_FLAC;
    if (stored.isFloat) return type | SF_FORMAT_FLOAT;
    if (stored.depth == 8) return type | (container == ExportContainer::wav ? SF_FORMAT_PCM_U8 : SF_FORMAT_PCM_S8);
    return type | (stored.depth == 16 ? SF_FORMAT_PCM_16 : SF_FORMAT_PCM_24);
}

float clipped(float x) { return x < -1.0f ? -1.0f : (x > 1.0f ? 1.0f : x); }

// Clip, scale, round half away from zero.
std::int16_t toInt16(float x, float scale) {
    const float v = clipped(x) * scale;
    return std::int16_t(v + (v < 0 ? -0.5f : 0.5f));
}

std::int32_t toInt32(float x) {
    const double v = double(clipped(x)) * 2147483647.0;
    return std::int32_t(v + (v < 0 ? -0.5 : 0.5));
}

class SndfileWriter {
public:
    SndfileWriter(const fs::path& path, int format, int channels, double rate) : file_(path, format, channels, rate) {}

    template <typename T, typename Write>
    void write(const std::vector<T>& block, std::int64_t frames, Write writeFrames) {
        SndfileOutput::expectFrames(writeFrames(file_.get(), block.data(), sf_count_t(frames)), sf_count_t(frames));
    }
    void close() { file_.close(); }

private:
    SndfileOutput file_;
};

// Interleaves the planar float buffer block by block into the stored sample
// type and writes each block, so scratch space does not grow with the file.
void writeSamples(const fs::path& path, const AudioPCMBuffer& buffer, ExportContainer container,
                  StoredFormat stored) {
    SndfileWriter writer(path, sndfileFormat(container, stored), buffer.channels, buffer.sampleRate);
    const auto channels = std::size_t(buffer.channels);
    std::vector<std::int16_t> shorts;
    std::vector<std::int32_t> ints;
    std::vector<float> floats;
    const std::size_t scratch = std::size_t(std::min(interleaveBlock, buffer.frameLength)) * channels;
    if (stored.isFloat) floats.resize(scratch);
    else if (stored.depth == 24) ints.resize(scratch);
    else shorts.resize(scratch);
    // 8-bit samples are scaled by 127 and handed over in the upper byte.
    const float scale16 = stored.depth == 8 ? 127.0f : 32767.0f;
    const int shift8 = stored.depth == 8 ? 256 : 1;
    for (std::int64_t at = 0; at < buffer.frameLength; at += interleaveBlock) {
        const std::int64_t frames = std::min(interleaveBlock, buffer.frameLength - at);
        for (std::size_t c = 0; c < channels; ++c) {
            const float* from = buffer.floatChannel(int(c)) + at;
            for (std::int64_t f = 0; f < frames; ++f) {
                const std::size_t to = std::size_t(f) * channels + c;
                if (stored.isFloat) floats[to] = from[f];
                else if (stored.depth == 24) ints[to] = toInt32(from[f]);
                else shorts[to] = std::int16_t(toInt16(from[f], scale16) * shift8);
            }
        }
        if (stored.isFloat) writer.write(floats, frames, sf_writef_float);
        else if (stored.depth == 24) writer.write(ints, frames, sf_writef_int);
        else writer.write(shorts, frames, sf_writef_short);
    }
    writer.close();
}

void verify(const fs::path& path, const AudioPCMBuffer& buffer, StoredFormat stored) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw TrimExportError::verificationFailed();
    sf_close(file);
    if (info.frames != buffer.frameLength || info.channels != buffer.channels ||
        double(info.samplerate) != buffer.sampleRate)
        throw TrimExportError::verificationFailed();
    const auto settings = AudioFileSettings::read(path);
    if (settings && settings->linearPCMBitDepth && *settings->linearPCMBitDepth != stored.depth)
        throw TrimExportError::verificationFailed();
}

void publish(const fs::path& temporary, const fs::path& target, FileSystemCalls& calls) {
    try {
        AtomicFileReplace::moveNoReplace(temporary, target, calls);
    } catch (const PosixError& error) {
        if (error.code() == EEXIST) throw TrimExportError::destinationExists(target.filename().string());
        throw;
    }
}

// Fails before anything is read when the edited region would pass the
// export limit (the speed change divides its length).
void checkEditedLength(AudioFile& file, const fs::path& source, const SampleTrim& trim,
                       std::optional<double> maxSeconds) {
    if (trim.edit.isNeutral()) return;
    const auto range = TrimRender::frameRange(file.length(), file.sampleRate(), trim.start, trim.end, maxSeconds);
    const double frames = double(range.count());
    const double speed = std::pow(2.0, trim.edit.speedSemitones / 12);
    const double limit = double(EditRender::exportFrameLimit);
    if (frames > limit || frames / speed > limit) throw TrimExportError::tooLarge(source.filename().string());
}

}  // namespace

std::string temporaryName(const std::string& targetName, ExportContainer container) {
    std::string suffix(1, '.');
    suffix += randomUUIDString();
    suffix += ".partial.";
    suffix += fileExtension(container);
    const std::size_t room = maxNameBytes - 1 - suffix.size();
    std::size_t keep = std::min(targetName.size(), room);
    // Never cut inside a UTF-8 sequence.
    while (keep > 0 && keep < targetName.size() && (static_cast<unsigned char>(targetName[keep]) & 0xC0) == 0x80)
        --keep;
    std::string name(1, '.');
    name.append(targetName, 0, keep);
    name += suffix;
    return name;
}

void write(const fs::path& source, const std::optional<SampleTrim>& trim, const ExportFormat& format,
           const fs::path& to, std::optional<double> maxSeconds, std::optional<bool> declick, bool matchLevel,
           const DenoiseSource& denoise, FileSystemCalls& calls) {
    auto file = AudioFile::open(source);
    const bool declicking = declick.value_or(trim.has_value());
    std::shared_ptr<const AudioPCMBuffer> buffer;
    if (trim) {
        checkEditedLength(*file, source, *trim, maxSeconds);
        buffer = TrimRender::read(*file, source, trim->start, trim->end, declicking ? declickSeconds : 0,
                                  trim->effectiveFadeOut(), trim->edit, denoise, maxSeconds,
                                  EditRender::exportFrameLimit);
    } else {
        const double fade = declicking ? declickSeconds : 0;
        buffer = TrimRender::read(*file, source, 0, std::nullopt, fade, fade, std::nullopt, denoise, maxSeconds,
                                  EditRender::exportFrameLimit);
    }

    const int channels = format.mono ? 1 : (format.stereo ? 2 : file->channels());
    const double rate = format.sampleRate.value_or(file->sampleRate());
    if (channels != file->channels() || rate != file->sampleRate()) {
        const auto target = AudioBufferFormat::processing(rate, channels);
        if (!target.isValid() || std::lround(rate) < 1 || double(std::lround(rate)) != rate)
            throw AudioDecodeError::conversion("unsupported output format");
        buffer = AudioConvert::convert(buffer, target, true);
    }
    // The buffer is this write's own (read, edited or converted just now).
    if (matchLevel) LoudnessMatch::apply(*std::const_pointer_cast<AudioPCMBuffer>(buffer));

    const StoredFormat stored = storedFormat(format, source);
    if (format.container == ExportContainer::flac && (stored.isFloat || (stored.requested != 16 && stored.requested != 24)))
        throw AudioDecodeError::conversion("unsupported FLAC depth");

    const fs::path folder = to.parent_path().empty() ? fs::path(".") : to.parent_path();
    const fs::path temporary = folder / temporaryName(to.filename().string(), format.container);
    try {
        fs::create_directories(folder);
        calls.step("write");
        writeSamples(temporary, *buffer, format.container, stored);
        calls.step("read back");
        verify(temporary, *buffer, stored);
        AtomicFileReplace::synchronizeFile(temporary, calls);
        publish(temporary, to, calls);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
    AtomicFileReplace::synchronizeDirectory(folder, calls);
}

SampleExporter::Report exportItems(const std::vector<Item>& items, const ExportFormat& format, const fs::path& folder,
                                   FileSystemCalls& calls) {
    SampleExporter::Report report;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        for (const auto& item : items) report.failures.push_back({item.source, ec.message()});
        return report;
    }
    for (const auto& item : items) {
        if (!item.trim && format.isDefault()) {
            auto copied = SampleExporter::copy(std::vector<SampleExporter::CopyItem>{{item.source, item.fileName}}, folder);
            report.copied.insert(report.copied.end(), copied.copied.begin(), copied.copied.end());
            report.failures.insert(report.failures.end(), copied.failures.begin(), copied.failures.end());
            continue;
        }
        const std::string name =
            fs::path(item.fileName).filename().stem().string() + "." + std::string(fileExtension(format.container));
        const fs::path target = SampleExporter::uniqueURL(folder, name);
        try {
            write(item.source, item.trim, format, target, std::nullopt, std::nullopt, false,
                  DenoiseSource::standard(), calls);
            report.copied.push_back(target);
        } catch (const std::exception& error) {
            report.failures.push_back({item.source, error.what()});
        }
    }
    return report;
}

}  // namespace TrimExporter

}  // namespace velk
