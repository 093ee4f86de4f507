#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

struct AudioPCMBuffer;

class SplitError : public Error {
public:
    enum class Case { nothingToSplit, invalidSpan, verificationFailed };

    // "There are no sounds to split off."
    static SplitError nothingToSplit();
    // "A cut is not a valid time in the recording."
    static SplitError invalidSpan();
    // "A piece could not be verified, so none were kept."
    static SplitError verificationFailed();

    Case which() const { return which_; }

private:
    SplitError(Case which, const std::string& text) : Error(text), which_(which) {}
    Case which_;
};

// Frames of a source file, start inclusive, end exclusive.
struct SplitPiece {
    std::int64_t startFrame = 0;
    std::int64_t endFrame = 0;

    std::int64_t length() const { return endFrame - startFrame; }

    // The frames of `span` (each time rounded to the nearest frame, halves
    // away from zero, saturating), clipped to the file; nothing for a span
    // outside it, an empty one or invalid input.
    static std::optional<SplitPiece> frames(const TimeSpan& span, double rate, std::int64_t totalFrames);

    // The times handed to the preview player: half a frame after each
    // boundary, so rounding there lands on the boundary itself.
    double playbackStart(double rate) const { return (double(startFrame) + 0.5) / rate; }
    double playbackEnd(double rate) const { return (double(endFrame) + 0.5) / rate; }

    bool operator==(const SplitPiece&) const = default;
};

// The short linear fades at each edge of a piece, so a cut never clicks.
namespace SplitEdgeFade {

inline constexpr double seconds = 0.003;

// Fades the frames of a planar float buffer that holds the part of a piece
// starting at frame `position` of a piece `length` frames long. The first and
// last frames of a piece become 0; frames outside the fades are untouched.
void apply(AudioPCMBuffer& buffer, std::int64_t position, std::int64_t length);

}  // namespace SplitEdgeFade

namespace SplitNaming {

inline constexpr std::string_view defaultName = "Split";

// The user's text as a file-name stem, "Split" when nothing is left.
std::string baseName(std::string_view name);
// "<base> 01.wav", "<base> 100.wav".
std::string fileName(std::string_view base, std::int64_t number);

}  // namespace SplitNaming

}  // namespace velk
