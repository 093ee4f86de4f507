/*
 * Plays rendered audio on the default output device through PortAudio. makePortAudioOutput gets
 * the library ready, checks the device and returns an output, or null when a step fails. start
 * opens a stream whose callback asks the renderer for each block, and stop ends and closes it. The
 * callbacks run outside the caller's thread and reach the object through a raw pointer, so the
 * stream must be closed before the object goes.
 */
#include <portaudio.h>

#include <atomic>
#include <thread>
#include <mutex>
#include <string>

#include "VelkCore/Features/Music/Playback/AudioOutput.hpp"
#include "VelkCore/Features/Music/Playback/PortAudioLibrary.hpp"
#include "VelkCore/Features/Music/Playback/SoundSystemMessages.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

namespace {

constexpr double fallbackRate = 44100;

// PortAudio is initialised once per process and kept: starting it probes
// every host API, which takes a noticeable moment.
bool portAudioReady() {
    // A caller that arrives while another thread is still initialising waits in call_once, so
    // ready is read only after it has been set. A failure is kept too: later calls return false
    // without trying again.
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] {
        sendSoundSystemMessagesToLog();
        // The table is checked first because Pa_Initialize is reached through it.
        ready = portaudio::calls() && portaudio::Pa_Initialize() == paNoError;
    });
    return ready;
}

class PortAudioOutput final : public AudioOutput {
public:
    PortAudioOutput(PaDeviceIndex device, const PaDeviceInfo& info)
        : device_(device), name_(info.name ? info.name : ""),
          rate_(info.defaultSampleRate > 0 ? info.defaultSampleRate : fallbackRate),
          suggestedLatency_(info.defaultLowOutputLatency) {
        holdUnderFullScale();
    }
    ~PortAudioOutput() override { stop(); }

    std::string kind() const override { return "portaudio"; }
    std::string device() const override { return name_; }
    double sampleRate() const override { return rate_; }
    double latency() const override { return latency_; }

    void start(AudioRenderer& renderer, std::function<void()> failed) override {
        // Closes an earlier stream first, so renderer_ and failed_ are not replaced while its
        // callback may be reading them.
        stop();
        // Only the address is kept: the renderer must outlive the stream.
        renderer_ = &renderer;
        failed_ = std::move(failed);
        PaStreamParameters params{};
        params.device = device_;
        params.channelCount = 2;
        params.sampleFormat = paFloat32 | paNonInterleaved;
        params.suggestedLatency = suggestedLatency_;
        PaError err = portaudio::Pa_OpenStream(&stream_, nullptr, &params, rate_, paFramesPerBufferUnspecified, paNoFlag,
                                    &PortAudioOutput::callback, this);
        if (err == paNoError) err = portaudio::Pa_SetStreamFinishedCallback(stream_, &PortAudioOutput::finished);
        if (err == paNoError) {
            // Cleared before the stream starts, so a device lost right after that is already
            // reported as a failure.
            stopping_.store(false);
            err = portaudio::Pa_StartStream(stream_);
        }
        if (err != paNoError) {
            if (stream_) portaudio::Pa_CloseStream(stream_);
            stream_ = nullptr;
            throw Error(std::string("The audio output could not start: ") + portaudio::Pa_GetErrorText(err));
        }
        if (const PaStreamInfo* info = portaudio::Pa_GetStreamInfo(stream_)) latency_ = info->outputLatency;
    }

    void stop() override {
        if (!stream_) return;
        // Set before the stop, which itself sets off the finished callback; otherwise an asked-for
        // stop would be reported as a lost device.
        stopping_.store(true);
        portaudio::Pa_StopStream(stream_);
        portaudio::Pa_CloseStream(stream_);
        stream_ = nullptr;
    }

    bool isRunning() const override { return stream_ && portaudio::Pa_IsStreamActive(stream_) == 1; }

private:
    // With non-interleaved samples, output is an array of one pointer per channel. The block size
    // was left to PortAudio, so frames can differ between calls.
    static int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags flags, void* opaque) {
        auto* self = static_cast<PortAudioOutput*>(opaque);
        auto** channels = static_cast<float**>(output);
        if (flags & paOutputUnderflow) self->countUnderrun();
        self->renderBlock(*self->renderer_, channels[0], channels[1], int(frames));
        return paContinue;
    }

    // The stream ended without being asked: the device went away.
    static void finished(void* opaque) {
        auto* self = static_cast<PortAudioOutput*>(opaque);
        if (!self->stopping_.load() && self->failed_) self->failed_();
    }

    PaDeviceIndex device_;
    std::string name_;
    double rate_;
    double suggestedLatency_;
    double latency_ = 0;
    PaStream* stream_ = nullptr;
    AudioRenderer* renderer_ = nullptr;
    std::function<void()> failed_;
    std::atomic<bool> stopping_{false};
};

}  // namespace

// Returns at once. If an output is made before the thread is done, portAudioReady waits for it.
void warmUpPortAudio() {
    static std::once_flag once;
    std::call_once(once, [] { std::thread([] { portAudioReady(); }).detach(); });
}

std::unique_ptr<AudioOutput> makePortAudioOutput() {
    if (!portAudioReady()) return nullptr;
    const PaDeviceIndex device = portaudio::Pa_GetDefaultOutputDevice();
    if (device == paNoDevice) return nullptr;
    const PaDeviceInfo* info = portaudio::Pa_GetDeviceInfo(device);
    // start asks for two channels, so a mono device is turned down here.
    if (!info || info->maxOutputChannels < 2) return nullptr;
    return std::make_unique<PortAudioOutput>(device, *info);
}

}  // namespace velk
