#pragma once

#include "VelkCore/Features/Music/Editor/WaveformViewport.hpp"

namespace velk {

// The editor's time line as the waveform area draws it: the shown viewport
// over a width in points, and the one mapping between times and positions
// that every layer and every pointer decision shares.
struct EditorTimeline {
    // A sound shorter than this (or of no length) is drawn as this long.
    static constexpr double shortestDuration = 0.001;

    double duration = shortestDuration;
    WaveformViewport viewport;  // the shown one
    double width = 0;

    // duration = max(selectedDuration, 0.001); the editor's viewport while it
    // has a duration, else the whole sound.
    static EditorTimeline of(double selectedDuration, const WaveformViewport& editorViewport, double width);
    static WaveformViewport shownViewport(const WaveformViewport& editorViewport, double duration);

    double lower() const { return viewport.visible.lowerBound; }
    double upper() const { return viewport.visible.upperBound; }
    double length() const { return upper() - lower(); }

    // width × (t − lower) ÷ length; 0 while nothing is visible.
    double x(double seconds) const;
    // lower + length × x ÷ max(width, 1), held within 0 … duration.
    double seconds(double x) const;
    // lower ≤ t ≤ upper.
    bool shows(double seconds) const { return lower() <= seconds && seconds <= upper(); }
};

}  // namespace velk
