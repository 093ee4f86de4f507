#include "VelkCore/Features/Recording/Split/SplitRegion.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "VelkCore/Features/Audio/Audio/AudioFile.hpp"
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
    const std::int64_t start = std::min(std::max<std::int64_t>(frameAt(span.start, rate), 0), totalFrames);
    const std::int64_t end = std::min(std::max(frameAt(span.end, rate), start), totalFrames);
    if (start >= end) return std::nullopt;
    return SplitPiece{start, end};
}

namespace SplitEdgeFade {

void apply(AudioPCMBuffer& buffer, std::int64_t position, std::int64_t length) {
    if (!buffer.isPlanarFloat() || buffer.floats.empty() || length <= 0) return;
    const auto fadeFrames = std::int64_t(buffer.sampleRate * seconds);
    const std::int64_t fadeIn = std::min(length / 2, fadeFrames);
    const std::int64_t fadeOut = std::min(length - fadeIn, fadeFrames);
    // Only frames within a fade change; the rest keep their exact values.
    auto fade = [&](std::int64_t i) {
        const std::int64_t f = position + i;
        const std::int64_t g = length - f - 1;
        float gain = 1;
        if (f < fadeIn) gain *= float(f) / float(fadeIn);
        if (g < fadeOut) gain *= float(g) / float(fadeOut);
        if (gain != 1)
            for (int c = 0; c < buffer.channels; ++c) buffer.floatChannel(c)[i] *= gain;
    };
    const std::int64_t inEnd = std::clamp<std::int64_t>(fadeIn - position, 0, buffer.frameLength);
    const std::int64_t outStart = std::clamp<std::int64_t>(length - fadeOut - position, inEnd, buffer.frameLength);
    for (std::int64_t i = 0; i < inEnd; ++i) fade(i);
    for (std::int64_t i = outStart; i < buffer.frameLength; ++i) fade(i);
}

}  // namespace SplitEdgeFade

namespace SplitNaming {

std::string baseName(std::string_view name) { return FileName::baseName(name, defaultName); }

std::string fileName(std::string_view base, std::int64_t number) { return FileName::numbered(base, number); }

}  // namespace SplitNaming

}  // namespace velk
