#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace velk {

// The format of the default input as it is recorded.
struct InputFormat {
    int channels = 0;
    double sampleRate = 0;
    // 32-bit float samples, or 16-bit integers whose level is not measured.
    bool isFloat = true;
    std::size_t bytesPerSample() const { return isFloat ? 4 : 2; }
};

// A capture device delivering interleaved buffers on its own real-time thread.
class AudioInput {
public:
    // Called on the audio thread: no locks, no allocation.
    using Deliver = std::function<void(const void* interleaved, std::size_t frames)>;

    virtual ~AudioInput() = default;
    // The default input's format; none when there is no input.
    virtual std::optional<InputFormat> defaultFormat() = 0;
    // Throws when the device cannot start.
    virtual void start(const InputFormat& format, std::size_t framesPerBuffer, Deliver deliver) = 0;
    virtual void stop() = 0;
};

// The default input through PortAudio.
std::unique_ptr<AudioInput> makePortAudioInput();

}  // namespace velk
