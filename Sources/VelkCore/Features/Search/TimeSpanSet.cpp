/*
 * Reduces span lists to sorted, disjoint form and builds the other operations on that form. One
 * sweep does the merging: it drops empty spans, sorts by start and joins neighbours within a gap.
 * Subtraction, clipping and totals go through it with a gap of 0, and the search timestamps chain
 * them: merge, clip, cut out dismissals, then add manual spans.
 */
#include "VelkCore/Features/Search/TimeSpanSet.hpp"

#include <algorithm>

namespace velk {

namespace {

// A comparison with not-a-number is false, so such spans fail here too.
bool nonEmpty(const TimeSpan& s) { return s.start < s.end; }

std::vector<TimeSpan> sortedByStart(std::vector<TimeSpan> spans) {
    std::stable_sort(spans.begin(), spans.end(), [](const TimeSpan& a, const TimeSpan& b) { return a.start < b.start; });
    return spans;
}

// Joins a span into the last one when it starts at most `gap` after its end.
std::vector<TimeSpan> joined(const std::vector<TimeSpan>& spans, double gap) {
    // Filtering comes before the sort because a not-a-number start would break the ordering the
    // sort relies on.
    std::vector<TimeSpan> kept;
    for (const auto& s : spans)
        if (nonEmpty(s)) kept.push_back(s);
    std::vector<TimeSpan> out;
    for (const auto& s : sortedByStart(std::move(kept))) {
        // The larger end is kept because a span can lie inside the last one: [0, 10] then [2, 3]
        // must stay [0, 10]. With a gap of 0.5, [0, 1] and [1.4, 2] become [0, 2].
        if (!out.empty() && s.start - out.back().end <= gap) out.back().end = std::max(out.back().end, s.end);
        else out.push_back(s);
    }
    return out;
}

}  // namespace

std::vector<TimeSpan> TimeSpanSet::unionOf(const std::vector<TimeSpan>& spans) { return joined(spans, 0.0); }

std::vector<TimeSpan> TimeSpanSet::subtracting(const std::vector<TimeSpan>& spans,
                                               const std::vector<TimeSpan>& removed) {
    const auto keep = unionOf(spans);
    const auto cut = unionOf(removed);
    std::vector<TimeSpan> out;
    // The start moves forward past each cut, which needs both lists sorted and disjoint. Taking
    // [2, 3] and [5, 12] from [0, 10] emits [0, 2], moves to 3, emits [3, 5], moves to 12 and
    // leaves no tail.
    for (auto [s, e] : keep) {
        for (const auto& [d, f] : cut) {
            if (s >= e) break;
            if (!(s < f && d < e)) continue;
            if (s < d) out.push_back({s, std::min(e, d)});
            s = f;
        }
        if (e > s) out.push_back({s, e});
    }
    return out;
}

std::vector<TimeSpan> TimeSpanSet::clamped(const std::vector<TimeSpan>& spans, double duration) {
    if (!(duration > 0)) return unionOf(spans);
    std::vector<TimeSpan> clipped;
    clipped.reserve(spans.size());
    // A span wholly outside comes out reversed and is dropped by the union: [12, 15] with a
    // duration of 10 becomes [12, 10].
    for (const auto& s : spans) clipped.push_back({std::max(s.start, 0.0), std::min(s.end, duration)});
    return unionOf(clipped);
}

double TimeSpanSet::total(const std::vector<TimeSpan>& spans) {
    double sum = 0;
    // The union comes first so that overlaps count once: [0, 2] and [1, 3] total 3.
    for (const auto& s : unionOf(spans)) sum += s.end - s.start;
    return sum;
}

std::vector<TimeSpan> SearchTimestamps::merged(const std::vector<TimeSpan>& spans, double gap) {
    return joined(spans, gap);
}

std::vector<TimeSpan> SearchTimestamps::detected(const std::vector<TimeSpan>& spans,
                                                 const std::vector<TimeSpan>& dismissed, double duration, double gap) {
    // Merging precedes the cut; the other way round, a short dismissal would be bridged again by
    // the gap.
    return TimeSpanSet::subtracting(TimeSpanSet::clamped(merged(spans, gap), duration),
                                    TimeSpanSet::clamped(dismissed, duration));
}

std::vector<TimeSpan> SearchTimestamps::resolved(const std::vector<TimeSpan>& detectedSpans,
                                                 const std::vector<TimeSpan>& manual,
                                                 const std::vector<TimeSpan>& dismissed, double duration,
                                                 double gap) {
    // Manual spans join after the subtraction, so a dismissal cannot cut them. The final union has
    // no gap, which keeps short dismissed stretches open.
    auto all = detected(detectedSpans, dismissed, duration, gap);
    const auto own = TimeSpanSet::clamped(manual, duration);
    all.insert(all.end(), own.begin(), own.end());
    return TimeSpanSet::unionOf(all);
}

}  // namespace velk
