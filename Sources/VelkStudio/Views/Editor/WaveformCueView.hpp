#pragma once

#include <functional>
#include <optional>
#include <string>

#include "VelkStudio/Composition/Editor/EditorTagValues.hpp"
#include "VelkStudio/Composition/Editor/WaveformViewValues.hpp"

class QPainter;
class QRegion;
class QWidget;

namespace velk {

struct AppEnvironment;
class MainQueue;
struct SampleRecord;

// The sample editor's interactive time line: the picture of the selected
// sound over the editor's viewport with the playhead, the trim, the user's
// sound tags, the trim wash, the start marker and the cue markers painted
// over it, and every pointer gesture on it. One widget paints all layers
// and routes the pointer itself: cue markers first, then the selected tag's
// edge handles, then trim handles, then the area (the tag drawing while
// tagging, the trim sweep while trimming, else the drag-out, else a click,
// which a tag region takes while the drawer is open).
class WaveformCueView {
public:
    // Made as a child of `parent`; lives as long as its widget.
    static WaveformCueView& make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
    // The view of a widget make() gave, else none.
    static WaveformCueView* of(QWidget* widget);
    virtual ~WaveformCueView() = default;

    virtual QWidget* widget() = 0;
    // What the area decides from, read now.
    virtual WaveformFacts facts() const = 0;
    virtual TagOverlayFacts tagFacts() const = 0;
    virtual WaveformViewValues::PictureOverlay overlay() const = 0;
    // The help the pointer shows at x.
    virtual std::string helpAt(double x) const = 0;
    // The sweep across the sound under way.
    virtual std::optional<ClosedRange> trimWash() const = 0;
    virtual bool playheadRunning() const = 0;

    // Paints so far, and the most columns (points of full height) one paint
    // covered since the last reset.
    virtual int paintCount() const = 0;
    virtual double widestPaint() const = 0;
    virtual void resetPaintLog() = 0;
    virtual int pictureCount() const = 0;
    // Draws what `region` of the view needs, as a paint of it does.
    virtual void paintRegion(QPainter& painter, const QRegion& region) = 0;

    // Runs the drag of the sample's file out of the application; tests put
    // a recorder here (the default runs the system's drag).
    std::function<void(const SampleRecord&)> dragOut;
};

}  // namespace velk
