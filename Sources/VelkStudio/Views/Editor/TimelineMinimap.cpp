/*
 * Paints the whole recording as a strip and turns clicks and drags on it into requests to centre
 * the timeline elsewhere. No copy of the viewport is kept: paints and mouse handlers read the
 * editor state afresh, and `centre` goes through the editor coordinator. `render` arms an
 * observation around `observe`, which sets the strip's height, visibility and playhead timer, and
 * a change it sees repaints the strip. The mouse handlers share `pressX_`, `onHandle_` and
 * `dragStart_`, which tell a click from a drag. An accessible slider offers the same centring.
 */
#include "VelkStudio/Views/Editor/TimelineMinimap.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QTimer>
#include <QWidget>

#include <optional>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Editor/TimelineMinimapValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Views/Editor/PaintedMarks.hpp"
#include "VelkStudio/Views/Editor/WaveformView.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

namespace Values = TimelineMinimapValues;

constexpr int minimapFrameMs = 16;
constexpr double stripRadius = 6;
constexpr double frameRadius = 3;

class MinimapView final : public QWidget, public TimelineMinimap {
public:
    MinimapView(const AppEnvironment& env, MainQueue& queue, QWidget* parent)
        : QWidget(parent), env_(env), queue_(queue) {
        setObjectName(QStringLiteral("timelineMinimap"));
        setToolTip(qs(Values::help));
        setAccessibleName(qs(Values::accessibleName));
        // Hidden with no height until `observe`, reached through `render` below, finds something
        // to show.
        setFixedHeight(0);
        hide();
        timer_.setInterval(minimapFrameMs);
        // The playhead's position is read while painting, so as it moves the timer has to ask for
        // each repaint.
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { update(); });
        render();
    }

    QWidget* widget() override { return this; }
    bool playheadRunning() const override { return timer_.isActive(); }

    const WaveformViewport& viewport() const { return env_.editorState.viewport(); }
    Values::Geometry geometry() const { return Values::geometry(viewport(), width()); }
    void centre(double seconds) { env_.area<EditorCoordinator>().panTimelineToCenterAt(seconds); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const Values::Geometry g = geometry();
        const EditorState& editor = env_.editorState;
        const double h = Values::stripHeight;
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath ground;
        ground.addRoundedRect(QRectF(0, 0, g.width, h), stripRadius, stripRadius);
        painter.fillPath(ground, QColor(0, 0, 0, static_cast<int>(255 * Values::backgroundOpacity)));
        // The clip keeps the picture and the dimming inside the rounded ground; the restore lifts
        // it before the frame and playhead are drawn.
        painter.save();
        painter.setClipPath(ground);
        const QRectF picture(0, Values::pictureInset, g.width, h - 2 * Values::pictureInset);
        // Built from the duration alone, so the picture spans the recording whatever the editor's
        // zoom.
        const WaveformViewport whole(g.duration);
        if (editor.drawer().display == WaveformDisplay::spectrogram) {
            spectrogram_.paint(painter, picture, editor.spectrogramValue(), whole);
        } else {
            QColor accent = palette().color(QPalette::Highlight);
            accent.setAlphaF(Values::pictureOpacity);
            waveform_.paint(painter, picture, editor.waveformValue(), editor.waveformRevision(), whole, accent.rgba(),
                            false, devicePixelRatioF());
        }
        if (const auto shade = Values::shading(g, env_.area<TrimCoordinator>().keptRange())) {
            const QColor dim(0, 0, 0, static_cast<int>(255 * Values::shadingOpacity));
            painter.fillRect(QRectF(shade->before.x, 0, shade->before.width, h), dim);
            painter.fillRect(QRectF(shade->after.x, 0, shade->after.width, h), dim);
        }
        painter.restore();
        QColor accent = palette().color(QPalette::Highlight);
        QColor fill = accent;
        fill.setAlphaF(Values::frameFillOpacity);
        const QRectF frame(g.frame.x, Values::frameY, g.frame.width, Values::frameHeight);
        QPainterPath framed;
        framed.addRoundedRect(frame, frameRadius, frameRadius);
        painter.fillPath(framed, fill);
        painter.setPen(QPen(accent, Values::frameLineWidth));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(framed);
        if (const auto x = Values::playheadX(g, playhead()))
            painter.fillRect(QRectF(*x, 0, 1, h), palette().color(QPalette::WindowText));
    }

    // A press only records where it fell; centring waits for a move or the release. The handle's
    // range is half-open: from 40 and 20 wide, it takes 40 but not 60.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        const Values::Geometry g = geometry();
        const double x = event->position().x();
        pressX_ = x;
        onHandle_ = g.handle.x <= x && x < g.handle.x + g.handle.width;
        dragStart_.reset();
        event->accept();
    }

    // A move that began off the handle is ignored, so its release still counts as a click.
    void mouseMoveEvent(QMouseEvent* event) override {
        if (!pressX_ || !onHandle_) return;
        const double translation = event->position().x() - *pressX_;
        // Less than one point of travel stays a click. Once a drag has begun, coming back near the
        // press still pans.
        if (!dragStart_ && std::abs(translation) < 1) return;
        const Values::Geometry g = geometry();
        // Taken once per drag, because the translation is always measured from the press. Taken
        // again after a pan of 10, a translation of 12 would land at 22.
        if (!dragStart_) dragStart_ = Values::dragStart(g);
        centre(Values::dragCentre(g, *dragStart_, translation));
    }

    // A click centres on where the button went down, not where it came up. The press state is
    // copied out before it is cleared.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !pressX_) return QWidget::mouseReleaseEvent(event);
        const double x = *pressX_;
        const bool dragged = dragStart_.has_value();
        pressX_.reset();
        dragStart_.reset();
        if (dragged) return;
        if (const auto at = Values::clickCentre(geometry(), x)) centre(*at);
    }

private:
    std::optional<double> playhead() const {
        const auto& playback = env_.area<PlaybackCoordinator>();
        return playback.selectedPlayhead(playback.wallNow());
    }

    // The callback calls `render` again, which replaces the observation and repeats the tracked
    // reads before the repaint is asked for.
    void render() {
        observation_ = Observation::track([this] { observe(); },
                                          [this] {
                                              render();
                                              update();
                                          },
                                          queue_);
    }

    // Reads all it draws, so any change of it redraws the strip.
    void observe() {
        // The reads cast to void are there for the tracking alone: `paintEvent` uses those values
        // outside the tracked call.
        const EditorState& editor = env_.editorState;
        const bool hasSelection = env_.area<FocusCoordinator>().selectedRecord() != nullptr;
        const bool shown = Values::isShown(hasSelection, editor.viewport());
        (void)editor.drawer();
        (void)editor.waveformRevision();
        (void)editor.spectrogramPicture();
        (void)env_.area<TrimCoordinator>().keptRange();
        setFixedHeight(shown ? static_cast<int>(Values::stripHeight) : 0);
        setVisible(shown);
        const auto selected = env_.selectionState.selectedID();
        const bool playing =
            shown && hasSelection && env_.area<PlaybackCoordinator>().playback().isPlaying(selected);
        // Started only when idle, since starting a running QTimer begins its interval again.
        if (playing && !timer_.isActive())
            timer_.start();
        else if (!playing && timer_.isActive())
            timer_.stop();
    }

    AppEnvironment env_;
    // Held by reference, so the queue must outlive the view.
    MainQueue& queue_;
    Observation observation_;
    WaveformView waveform_;
    SpectrogramView spectrogram_;
    QTimer timer_;
    // Set from a left press to its release; `dragStart_` is set only once that press has become a
    // drag.
    std::optional<double> pressX_;
    bool onHandle_ = false;
    std::optional<double> dragStart_;
};

// The strip as one adjustable element: its value, and a quarter of the view
// later or earlier.
class MinimapAccessible final : public QAccessibleWidget {
public:
    explicit MinimapAccessible(MinimapView* view) : QAccessibleWidget(view, QAccessible::Slider), view_(view) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) return qs(Values::accessibleName);
        if (t == QAccessible::Value) return qs(Values::accessibleValue(view_->viewport()));
        if (t == QAccessible::Help) return qs(Values::help);
        return QAccessibleWidget::text(t);
    }
    int childCount() const override { return 0; }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    // Any name but the two offered is ignored, and an empty centre leaves the view where it is.
    void doAction(const QString& name) override {
        const bool forward = name == increaseAction();
        if (!forward && name != decreaseAction()) return;
        if (const auto at = Values::adjustedCentre(view_->viewport(), forward)) view_->centre(*at);
    }

private:
    MinimapView* view_;
};

// Null for any other object, which tells Qt that this factory has no interface for it.
QAccessibleInterface* minimapAccessible(const QString&, QObject* object) {
    if (auto* view = dynamic_cast<MinimapView*>(object)) return new MinimapAccessible(view);
    return nullptr;
}

}  // namespace

// The parent owns the new view; without one the caller has to delete it.
TimelineMinimap& TimelineMinimap::make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    installAccessibleFactory(&minimapAccessible);
    return *new MinimapView(environment, queue, parent);
}

// Null for a null widget or one of another class.
TimelineMinimap* TimelineMinimap::of(QWidget* widget) { return dynamic_cast<MinimapView*>(widget); }

}  // namespace velk
