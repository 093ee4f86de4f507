/*
 * Turns cut times in seconds into frame ranges that lie inside the source, and hands edge fades
 * and piece names to the shared trim and file-name helpers with the split's own fade length and
 * default name.
 */
#include "VelkCore/Features/Recording/Split/SplitRegion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "VelkCore/Features/Audio/Decoding/AudioFile.hpp"
#include "VelkCore/Features/Music/Trim/TrimRender.hpp"
#include "VelkCore/Support/Files/FileName.hpp"

namespace velk {

SplitError SplitError::nothingToSplit() { return {Case::nothingToSplit, "There are no sounds to split off."}; }
SplitError SplitError::invalidSpan() { return {Case::invalidSpan, "A cut is not a valid time in the recording."}; }
SplitError SplitError::verificationFailed() {
    return {Case::verificationFailed, "A piece could not be verified, so none were kept."};
}

namespace {

std::int64_t frameAt(double seconds, double rate) {
    constexpr auto largest = std::numeric_limits<std::int64_t>::max();
    constexpr auto smallest = std::numeric_limits<std::int64_t>::min();
    const double product = seconds * rate;
    // Finite seconds times a finite rate can still overflow to infinity; the sign of the time then
    // picks the limit. Casting an out-of-range double to an integer is undefined, so each limit is
    // handled before the cast.
    if (!std::isfinite(product)) return seconds > 0 ? largest : smallest;
    const double rounded = std::round(product);
    // 2^63 is the first value past the largest Int64.
    if (rounded >= 9223372036854775808.0) return largest;
    if (rounded < -9223372036854775808.0) return smallest;
    return std::int64_t(rounded);
}

}  // namespace

std::optional<SplitPiece> SplitPiece::frames(const TimeSpan& span, double rate, std::int64_t totalFrames) {
    if (!std::isfinite(span.start) || !std::isfinite(span.end) || !std::isfinite(rate) || !(rate > 0) ||
        totalFrames <= 0)
        return std::nullopt;
    // At 48000 Hz in a file of 60000 frames, a span from -0.5 to 1.5 s rounds to -24000 and 72000
    // and is clipped to 0 and 60000.
    const std::int64_t start = std::min(std::max<std::int64_t>(frameAt(span.start, rate), 0), totalFrames);
    // The end is never let below the start, so a reversed span becomes empty and is refused by the
    // next check.
    const std::int64_t end = std::min(std::max(frameAt(span.end, rate), start), totalFrames);
    if (start >= end) return std::nullopt;
    return SplitPiece{start, end};
}

namespace SplitEdgeFade {

void apply(AudioPCMBuffer& buffer, std::int64_t position, std::int64_t length) {
    // The fraction is cut off: at 44100 Hz, 132.3 becomes 132 frames, used for both edges.
    const auto fadeFrames = std::int64_t(buffer.sampleRate * seconds);
    TrimRender::applyChunkFades(buffer, position, length, fadeFrames, fadeFrames);
}

}  // namespace SplitEdgeFade

namespace SplitNaming {

std::string baseName(std::string_view name) { return FileName::baseName(name, defaultName); }

std::string fileName(std::string_view base, std::int64_t number) { return FileName::numbered(base, number); }

}  // namespace SplitNaming

}  // namespace velk
