#pragma once

#include <cstdint>
#include <filesystem>

#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"
#include "VelkCore/Features/Music/Trim/TrimRender.hpp"

namespace velk {

class CancelToken;

// Renders one source of a join on its own into a file of the join's output
// format (44,100 Hz, 16-bit, one or two channels) with its kept span, sound
// edit and fades. Stateless; cancellation is polled at every read and before
// the edited road writes.
namespace JoinSourceRenderer {

// Frames streamed per read and write.
inline constexpr std::int64_t chunkFrames = 65'536;
// The fade-in of a trimmed source and the shortest fade-out.
inline constexpr double edgeFadeSeconds = 0.003;

// `source` as the exporter's preflight prepared it (its trim fitted to the
// file); `format` planar float at the output's rate and channels; `to` the
// file to create (".wav" gives WAV, anything else CAF). A source whose edit
// is not neutral is rendered whole in memory (the preflight bounds it); any
// other streams. Throws the readers' and writers' errors,
// AudioDecodeError (empty span, conversion), JoinError::verificationFailed
// for a read that yields nothing, or CancellationError.
void write(const JoinSource& source, const AudioBufferFormat& format, const std::filesystem::path& to,
           const CancelToken* cancel = nullptr, const DenoiseSource& denoise = DenoiseSource::standard());

// The chunk fade's lengths for a kept span of `keptFrames` at `rate`: the
// fade-in min(k / 2, 3 ms), the fade-out min(what is left, max(fade-out, 3 ms)).
struct ChunkFade {
    std::int64_t fadeIn = 0;
    std::int64_t fadeOut = 0;
    bool operator==(const ChunkFade&) const = default;
};
ChunkFade chunkFade(std::int64_t keptFrames, double rate, double fadeOutSeconds);

}  // namespace JoinSourceRenderer

// The gain that brings one rendered file to the common level of a join.
namespace JoinLevelMatcher {

// Streams the file twice: the sample and mix peaks, then the mix's gated
// level (blocks of 1,024 frames within 40 dB of the mix peak's power); the
// gain aims at -18 dB within -24 ... +18 dB and never lifts the peak above
// -1 dBFS. 0 for a silent file or a level at or below -90 dB. Throws the
// reader's errors, JoinError::verificationFailed for a read that yields
// nothing, or CancellationError.
float gainDB(const std::filesystem::path& url, const CancelToken* cancel = nullptr);

}  // namespace JoinLevelMatcher

}  // namespace velk
