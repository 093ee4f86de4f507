/*
 * Turns a file, or a span of it, into mono floats at the rate the caller asks for. The path
 * overloads try the memory-mapped WAV reader first and otherwise open an AudioFile and hand it to
 * the overload that takes one. That road reads planar blocks into one buffer and passes it to
 * toMono, which mixes the channels and then resamples. Lengths and positions are counted in frames
 * at the file's own rate until that last step. The AudioFile overloads move the file's read
 * position.
 */
#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "VelkCore/Features/Audio/Decoding/MappedWav.hpp"
#include "VelkCore/Features/Audio/Decoding/Resampling.hpp"
#include "VelkCore/Support/Audio/AudioTime.hpp"
#include "csimd.h"

namespace velk {

AudioDecodeError::AudioDecodeError(Case which, std::string detail, const std::string& text)
    : Error(text), which_(which), detail_(std::move(detail)) {}

AudioDecodeError AudioDecodeError::conversion(const std::string& detail) {
    return AudioDecodeError(Case::conversion, detail, "Audio conversion failed: " + detail);
}

AudioDecodeError AudioDecodeError::empty() {
    return AudioDecodeError(Case::empty, {}, "Audio file has no samples");
}

namespace AudioDecoder {

namespace {

// Rounding down keeps a limit from being exceeded: 0.03 s at 11025 Hz is 330.75 frames, so 330
// here and 331 from framesNearest.
std::int64_t framesToward0(double seconds, double rate) {
    return AudioTime::frameCount(seconds, rate, RoundingRule::towardZero);
}
std::int64_t framesNearest(double seconds, double rate) {
    return AudioTime::frameCount(seconds, rate, RoundingRule::toNearestOrAwayFromZero);
}

// Taken by value so that samples already at the right rate are moved through untouched.
std::vector<float> resampled(std::vector<float> samples, double from, double to, Resampler resampler) {
    if (from == to || samples.empty()) return samples;
    return Resampling::whole(samples, from, to, resampler);
}

// Frames [first, first + count) of the fast reader's file as mono floats.
std::vector<float> decodeWav(const MappedWav& wav, std::int64_t first, std::int64_t count, double sampleRate,
                             Resampler resampler) {
    // The callers have already clamped the span to the file, with count at least 1.
    std::vector<float> samples(static_cast<std::size_t>(count));
    // blockAlign is the size of one frame in bytes: for 16-bit stereo it is 4, so frame 100 begins
    // 400 bytes after dataOffset.
    if (!wav.decodePCM(wav.dataOffset + first * wav.blockAlign, count, samples.data())) {
        // Only a file cut short since it was opened gets here.
        throw AudioFileError::withFault(AudioFileError::Case::read, AudioFileFault::endsEarly);
    }
    return resampled(std::move(samples), wav.sampleRate, sampleRate, resampler);
}

// The capacity may be smaller than `frames` because of the cap, so callers must read
// buffer.frameCapacity frames and not the number they asked for.
AudioPCMBuffer processingBuffer(const AudioFile& file, std::int64_t frames) {
    auto buffer = AudioPCMBuffer::makeProcessing(file.sampleRate(), file.channels(),
                                                 std::min(frames, AudioPCMBuffer::maxFrameCapacity));
    if (!buffer) throw AudioDecodeError::conversion("buffer allocation");
    return std::move(*buffer);
}

// Reads `frames` frames from the file's position, block by block until the
// buffer is full or the file ends.
void readFully(AudioFile& file, AudioPCMBuffer& buffer, std::int64_t frames) {
    // A separate block is needed because read() fills a buffer from its start and cannot append.
    // `frames` must not exceed the capacity of `buffer`, whose channel count must match the
    // file's.
    auto part = AudioPCMBuffer::makeProcessing(file.sampleRate(), file.channels(),
                                               std::min<std::int64_t>(frames, 65536));
    if (!part) throw AudioDecodeError::conversion("buffer allocation");
    std::int64_t done = 0;
    while (done < frames) {
        // 150000 frames arrive as at most 65536, 65536 and 18928.
        file.read(*part, frames - done);
        // Without this a file that delivers fewer frames than its stated length would loop
        // forever.
        if (part->frameLength == 0) break;
        // The two buffers differ in capacity, so their planes lie at different distances and each
        // channel is copied by itself.
        for (int c = 0; c < buffer.channels; ++c) {
            std::memcpy(buffer.floatChannel(c) + done, part->floatChannel(c),
                        std::size_t(part->frameLength) * sizeof(float));
        }
        done += part->frameLength;
    }
    // Records what really arrived, so that the unfilled tail is not mixed in as silence.
    buffer.frameLength = done;
}

float sampleAt(const AudioPCMBuffer& b, int channel, std::int64_t frame) {
    // Frame 3 of channel 1 in a stereo buffer is at 3 × 2 + 1 = 7 when interleaved, and at 100 + 3
    // = 103 when planar with a capacity of 100. Planes are spaced by capacity, not by frameLength.
    const std::size_t at = b.interleaved ? std::size_t(frame) * std::size_t(b.channels) + std::size_t(channel)
                                         : std::size_t(channel) * std::size_t(b.frameCapacity) + std::size_t(frame);
    switch (b.format) {
    case AudioPCMBuffer::SampleFormat::float32: return b.floats[at];
    // Full scale is the negative limit: -32768 becomes -1.0 and 32767 stays just below 1.0.
    case AudioPCMBuffer::SampleFormat::int16: return float(b.int16s[at]) * (1.0f / 32768.0f);
    // A double holds any 32-bit integer exactly, so rounding happens once, in the narrowing to
    // float.
    case AudioPCMBuffer::SampleFormat::int32: return float(double(b.int32s[at]) * (1.0 / 2147483648.0));
    }
    return 0.0f;
}

// The converter road: any sample layout to one channel (the mean of the
// channels), then libsoxr for the rate.
std::vector<float> convertToMono(const AudioPCMBuffer& buffer, double rate) {
    if (!(rate > 0) || !std::isfinite(rate)) throw AudioDecodeError::conversion("target format");
    if (buffer.channels < 1 || !(buffer.sampleRate > 0)) throw AudioDecodeError::conversion("unsupported format");
    // One second at 44100 Hz converted to 16000 Hz expects 16000 frames and reserves 17024; the
    // extra 1024 leaves room for rounding in the converter.
    const double capacityD = std::trunc(rate * double(buffer.frameLength) / buffer.sampleRate);
    // Checked as a double before the cast below, which would be undefined for a value beyond 64
    // bits.
    if (!(capacityD < 4294967296.0)) throw AudioDecodeError::conversion("buffer allocation");
    const std::int64_t capacity = std::int64_t(capacityD) + 1024;

    std::vector<float> mono;
    std::vector<float> out;
    try {
        mono.resize(std::size_t(buffer.frameLength));
        out.resize(std::size_t(capacity));
    } catch (const std::bad_alloc&) {
        throw AudioDecodeError::conversion("buffer allocation");
    }
    const float scale = 1.0f / float(buffer.channels);
    for (std::int64_t f = 0; f < buffer.frameLength; ++f) {
        float sum = 0.0f;
        for (int c = 0; c < buffer.channels; ++c) sum += sampleAt(buffer, c, f);
        mono[std::size_t(f)] = buffer.channels == 1 ? sum : sum * scale;
    }
    // Equal rates need no converter, so the mixed samples go back as they are.
    if (rate == buffer.sampleRate) return mono;

    size_t used = 0, made = 0;
    // With a single channel, interleaved and planar layouts are the same, so the interleaved type
    // fits plain vectors.
    const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    const soxr_error_t error = soxr_oneshot(buffer.sampleRate, rate, 1, mono.data(), mono.size(), &used,
                                            out.data(), out.size(), &made, &io, &quality, nullptr);
    // soxr reports failure as a C string and success as null; the string becomes the error's
    // detail.
    if (error) throw AudioDecodeError::conversion(error);
    // Cuts the reserve down to the frames soxr produced.
    out.resize(made);
    return out;
}

}  // namespace

AnalysisAudio decodeForAnalysis(const std::filesystem::path& url, double maxSeconds, double sampleRate,
                                Resampler resampler) {
    if (const auto wav = MappedWav::open(url)) {
        // A negative limit becomes 0 frames and a limit past the end becomes the whole file.
        const std::int64_t frames = std::clamp<std::int64_t>(framesToward0(maxSeconds, wav->sampleRate), 0,
                                                             wav->totalFrames);
        AnalysisAudio audio;
        // With no frames to decode, samples stay empty but the facts about the file are still
        // filled in.
        if (frames >= 1) audio.samples = decodeWav(*wav, 0, frames, sampleRate, resampler);
        audio.duration = double(wav->totalFrames) / wav->sampleRate;
        audio.sampleRate = wav->sampleRate;
        audio.channels = wav->channels;
        return audio;
    }
    auto file = AudioFile::open(url);
    return decodeForAnalysis(*file, maxSeconds, sampleRate, resampler);
}

AnalysisAudio decodeForAnalysis(AudioFile& file, double maxSeconds, double sampleRate, Resampler resampler) {
    const std::int64_t length = file.length();
    // Checked before the division and the buffer; an AudioFile without frames is an error here,
    // whereas decode returns an empty result.
    if (length < 1) throw AudioDecodeError::empty();
    const double rate = file.sampleRate();
    const std::int64_t frames = std::clamp<std::int64_t>(framesToward0(maxSeconds, rate), 0, length);
    AudioPCMBuffer buffer = processingBuffer(file, frames);
    // The caller may hand over a file that has already been read from.
    file.setFramePosition(0);
    readFully(file, buffer, buffer.frameCapacity);
    AnalysisAudio audio;
    audio.samples = toMono(buffer, sampleRate, resampler);
    // Uses the full length, not the frames read: a 180 s file with a 10 s limit yields 10 s of
    // samples and a duration of 180.
    audio.duration = double(length) / rate;
    audio.sampleRate = rate;
    audio.channels = file.channels();
    return audio;
}

std::vector<float> decode(const std::filesystem::path& url, double start, double seconds, double sampleRate,
                          Resampler resampler) {
    if (const auto wav = MappedWav::open(url)) {
        const std::int64_t first =
            std::clamp<std::int64_t>(framesNearest(start, wav->sampleRate), 0, wav->totalFrames);
        // The span is cut at the end of the file. In a 10 s file at 44100 Hz, start 9 and seconds
        // 5 give first 396900 and count min(220500, 44100) = 44100, one second. Zero or negative
        // seconds leave count below 1 and return nothing.
        const std::int64_t count = std::min(framesNearest(seconds, wav->sampleRate), wav->totalFrames - first);
        if (count < 1) return {};
        return decodeWav(*wav, first, count, sampleRate, resampler);
    }
    auto file = AudioFile::open(url);
    return decode(*file, start, seconds, sampleRate, resampler);
}

std::vector<float> decode(AudioFile& file, double start, double seconds, double sampleRate, Resampler resampler) {
    const std::int64_t length = file.length();
    const double rate = file.sampleRate();
    const std::int64_t first = std::clamp<std::int64_t>(framesNearest(start, rate), 0, length);
    const std::int64_t count = std::min(framesNearest(seconds, rate), length - first);
    if (count < 1) return {};
    auto buffer = AudioPCMBuffer::makeProcessing(rate, file.channels(),
                                                 std::min(count, AudioPCMBuffer::maxFrameCapacity));
    // Here a buffer that cannot be made yields an empty result; decodeForAnalysis throws in the
    // same case.
    if (!buffer) return {};
    file.setFramePosition(first);
    readFully(file, *buffer, buffer->frameCapacity);
    return toMono(*buffer, sampleRate, resampler);
}

AudioFileInfo fileInfo(const std::filesystem::path& url) {
    if (const auto info = MappedWav::fileInfo(url)) return {info->duration, info->sampleRate, info->channels};
    auto file = AudioFile::open(url);
    const double rate = file->sampleRate();
    const std::int64_t length = file->length();
    // The rate is tested as well because it divides the length below.
    if (length <= 0 || !(rate > 0)) throw AudioDecodeError::empty();
    return {double(length) / rate, rate, file->channels()};
}

std::vector<float> toMono(const AudioPCMBuffer& buffer, double rate, Resampler resampler) {
    if (buffer.frameLength <= 0) return {};
    // The planar mixing below relies on floatChannel, which is valid for planar floats only.
    if (!buffer.isPlanarFloat()) return convertToMono(buffer, rate);
    std::vector<float> mono(std::size_t(buffer.frameLength));
    if (buffer.channels == 1) {
        std::memcpy(mono.data(), buffer.floatChannel(0), mono.size() * sizeof(float));
    } else {
        // The kernel takes one pointer per channel; they point into `buffer` and are used only
        // during this call.
        std::vector<const float*> planes(std::size_t(buffer.channels));
        for (int c = 0; c < buffer.channels; ++c) planes[std::size_t(c)] = buffer.floatChannel(c);
        csimd_planar_to_mono_f32(planes.data(), std::uint32_t(buffer.channels), buffer.frameLength, mono.data());
    }
    // Mixing comes before resampling, so one channel is resampled however many the file has.
    return resampled(std::move(mono), buffer.sampleRate, rate, resampler);
}

}  // namespace AudioDecoder

}  // namespace velk
