#pragma once

#include <vector>

#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

// Span algebra over seconds. Spans whose start is not strictly below their
// end (empty, reversed, not-a-number) are dropped from every result.
namespace TimeSpanSet {

// Sorted, disjoint; touching spans merge. (`union` is a keyword.)
std::vector<TimeSpan> unionOf(const std::vector<TimeSpan>& spans);
std::vector<TimeSpan> subtracting(const std::vector<TimeSpan>& spans, const std::vector<TimeSpan>& removed);
// Clipped to [0, duration]; a duration that is not positive only merges.
std::vector<TimeSpan> clamped(const std::vector<TimeSpan>& spans, double duration);
double total(const std::vector<TimeSpan>& spans);

}  // namespace TimeSpanSet

// The times of one sound shown to the user: close detections merged into
// one moment, rejections cut out, the user's own tags added back whole.
namespace SearchTimestamps {

inline constexpr double mergeGapSeconds = 0.5;

std::vector<TimeSpan> merged(const std::vector<TimeSpan>& spans, double gap = mergeGapSeconds);
std::vector<TimeSpan> detected(const std::vector<TimeSpan>& spans, const std::vector<TimeSpan>& dismissed,
                               double duration, double gap = mergeGapSeconds);
std::vector<TimeSpan> resolved(const std::vector<TimeSpan>& detected, const std::vector<TimeSpan>& manual,
                               const std::vector<TimeSpan>& dismissed, double duration,
                               double gap = mergeGapSeconds);

}  // namespace SearchTimestamps

}  // namespace velk
