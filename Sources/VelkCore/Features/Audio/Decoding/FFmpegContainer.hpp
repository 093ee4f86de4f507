#pragma once

struct AVFormatContext;
struct AVIOContext;

namespace velk {

// Opens the container behind `io` (custom I/O), probing only the formats
// that cannot refer to other files or URLs. Returns 0 or FFmpeg's error code;
// on failure `format` is none.
int openFFmpegContainer(AVIOContext* io, AVFormatContext*& format);

}  // namespace velk
