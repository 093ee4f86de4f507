/*
 * Chooses the span to show first for a search hit.
 */
#include "VelkCore/Model/Records/IndexRecords.hpp"

namespace velk {

std::optional<TimeSpan> SegmentMatch::bestShown() const {
    const TimeSpan own{start, end};
    if (!sound) return own;
    if (timestamps.empty()) return std::nullopt;
    // The end is exclusive: a start of 5 lies in 5 to 8, not in 2 to 5.
    for (const TimeSpan& span : timestamps)
        if (start >= span.start && start < span.end) return own;
    return timestamps.front();
}

}  // namespace velk
