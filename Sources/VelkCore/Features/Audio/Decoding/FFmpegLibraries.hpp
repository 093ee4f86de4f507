#pragma once

// FFmpeg's functions, reached through its libraries opened at their first
// use rather than linked: they and what they load are about seventy shared
// objects, which every start would otherwise map and relocate before the
// window, while only files libsndfile cannot read ever need them. Include
// after FFmpeg's own headers; calls are written ffmpeg::avformat_open_input(...)
// and so on.

#include <utility>

namespace velk::ffmpeg {

#define VELK_FFMPEG_FUNCTIONS(X)                                                                                    \
    X(av_dict_free) X(av_dict_get) X(av_dict_set) X(av_find_best_stream) X(av_frame_alloc) X(av_frame_free)        \
    X(av_free) X(av_freep) X(av_get_packed_sample_fmt) X(av_log_set_level) X(av_malloc) X(av_packet_alloc)         \
    X(av_packet_free) X(av_packet_unref) X(av_read_frame) X(av_rescale_q) X(av_sample_fmt_is_planar)               \
    X(av_strerror) X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_open2)                             \
    X(avcodec_parameters_to_context) X(avcodec_receive_frame) X(avcodec_send_packet) X(avformat_alloc_context)    \
    X(avformat_close_input) X(avformat_find_stream_info) X(avformat_open_input) X(avio_alloc_context)             \
    X(avio_context_free)

struct Calls {
#define VELK_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
    VELK_FFMPEG_FUNCTIONS(VELK_FFMPEG_POINTER)
#undef VELK_FFMPEG_POINTER
};

// The libraries opened once (the first caller waits for it); none when one
// of them or one of the functions is missing, which the readers answer as a
// file they cannot read.
const Calls* calls();
inline bool available() { return calls() != nullptr; }

#define VELK_FFMPEG_FORWARD(name)                                                                                   \
    template <class... Arguments>                                                                                   \
    auto name(Arguments&&... arguments) {                                                                           \
        return calls()->name(std::forward<Arguments>(arguments)...);                                                \
    }
VELK_FFMPEG_FUNCTIONS(VELK_FFMPEG_FORWARD)
#undef VELK_FFMPEG_FORWARD

}  // namespace velk::ffmpeg
