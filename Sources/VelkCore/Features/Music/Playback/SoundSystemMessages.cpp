#include "VelkCore/Features/Music/Playback/SoundSystemMessages.hpp"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace {

void alsaMessage(const char* file, int line, const char* function, int error, const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format ? format : "", arguments);
    va_end(arguments);
    std::string message = "ALSA: ";
    message += text;
    if (error != 0) message += std::string(": ") + snd_strerror(error);
    message += " (" + std::string(file ? file : "?") + ":" + std::to_string(line) + ", " +
               std::string(function ? function : "?") + ")";
    Log::playback().notice(message);
}

void jackError(const char* text) { Log::playback().notice(std::string("JACK: ") + (text ? text : "")); }
void jackInfo(const char* text) { Log::playback().debug(std::string("JACK: ") + (text ? text : "")); }

}  // namespace

void sendSoundSystemMessagesToLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        snd_lib_error_set_handler(&alsaMessage);
        jack_set_error_function(&jackError);
        jack_set_info_function(&jackInfo);
    });
}

}  // namespace velk
