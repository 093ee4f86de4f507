/*
 * Routes the messages of ALSA and JACK into the playback log by installing handlers in each
 * library. Both are looked up at run time and handled separately, so one that is absent does not
 * keep the other from being redirected.
 */
#include "VelkCore/Features/Music/Playback/SoundSystemMessages.hpp"

#include <alsa/asoundlib.h>
#include <jack/jack.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "VelkCore/Support/Libraries/OnUseLibrary.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

// Opened with PortAudio, which brings both, rather than linked: without
// either their messages stay where they were.
namespace alsa {
#define VELK_ALSA_FUNCTIONS(X) X(snd_lib_error_set_handler) X(snd_strerror)
VELK_ON_USE_LIBRARY(VELK_ALSA_FUNCTIONS, "libasound.so.2", "The ALSA library")
}  // namespace alsa

namespace jack {
#define VELK_JACK_FUNCTIONS(X) X(jack_set_error_function) X(jack_set_info_function)
VELK_ON_USE_LIBRARY(VELK_JACK_FUNCTIONS, "libjack.so.0", "The JACK library")
}  // namespace jack

namespace {

void alsaMessage(const char* file, int line, const char* function, int error, const char* format, ...) {
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    // Longer messages are cut to 511 characters and still end properly. A null format counts as
    // empty text.
    std::vsnprintf(text, sizeof text, format ? format : "", arguments);
    va_end(arguments);
    std::string message = "ALSA: ";
    message += text;
    // The handler is installed only once ALSA's table is there, so snd_strerror can be called. A
    // zero error adds nothing.
    if (error != 0) message += std::string(": ") + alsa::snd_strerror(error);
    message += " (" + std::string(file ? file : "?") + ":" + std::to_string(line) + ", " +
               std::string(function ? function : "?") + ")";
    Log::playback().notice(message);
}

// Errors are logged as notices, JACK's chatter only at debug level; a null text leaves just the
// prefix.
void jackError(const char* text) { Log::playback().notice(std::string("JACK: ") + (text ? text : "")); }
void jackInfo(const char* text) { Log::playback().debug(std::string("JACK: ") + (text ? text : "")); }

}  // namespace

void sendSoundSystemMessagesToLog() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (alsa::calls()) alsa::snd_lib_error_set_handler(&alsaMessage);
        if (jack::calls()) {
            jack::jack_set_error_function(&jackError);
            jack::jack_set_info_function(&jackInfo);
        }
    });
}

}  // namespace velk
