extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/macros.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
}

#include "VelkCore/Features/Audio/Decoding/FFmpegLibraries.hpp"

#include <dlfcn.h>

#include <mutex>

namespace velk::ffmpeg {

namespace {

// The libraries of the headers built against, by their own names.
constexpr const char* libraryNames[] = {
    "libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR),
    "libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR),
    "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR),
};

bool openLibraries(Calls& into) {
    void* handles[std::size(libraryNames)] = {};
    for (std::size_t i = 0; i < std::size(libraryNames); ++i) {
        // Never closed: decoders made by them live as long as the files.
        handles[i] = ::dlopen(libraryNames[i], RTLD_LAZY | RTLD_LOCAL);
        if (!handles[i]) return false;
    }
    // The last opened library reaches the other two as its dependencies.
    void* all = handles[std::size(libraryNames) - 1];
#define VELK_FFMPEG_LOOKUP(name)                                                                                    \
    into.name = reinterpret_cast<decltype(&::name)>(::dlsym(all, #name));                                           \
    if (!into.name) return false;
    VELK_FFMPEG_FUNCTIONS(VELK_FFMPEG_LOOKUP)
#undef VELK_FFMPEG_LOOKUP
    return true;
}

}  // namespace

const Calls* calls() {
    static std::once_flag once;
    static Calls found;
    static bool usable = false;
    std::call_once(once, [] { usable = openLibraries(found); });
    return usable ? &found : nullptr;
}

}  // namespace velk::ffmpeg
