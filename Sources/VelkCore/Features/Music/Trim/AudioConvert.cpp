#include "VelkCore/Features/Music/Trim/AudioConvert.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "VelkCore/Features/Audio/Decoding/AudioDecoder.hpp"
#include "VelkCore/Features/Audio/Denoise/StreamingResampler.hpp"

namespace velk {

namespace {

constexpr int maxChannels = 64;
constexpr std::int64_t capacityMargin = 1024;

// Channel c of a float buffer, planar or interleaved.
std::vector<float> channelOf(const AudioPCMBuffer& buffer, int c) {
    std::vector<float> out(std::size_t(buffer.frameLength));
    if (!buffer.interleaved) {
        std::copy_n(buffer.floatChannel(c), buffer.frameLength, out.begin());
        return out;
    }
    const auto stride = std::size_t(buffer.channels);
    for (std::size_t f = 0; f < out.size(); ++f) out[f] = buffer.floats[f * stride + std::size_t(c)];
    return out;
}

std::vector<float> meanOf(const AudioPCMBuffer& buffer) {
    std::vector<float> sum = channelOf(buffer, 0);
    for (int c = 1; c < buffer.channels; ++c) {
        const auto channel = channelOf(buffer, c);
        for (std::size_t f = 0; f < sum.size(); ++f) sum[f] += channel[f];
    }
    const float scale = 1.0f / float(buffer.channels);
    for (float& v : sum) v *= scale;
    return sum;
}

void storeChannel(AudioPCMBuffer& out, int c, const std::vector<float>& samples, std::int64_t frames) {
    if (!out.interleaved) {
        std::copy_n(samples.begin(), frames, out.floatChannel(c));
        return;
    }
    const auto stride = std::size_t(out.channels);
    for (std::int64_t f = 0; f < frames; ++f) out.floats[std::size_t(f) * stride + std::size_t(c)] = samples[std::size_t(f)];
}

std::shared_ptr<const AudioPCMBuffer> convertFloats(const AudioPCMBuffer& source, const AudioBufferFormat& target,
                                                    bool highQuality) {
    const std::int64_t capacity = AudioConvert::outputCapacity(source.frameLength, source.sampleRate,
                                                               target.sampleRate);
    auto out = AudioPCMBuffer::make(target.commonFormat, target.interleaved, target.sampleRate, target.channels,
                                    capacity);
    if (!out) throw AudioDecodeError::conversion("buffer allocation");
    AudioConvert::Stream stream(source.sampleRate, source.channels, target, highQuality);
    stream.store(*out, stream.process(source, true));
    return std::make_shared<const AudioPCMBuffer>(std::move(*out));
}

}  // namespace

bool AudioBufferFormat::isValid() const {
    return sampleRate > 0 && std::isfinite(sampleRate) && channels >= 1 && channels <= maxChannels;
}

namespace AudioConvert {

std::int64_t outputCapacity(std::int64_t frames, double sourceRate, double targetRate) {
    const double scaled = targetRate * double(frames) / sourceRate;
    const double limited = std::min(std::max(std::isfinite(scaled) ? scaled : 0.0, 0.0),
                                    double(AudioPCMBuffer::maxFrameCapacity - capacityMargin));
    return std::int64_t(limited) + capacityMargin;
}

Stream::Stream(double sourceRate, int sourceChannels, const AudioBufferFormat& target, bool highQuality)
    : toMono_(target.channels == 1 && sourceChannels > 1) {
    const auto quality = highQuality ? StreamingResampler::Quality::veryHigh : StreamingResampler::Quality::high;
    const int made = toMono_ ? 1 : std::min(sourceChannels, target.channels);
    for (int c = 0; c < made; ++c) resamplers_.emplace_back(sourceRate, target.sampleRate, quality);
}

std::vector<std::vector<float>> Stream::process(const AudioPCMBuffer& chunk, bool final) {
    std::vector<std::vector<float>> made;
    made.reserve(resamplers_.size());
    for (std::size_t c = 0; c < resamplers_.size(); ++c)
        made.push_back(resamplers_[c].process(toMono_ ? meanOf(chunk) : channelOf(chunk, int(c)), final));
    return made;
}

void Stream::store(AudioPCMBuffer& out, const std::vector<std::vector<float>>& made) {
    std::int64_t frames = out.frameCapacity;
    for (const auto& m : made) frames = std::min(frames, std::int64_t(m.size()));
    for (int c = 0; c < out.channels; ++c) {
        if (made.size() == 1) storeChannel(out, c, made.front(), frames);
        else if (c < int(made.size())) storeChannel(out, c, made[std::size_t(c)], frames);
        else if (!out.interleaved) std::fill_n(out.floatChannel(c), frames, 0.0f);
        else for (std::int64_t f = 0; f < frames; ++f) out.floats[std::size_t(f * out.channels + c)] = 0;
    }
    out.frameLength = frames;
}

std::shared_ptr<const AudioPCMBuffer> convert(const std::shared_ptr<const AudioPCMBuffer>& buffer,
                                              const AudioBufferFormat& target, bool highQuality) {
    if (!buffer) throw AudioDecodeError::conversion("unsupported format");
    if (AudioBufferFormat::of(*buffer) == target) return buffer;
    const auto& source = *buffer;
    const AudioBufferFormat from = AudioBufferFormat::of(source);
    if (!from.isValid() || !target.isValid() || source.format != AudioPCMBuffer::SampleFormat::float32 ||
        target.commonFormat != AudioPCMBuffer::SampleFormat::float32)
        throw AudioDecodeError::conversion("unsupported format");
    try {
        return convertFloats(source, target, highQuality);
    } catch (const std::bad_alloc&) {
        throw AudioDecodeError::conversion("buffer allocation");
    }
}

}  // namespace AudioConvert

}  // namespace velk
