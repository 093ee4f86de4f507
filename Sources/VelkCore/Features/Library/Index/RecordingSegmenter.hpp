#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

// Runs of loud windows in a level series, shared by the segmenter and the
// silence splitter of field recordings.
namespace LoudRuns {

// Window indexes, both inclusive.
struct Run {
    std::int64_t first = 0;
    std::int64_t last = 0;

    bool operator==(const Run&) const = default;
};

// A window is loud when its level is strictly above `threshold` (a level that
// is not a number is quiet); `minimumGapWindows` quiet windows in a row end a
// run, which then closes at its last loud window.
std::vector<Run> find(std::span<const float> levelsDB, double threshold, std::int64_t minimumGapWindows);

}  // namespace LoudRuns

// Cuts a long recording into the stretches where something is heard, from its
// loudness envelope, so each can be embedded on its own.
namespace RecordingSegmenter {

inline constexpr double minimumGapSeconds = 0.5;
inline constexpr double minimumSegmentSeconds = 0.25;
inline constexpr double maximumSegmentSeconds = 10;
inline constexpr std::int64_t maximumSegments = 400;

// The segments in time order: loud runs at least 0.25 s long, padded by
// 0.1 s each side within the recording, cut into equal pieces of at most
// 10 s, at most 400 in all (picked evenly). Degenerate input gives none.
std::vector<TimeSpan> segments(std::span<const float> envelopeDB, double hop, double duration);

}  // namespace RecordingSegmenter

}  // namespace velk
