#pragma once

#include "VelkCore/Model/Editing/SampleEdit.hpp"

namespace velk {

// Which stretch of a sound the editor shows, with zoom and pan. Times are
// seconds from the start of the sound; `visible` always lies in 0 … duration.
struct WaveformViewport {
    static constexpr double minimumZoom = 1;
    static constexpr double maximumZoom = 64;

    double duration = 0;
    ClosedRange visible{0, 0};

    WaveformViewport() = default;
    // A negative, infinite or NaN duration counts as 0; the whole sound shows.
    explicit WaveformViewport(double duration);

    ClosedRange visibleRange() const { return visible; }
    double span() const { return visible.upperBound - visible.lowerBound; }
    double zoomLevel() const;
    // (seconds − lower) ÷ span; 0 for an empty span.
    double fraction(double seconds) const;
    double seconds(double atFraction) const;
    // The visible range as fractions of the duration.
    ClosedRange visibleFraction() const;

    void fit();
    // Zoom by a factor of the current level (2 doubles the magnification),
    // keeping `around` (or the middle, when outside) at its place.
    void zoomBy(double factor, double around);
    void zoomTo(double level, double around);
    void pan(double bySeconds);
    void center(double onSeconds);

    bool operator==(const WaveformViewport&) const = default;

private:
    void moveLower(double lower);
};

}  // namespace velk
