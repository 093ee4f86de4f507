/*
 * Splits the waveform's width into zones that each carry one pointer, and finds the zone under a
 * position. The active tool's handles become grabs sorted by position; these are clipped to the
 * width and merged into stretches, and the gaps between them are filled with the tool's own
 * pointer. The merge depends on that sort, and the lookup on zones being half-open, so a shared
 * edge belongs to the zone on its right.
 */
#include "VelkCore/Features/Music/Editor/WaveformPointerZones.hpp"

#include <algorithm>

namespace velk::WaveformPointerZones {

namespace {

struct Grab {
    double at;
    int rank;  // at equal positions a start handle sorts before an end handle
    double halfWidth;
    WaveformPointer pointer;
};

std::vector<Grab> grabsOf(WaveformTool tool, const std::vector<WaveformHandle>& trimEnds,
                          const std::vector<double>& cues, const std::vector<WaveformHandle>& tagEnds) {
    std::vector<Grab> grabs;
    auto addHandles = [&](const std::vector<WaveformHandle>& handles, double halfWidth) {
        for (const auto& h : handles)
            grabs.push_back({h.at, h.end == TrimMarker::start ? 0 : 1, halfWidth, WaveformPointers::Resize{h.end}});
    };
    switch (tool) {
        case WaveformTool::trim: addHandles(trimEnds, trimGrab); break;
        case WaveformTool::tag: addHandles(tagEnds, tagGrab); break;
        case WaveformTool::cue:
            for (const double at : cues) grabs.push_back({at, 0, cueGrab, WaveformPointers::MoveCue{}});
            break;
    }
    // At equal positions the start handle comes first, so its pointer is the one the merged
    // stretch keeps.
    std::stable_sort(grabs.begin(), grabs.end(), [](const Grab& a, const Grab& b) {
        return a.at < b.at || (a.at == b.at && a.rank < b.rank);
    });
    return grabs;
}

}  // namespace

std::vector<WaveformPointerZone> zones(double width, WaveformTool tool, const std::vector<WaveformHandle>& trimEnds,
                                       const std::vector<double>& cues, const std::vector<WaveformHandle>& tagEnds) {
    // Written as a negation so that a NaN width is turned away too.
    if (!(width > 0)) return {};
    std::vector<WaveformPointerZone> stretches;
    for (const Grab& grab : grabsOf(tool, trimEnds, cues, tagEnds)) {
        const double start = std::max(grab.at - grab.halfWidth, 0.0);
        const double end = std::min(grab.at + grab.halfWidth, width);
        // A grab wholly outside the width is empty after clipping: with width 100, a trim handle
        // at 110 gives 102 to 100 and is dropped.
        if (!(end > start)) continue;
        // Looking at the last stretch alone is enough, because one tool's grabs share a half-width
        // and so their starts ascend. A grab that overlaps or touches is absorbed, and the earlier
        // pointer stays: trim handles at 10 and 20 give one stretch from 2 to 28.
        if (!stretches.empty() && start <= stretches.back().end) {
            stretches.back().end = std::max(stretches.back().end, end);
            continue;
        }
        stretches.push_back({start, end, grab.pointer});
    }
    const WaveformPointer toolZone = WaveformPointers::Tool{tool};
    std::vector<WaveformPointerZone> tiled;
    // n separate stretches leave at most n + 1 gaps, hence 2n + 1 zones.
    tiled.reserve(2 * stretches.size() + 1);
    double x = 0;
    for (const auto& stretch : stretches) {
        if (stretch.start > x) tiled.push_back({x, stretch.start, toolZone});
        tiled.push_back(stretch);
        x = stretch.end;
    }
    if (x < width) tiled.push_back({x, width, toolZone});
    return tiled;
}

// Gives nothing for a negative x, for x at or past the width, or for an empty zone list.
std::optional<WaveformPointer> pointer(double atX, const std::vector<WaveformPointerZone>& in) {
    for (const auto& zone : in)
        if (zone.start <= atX && atX < zone.end) return zone.pointer;
    return std::nullopt;
}

}  // namespace velk::WaveformPointerZones
