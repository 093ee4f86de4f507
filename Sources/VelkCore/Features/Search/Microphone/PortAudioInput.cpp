/*
 * Captures audio from the default input device through PortAudio and hands each buffer to the
 * callback given to start. The constructor initialises the library once and keeps the result in a
 * flag that defaultFormat, start and the destructor consult. Once start has opened and started the
 * stream, PortAudio calls the static callback, which forwards the samples until stop closes the
 * stream.
 */
#include <portaudio.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "VelkCore/Features/Music/Playback/PortAudioLibrary.hpp"
#include "VelkCore/Features/Music/Playback/SoundSystemMessages.hpp"
#include "VelkCore/Features/Search/Microphone/AudioInput.hpp"
#include "VelkCore/Features/Search/Microphone/AudioRecorder.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

namespace {

class PortAudioInput final : public AudioInput {
public:
    PortAudioInput() {
        sendSoundSystemMessagesToLog();
        // calls() is tested first, so Pa_Initialize is reached only when it yields true.
        initialized_ = portaudio::calls() && portaudio::Pa_Initialize() == paNoError;
    }
    ~PortAudioInput() override {
        // The stream has to be closed before Pa_Terminate, and that call must pair with a
        // successful Pa_Initialize.
        stop();
        if (initialized_) portaudio::Pa_Terminate();
    }

    std::optional<InputFormat> defaultFormat() override {
        if (!initialized_) return std::nullopt;
        const PaDeviceIndex device = portaudio::Pa_GetDefaultInputDevice();
        if (device == paNoDevice) return std::nullopt;
        const PaDeviceInfo* info = portaudio::Pa_GetDeviceInfo(device);
        if (!info) return std::nullopt;
        // At most two channels are asked for: a device with 8 inputs gives 2, a mono one gives 1.
        return InputFormat{std::min(info->maxInputChannels, 2), info->defaultSampleRate, true};
    }

    void start(const InputFormat& format, std::size_t framesPerBuffer, Deliver deliver) override {
        if (!initialized_) throw RecordingError(RecordingError::Case::noInput);
        // Stored before the stream starts, because the callback may run before Pa_StartStream
        // returns.
        deliver_ = std::move(deliver);
        PaStreamParameters params{};
        params.device = portaudio::Pa_GetDefaultInputDevice();
        if (params.device == paNoDevice) throw RecordingError(RecordingError::Case::noInput);
        params.channelCount = format.channels;
        params.sampleFormat = format.isFloat ? paFloat32 : paInt16;
        params.suggestedLatency = portaudio::Pa_GetDeviceInfo(params.device)->defaultLowInputLatency;
        PaError err = portaudio::Pa_OpenStream(&stream_, &params, nullptr, format.sampleRate, framesPerBuffer, paNoFlag,
                                    &PortAudioInput::callback, this);
        if (err == paNoError) err = portaudio::Pa_StartStream(stream_);
        if (err != paNoError) {
            // When opening worked but starting failed, the stream still exists and must be closed;
            // clearing the pointer makes a later stop a no-op.
            if (stream_) portaudio::Pa_CloseStream(stream_);
            stream_ = nullptr;
            // Held by another program, or an ALSA capture device this user may not open.
            throw Error(std::string("The audio input could not start (") + portaudio::Pa_GetErrorText(err) +
                        "). Check that no other program holds it and that the sound server (PipeWire or "
                        "PulseAudio) is running; without one, your user needs access to the ALSA capture device "
                        "(the audio group).");
        }
    }

    void stop() override {
        if (!stream_) return;
        portaudio::Pa_StopStream(stream_);
        portaudio::Pa_CloseStream(stream_);
        stream_ = nullptr;
    }

private:
    static int callback(const void* input, void*, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* self) {
        // frames counts sample frames, not single values: 2048 stereo frames are 4096 interleaved
        // samples.
        if (input) static_cast<PortAudioInput*>(self)->deliver_(input, frames);
        return paContinue;
    }

    bool initialized_ = false;
    PaStream* stream_ = nullptr;
    Deliver deliver_;
};

}  // namespace

std::unique_ptr<AudioInput> makePortAudioInput() { return std::make_unique<PortAudioInput>(); }

}  // namespace velk
