/*
 * Picks the next cue position to play from the usable ones, which are filtered and sorted afresh
 * on each call, so the cue list may change in between; only `last` carries over.
 */
#include "VelkCore/Features/Music/Cues/CueCycle.hpp"

#include <algorithm>

namespace velk {

bool CueCycle::isUsable(double seconds, const std::optional<ClosedRange>& trim) {
    return !trim || (trim->lowerBound - tolerance <= seconds && seconds <= trim->upperBound + tolerance);
}

std::vector<double> CueCycle::usable(const std::vector<double>& cues, const std::optional<ClosedRange>& trim) {
    std::vector<double> out;
    std::copy_if(cues.begin(), cues.end(), std::back_inserter(out), [&](double s) { return isUsable(s, trim); });
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<double> CueCycle::next(const std::vector<double>& cues, const std::optional<ClosedRange>& trim) {
    const std::vector<double> positions = usable(cues, trim);
    if (positions.empty()) {
        last.reset();
        return std::nullopt;
    }
    double result = positions.front();
    if (last) {
        // With cues at 1.0 and 2.0 and last at 1.0, this finds 2.0; from 2.0 nothing lies beyond,
        // so the front stays chosen.
        const auto after = std::find_if(positions.begin(), positions.end(), [&](double s) { return s > *last + tolerance; });
        if (after != positions.end()) result = *after;
    }
    last = result;
    return result;
}

}  // namespace velk
