#pragma once

class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;

// The 26-point strip of the whole recording under a zoomed-in waveform:
// its picture, the trimmed-away parts dimmed, the visible part framed and
// the playhead while the selected sound plays. A click centres the view on
// the time clicked, a drag of the frame pans it; it never zooms. It has no
// height while the whole sound is visible. Assistive technology reads what
// is shown and moves it by a quarter of the view.
class TimelineMinimap {
public:
    static TimelineMinimap& make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
    static TimelineMinimap* of(QWidget* widget);
    virtual ~TimelineMinimap() = default;

    virtual QWidget* widget() = 0;
    virtual bool playheadRunning() const = 0;
};

}  // namespace velk
