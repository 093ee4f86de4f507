/*
 * Settles which viewport the editor draws and maps seconds to points and back over it.
 */
#include "VelkStudio/Composition/Editor/EditorTimeline.hpp"

#include <algorithm>

namespace velk {

EditorTimeline EditorTimeline::of(double selectedDuration, const WaveformViewport& editorViewport, double width) {
    EditorTimeline timeline;
    timeline.duration = std::max(selectedDuration, shortestDuration);
    timeline.viewport = shownViewport(editorViewport, timeline.duration);
    timeline.width = width;
    return timeline;
}

WaveformViewport EditorTimeline::shownViewport(const WaveformViewport& editorViewport, double duration) {
    if (editorViewport.duration > 0) return editorViewport;
    return WaveformViewport(duration);
}

double EditorTimeline::x(double seconds) const {
    const double len = length();
    // The negated test also catches a length that is not a number, which would otherwise reach the
    // division.
    if (!(len > 0)) return 0;
    return width * (seconds - lower()) / len;
}

double EditorTimeline::seconds(double x) const {
    // With 5 s to 15 s visible over 200 points, x = 50 gives 7.5 s.
    const double t = lower() + length() * x / std::max(width, 1.0);
    return std::max(std::min(t, duration), 0.0);
}

}  // namespace velk
