#include <portaudio.h>

#include "VelkCore/Features/Music/Playback/PortAudioLibrary.hpp"

#include "VelkCore/Support/Logging/Log.hpp"

namespace velk::portaudio {

namespace {
constexpr const char* soname = "libportaudio.so.2";
constexpr const char* what = "The sound library";
}  // namespace

const onUse::Loaded<Calls>& library() {
    static const onUse::Loaded<Calls>& loaded = []() -> const onUse::Loaded<Calls>& {
        const auto& opened = onUse::loadOnce<Calls>(soname, what, [](onUse::Opening& library, Calls& into) {
            VELK_PORTAUDIO_FUNCTIONS(VELK_ON_USE_LOOKUP)
        });
        // Without it the sound plays nowhere (the null output) and the
        // microphone finds no input: the log says why.
        if (!opened.table()) Log::playback().notice(opened.problem);
        return opened;
    }();
    return loaded;
}

}  // namespace velk::portaudio
