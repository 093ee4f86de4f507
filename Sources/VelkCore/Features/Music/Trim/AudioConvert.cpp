#include "VelkCore/Features/Music/Trim/AudioConvert.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "VelkCore/Features/Audio/Audio/AudioDecoder.hpp"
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

void store(AudioPCMBuffer& out, int c, const std::vector<float>& samples, std::int64_t frames) {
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

    const auto quality = highQuality ? StreamingResampler::Quality::veryHigh : StreamingResampler::Quality::high;
    auto converted = [&](const std::vector<float>& samples) {
        StreamingResampler resampler(source.sampleRate, target.sampleRate, quality);
        return resampler.process(samples, true);
    };
    // The channels the target takes from the source, each converted once.
    std::vector<std::vector<float>> made;
    if (target.channels == 1 && source.channels > 1) {
        made.push_back(converted(meanOf(source)));
    } else {
        for (int c = 0; c < std::min(source.channels, target.channels); ++c)
            made.push_back(converted(channelOf(source, c)));
    }
    std::int64_t frames = capacity;
    for (const auto& m : made) frames = std::min(frames, std::int64_t(m.size()));
    for (int c = 0; c < target.channels; ++c) {
        if (made.size() == 1) store(*out, c, made.front(), frames);
        else if (c < int(made.size())) store(*out, c, made[std::size_t(c)], frames);
        // Extra channels stay silent: the buffer starts zeroed.
    }
    out->frameLength = frames;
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
