#pragma once

#include <memory>
#include <vector>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Audio/Denoise/StreamingResampler.hpp"

namespace velk {

// The shape of a PCM buffer: what a conversion aims at.
struct AudioBufferFormat {
    AudioPCMBuffer::SampleFormat commonFormat = AudioPCMBuffer::SampleFormat::float32;
    double sampleRate = 0;
    int channels = 0;
    bool interleaved = false;

    static AudioBufferFormat of(const AudioPCMBuffer& buffer) {
        return {buffer.format, buffer.sampleRate, buffer.channels, buffer.interleaved};
    }
    // Deinterleaved 32-bit float, as the readers deliver.
    static AudioBufferFormat processing(double sampleRate, int channels) {
        return {AudioPCMBuffer::SampleFormat::float32, sampleRate, channels, false};
    }
    // A rate above 0 and finite, and 1 ... 64 channels.
    bool isValid() const;

    bool operator==(const AudioBufferFormat&) const = default;
};

// One buffer to another rate and channel count in one pass: libsoxr for the
// rate and the converter's channel map (to one channel, the mean of the
// channels; from one, the same samples in every channel; otherwise channel i
// from channel i and extra channels silent). Float samples only, planar or
// interleaved. Synchronous; any thread.
namespace AudioConvert {

// The same conversion fed chunk by chunk, the converters keeping their state
// between chunks so that chunk boundaries leave no seams.
class Stream {
public:
    // Throws AudioDecodeError::conversion when libsoxr refuses the rates.
    Stream(double sourceRate, int sourceChannels, const AudioBufferFormat& target, bool highQuality);

    // The converted samples of the target channels the source feeds (one
    // for a single source or target channel, else one per shared channel),
    // maybe none; the final chunk flushes the converters. `chunk` holds
    // float samples of the source's rate and channels, planar or interleaved.
    std::vector<std::vector<float>> process(const AudioPCMBuffer& chunk, bool final);
    // Puts what `process` made into `out` (float, the target's channels) by
    // the channel map, as many frames as every channel has and `out` holds;
    // sets its frame length.
    static void store(AudioPCMBuffer& out, const std::vector<std::vector<float>>& made);

private:
    bool toMono_;
    std::vector<StreamingResampler> resamplers_;
};

// The output capacity of a conversion: target rate × frames ÷ source rate,
// truncated, plus 1024.
std::int64_t outputCapacity(std::int64_t frames, double sourceRate, double targetRate);

// `buffer` itself when it already has the target's rate, channels, common
// format and interleaving; else a new buffer (its length what the converter
// made, at most the capacity above). `highQuality` takes libsoxr's very high
// quality in place of its high quality. Throws AudioDecodeError::conversion
// with "unsupported format", "buffer allocation" or the converter's text.
std::shared_ptr<const AudioPCMBuffer> convert(const std::shared_ptr<const AudioPCMBuffer>& buffer,
                                              const AudioBufferFormat& target, bool highQuality);

}  // namespace AudioConvert

}  // namespace velk
