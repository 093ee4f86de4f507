/*
 * Records from the default input for the wanted time, stops, and opens the resulting file again to
 * report its size, format and peak. The command thread sleeps through the take, so its length is
 * set by that sleep.
 */
#include <nlohmann/json.hpp>

#include <chrono>
#include <cmath>
#include <thread>

#include <sndfile.h>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Search/Microphone/AudioRecorder.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace {

VELKDEV_COMMAND("record", "[--seconds S]", "record a take from the default input", [](const velkdev::Args& args) {
    return velkdev::single([&] {
        const velkdev::Options options(args, {}, {"--seconds"});
        double seconds = 2;
        if (const auto s = options.value("--seconds")) {
            const auto parsed = velk::NumberText::parseDouble(*s);
            // The negation also refuses NaN, along with zero and negative numbers.
            if (!parsed || !(*parsed > 0)) throw std::runtime_error("Not a number of seconds: " + *s);
            seconds = *parsed;
        }
        // No main queue and no callbacks: the take is stopped here, within the limit.
        auto recorder = velk::AudioRecorder::make(velk::makePortAudioInput(), [](std::function<void()>) {});
        velk::AudioRecorder::requestAccess();
        recorder->start({}, {});
        // A longer request is cut to maxSeconds without an error.
        std::this_thread::sleep_for(std::chrono::duration<double>(std::min(seconds, velk::AudioRecorder::maxSeconds)));
        const auto path = recorder->stop();
        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        // Stays 0 when the file does not open. The frame count and rate are then 0 as well, and
        // the peak prints as -120, the value that also stands for silence. A peak of 0.1 prints
        // -20.
        double peak = 0;
        if (file) {
            sf_command(file, SFC_CALC_SIGNAL_MAX, &peak, sizeof peak);
            sf_close(file);
        }
        return velkdev::Json{{"file", path.string()},
                             {"frames", info.frames},
                             {"sampleRate", info.samplerate},
                             {"channels", info.channels},
                             {"peakDB", peak > 0 ? 20 * std::log10(peak) : -120.0}};
    });
});

}  // namespace
