/*
 * Paints the waveform or spectrogram with the marks over it and turns pointer input into edits of
 * cues, trim, tags and zoom. Painting and hit testing both start from `facts` and `tagFacts`,
 * snapshots built anew from the editor state. A press only records what it grabbed in `press_`;
 * moves update the drawer's drag state through `changeDrawer` or the local trim wash; the release
 * hands the result to a coordinator. Observed changes come back through `render` and `observe` and
 * repaint the whole view, while the playhead timer repaints only narrow strips.
 */
#include "VelkStudio/Views/Editor/WaveformCueView.hpp"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/SelectionState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Cues/CueCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorCoordinator.hpp"
#include "VelkStudio/Coordination/Editor/EditorPicturesCoordinator.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagCoordinator.hpp"
#include "VelkStudio/Coordination/Trims/TrimCoordinator.hpp"
#include "VelkStudio/Views/Editor/PaintedMarks.hpp"
#include "VelkStudio/Views/Editor/SidewaysScroll.hpp"
#include "VelkStudio/Views/Editor/TagLook.hpp"
#include "VelkStudio/Views/Editor/WaveformCursor.hpp"
#include "VelkStudio/Views/Editor/WaveformPictureOverlay.hpp"
#include "VelkStudio/Views/Editor/WaveformView.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/SampleDrag.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

namespace {

using namespace WaveformViewValues;

// The system's named colours, as the editor draws its marks.
const QColor markGreen(52, 199, 89);
const QColor cueOrange(255, 149, 0);
const QColor cueYellow(255, 204, 0);
const QColor markerCyan(50, 173, 230);

constexpr int playheadFrameMs = 16;
constexpr double playheadWidth = 1.5;
constexpr double waveformPadding = 6;
constexpr double areaRadius = 8;
constexpr double groundOpacity = 0.18;
constexpr int smallSpinner = 16;

// A press on the area and what became of it.
struct Press {
    WaveformGrab grab;
    QPointF start;
    // Where the grabbed mark stood, not the pointer. Moves add the pointer's shift to it, so the
    // mark does not jump: a cue at 100 pressed at 103 and moved to 113 goes to 110.
    double grabbedX = 0;
    // The cue's identity is copied at the press, because an index could mean another cue if the
    // list changes before the release.
    std::int64_t cueID = 0;
    double cueSeconds = 0;
    bool cueDraggable = false;
    TrimMarker marker = TrimMarker::start;
    // Whether the trim tool was active at the press; the gesture keeps that answer to its end.
    bool trimming = false;
    // Set once the travel passes the threshold and then kept, so coming back near the start
    // neither ends the drag nor makes it a click.
    bool dragging = false;
    // The selected tag's edge under the press, the region that takes its
    // click, and whether a drag draws a new tag.
    std::optional<EditorTagValues::TagHandleZone> tagHandle;
    std::optional<std::int64_t> tagRegion;
    bool tagging = false;
};

// A pinch under way: its magnification so far and where it began.
struct Pinch {
    double magnification = 1;
    double startX = 0;
    // Empty until the pinch has changed the size by one per cent, then fixed for the rest of it.
    std::optional<PinchAnchor> anchor;
};

// `centre` is the middle of the triangle's bounding box, and a sideways one uses `pointing` as a
// sign: with centre 20 and width 8, 1 puts the tip at 24 and the back at 16, and -1 swaps them.
void drawTriangle(QPainter& painter, QPointF centre, double width, double height, int pointing, const QColor& colour) {
    // pointing: 0 down, 1 right, -1 left
    QPainterPath path;
    if (pointing == 0) {
        path.moveTo(centre.x() - width / 2, centre.y() - height / 2);
        path.lineTo(centre.x() + width / 2, centre.y() - height / 2);
        path.lineTo(centre.x(), centre.y() + height / 2);
    } else {
        const double tip = centre.x() + pointing * width / 2;
        const double back = centre.x() - pointing * width / 2;
        path.moveTo(back, centre.y() - height / 2);
        path.lineTo(tip, centre.y());
        path.lineTo(back, centre.y() + height / 2);
    }
    path.closeSubpath();
    // Saved and restored because the callers paint with antialiasing off and go on filling
    // rectangles afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(path, colour);
    painter.restore();
}

class CueArea final : public QWidget, public WaveformCueView, public PaintedMarks {
public:
    // The overlay's callback uses the spinner and the notice, which are made in the body, so it
    // must not run before they exist.
    CueArea(const AppEnvironment& env, MainQueue& queue, QWidget* parent)
        : QWidget(parent), env_(env), queue_(queue), overlay_(queue, [this] { refreshOverlay(); }) {
        setObjectName(QStringLiteral("waveformCueView"));
        // Qt sends moves without a pressed button only with tracking on, and the hover cursor
        // depends on them.
        setMouseTracking(true);
        spinner_ = new BusyIndicator(smallSpinner, this);
        spinner_->hide();
        rendering_ = new BusyIndicator(smallSpinner, this);
        rendering_->setAccessibleName(qs(renderingLabel));
        rendering_->hide();
        notice_ = new QWidget(this);
        notice_->setObjectName(QStringLiteral("unreadableNotice"));
        // Lets presses on the notice reach the area below it.
        notice_->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* column = new QVBoxLayout(notice_);
        column->setContentsMargins(8, 8, 8, 8);
        column->setSpacing(4);
        auto* symbol = new QLabel(notice_);
        symbol->setPixmap(SymbolIcons::pixmap("exclamationmark.triangle", palette().color(QPalette::PlaceholderText), 20));
        symbol->setAlignment(Qt::AlignCenter);
        column->addWidget(symbol);
        auto* text = new QLabel(qs(unreadableNotice), notice_);
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setForegroundRole(QPalette::PlaceholderText);
        QFont caption = text->font();
        // Scaled from the current font: 10 points become 8.5.
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        text->setFont(caption);
        column->addWidget(text);
        notice_->hide();
        timer_.setInterval(playheadFrameMs);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] { tickPlayhead(); });
        // The width is read at each scroll, so a resize needs no new attachment.
        SidewaysScroll::attach(this, [this](double points) {
            env_.area<EditorCoordinator>().panTimeline(points, width());
        });
        // Last, because `observe` reaches the spinner, the busy indicator, the notice and the
        // timer set up above.
        render();
    }

    QWidget* widget() override { return this; }

    // Gathers in one value what the marks, hit tests and help are worked out from. It is built per
    // call and never stored, so callers that need a consistent view within one event take it once
    // and pass it on.
    WaveformFacts facts() const override {
        const EditorState& editor = env_.editorState;
        const auto& focus = env_.area<FocusCoordinator>();
        const SampleRecord* record = focus.selectedRecord();
        WaveformFacts f;
        f.timeline = EditorTimeline::of(focus.selectedDuration(), editor.viewport(), width());
        f.height = height();
        f.drawer = editor.drawer();
        f.hasSelection = record != nullptr;
        f.nativeRate = focus.nativeRate();
        f.keptRange = env_.area<TrimCoordinator>().keptRange();
        if (const auto trim = focus.selectedTrim()) f.selectedTrim = ClosedRange{trim->start, trim->end};
        // Kept in the state's order: a press uses one index for both this list and the markers
        // made from it.
        for (const CuePoint& cue : editor.cues()) f.cues.push_back({cue.id, focus.seconds(cue), cue.label});
        f.selectedCueID = editor.selectedCueID();
        f.startMarkerFrame = editor.startMarkerFrame();
        for (const SoundTag& tag : editor.selectedSoundTags()) f.selectedSoundTags.push_back({tag.start, tag.end});
        // Without a selected record the playhead stays empty.
        if (record) f.playhead = playheadNow();
        return f;
    }

    TagOverlayFacts tagFacts() const override {
        const EditorState& editor = env_.editorState;
        TagOverlayFacts f;
        f.timeline = EditorTimeline::of(env_.area<FocusCoordinator>().selectedDuration(), editor.viewport(), width());
        f.drawer = editor.drawer();
        f.tags = editor.selectedSoundTags();
        f.selectedSoundTagID = editor.selectedSoundTagID();
        f.selectedTag = editor.selectedTag();
        return f;
    }

    PictureOverlay overlay() const override { return overlay_.shown(); }

    // Asks in the order a press resolves overlaps: cue, tag edge, trim handle, tag region, then
    // the bare area. Changing one order without the other would make the tooltip promise something
    // the click does not do.
    std::string helpAt(double x) const override {
        const WaveformFacts f = facts();
        const WaveformGrab hit = WaveformViewValues::grab(f, x);
        if (hit.kind == WaveformGrab::Kind::cue) return cueMarkers(f)[hit.index].help;
        const TagOverlayFacts tags = tagFacts();
        const EditorTagValues::TagGrab tag = EditorTagValues::tagGrab(tags, x);
        if (tag.kind == EditorTagValues::TagGrab::Kind::handle)
            return std::string(EditorTagValues::tagHandles(tags)[tag.index].help);
        if (hit.kind == WaveformGrab::Kind::handle) return std::string(trimOverlay(f).handles[hit.index].help);
        if (tag.kind == EditorTagValues::TagGrab::Kind::region) return EditorTagValues::tagRegions(tags)[tag.index].help;
        return std::string(areaHelp(f));
    }

    std::optional<ClosedRange> trimWash() const override { return wash_; }
    bool playheadRunning() const override { return timer_.isActive(); }
    int paintCount() const override { return paints_; }
    double widestPaint() const override { return widest_; }
    // Resets only the width; `paintCount` goes on counting.
    void resetPaintLog() override { widest_ = 0; }
    int pictureCount() const override { return waveform_.pictureCount() + spectrogram_.pictureCount(); }

    // Trim handles, tag regions and cue markers, in layer order; the user's
    // tags are buttons named by their help.
    std::vector<PaintedMark> paintedMarks() const override {
        const WaveformFacts f = facts();
        const double h = height();
        // A full-height frame centred on the mark: x 50 with half width 4 starts at 46 and is 8
        // wide.
        const auto column = [h](std::string name, std::string value, double x, double half, bool button) {
            return PaintedMark{std::move(name), std::move(value), x - half, 0, 2 * half, h, button};
        };
        std::vector<PaintedMark> marks;
        // The picture itself, when it is the spectrogram, says what it shows.
        if (f.drawer.display == WaveformDisplay::spectrogram && env_.editorState.spectrogramValue() &&
            !env_.editorState.spectrogramValue()->isEmpty())
            marks.push_back({"Audio spectrogram", "", 0, 0, static_cast<double>(width()), h, false, true});
        for (const TrimHandle& handle : trimOverlay(f).handles)
            marks.push_back(column(std::string(handle.accessibleName), "", handle.x, handleHalfWidth, handle.draggable));
        for (const EditorTagValues::TagRegion& region : EditorTagValues::tagRegions(tagFacts()))
            marks.push_back({region.help, "", region.frame.x, 0, region.frame.width, h, true});
        for (const CueMarkerValues& cue : cueMarkers(f))
            if (cue.visible) marks.push_back(column(cue.accessibleName, cue.accessibleValue, cue.x, cueHalfWidth, true));
        return marks;
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        ++paints_;
        double columns = 0;
        // Sums the area of the region's rectangles and divides by the height, which gives the
        // painted width: two full-height strips of 3 pixels count as 6. The height is taken as at
        // least 1, so an empty view does not divide by zero.
        for (const QRect& r : event->region()) columns += static_cast<double>(r.width()) * r.height();
        widest_ = std::max(widest_, columns / std::max(height(), 1));
        QPainter painter(this);
        paintRegion(painter, event->region());
    }

public:
    // Layers 3 to 9 over the rounded ground, drawn only where `region` needs them.
    void paintRegion(QPainter& painter, const QRegion& region) override {
        // Rectangles fill on Qt's fast path; only the shapes are antialiased.
        painter.setRenderHint(QPainter::Antialiasing, false);
        const QRectF area = rect();
        // Black at 18 % over the drawer, mixed here: an opaque fill is Qt's fast one.
        const QColor behind = palette().color(QPalette::Window);
        // Keeps 82 % of each channel, what black at 18 % would leave: 200 becomes 164.
        const auto mixed = [](int channel) { return static_cast<int>(std::lround(channel * (1 - groundOpacity))); };
        const QColor ground(mixed(behind.red()), mixed(behind.green()), mixed(behind.blue()));
        // Also handed to the helpers below, which use it to skip marks that do not touch the
        // repainted part.
        const QRect bounds = region.boundingRect();
        // A rectangular clip keeps Qt's fast paths; the rounded corners are
        // drawn over afterwards with the ground behind the view.
        painter.setClipRect(bounds);
        painter.fillRect(bounds, ground);
        const WaveformFacts f = facts();
        const double h = area.height();
        paintPicture(painter, f);
        // Drawn right over the picture, so the dimming, tags and cues that follow lie above it.
        if (const auto x = playheadX(f))
            painter.fillRect(QRectF(*x, 0, playheadWidth, h), palette().color(QPalette::WindowText));
        paintTrim(painter, f, bounds);
        paintTags(painter, bounds);
        if (wash_) {
            // The wash is held in seconds and placed at each paint, so it stays on its sound if
            // the view is panned or zoomed.
            const double lo = f.timeline.x(wash_->lowerBound);
            const double hi = f.timeline.x(wash_->upperBound);
            QColor fill = palette().color(QPalette::Highlight);
            fill.setAlphaF(0.2);
            painter.fillRect(QRectF(lo, 0, std::max(hi - lo, 0.0), h), fill);
            painter.fillRect(QRectF(lo - 1, 0, 2, h), markGreen);
            painter.fillRect(QRectF(hi - 1, 0, 2, h), markGreen);
        }
        // The reach of 5 is half the triangle's width of 10; the line itself is narrower.
        if (const auto x = startMarkerX(f); x && reaches(bounds, *x, 5)) {
            painter.fillRect(QRectF(*x - 0.75, 0, 1.5, h), markerCyan);
            drawTriangle(painter, QPointF(*x, 4), 10, 8, 0, markerCyan);
        }
        paintCues(painter, f, bounds);
        // After all the marks, since a dimmed part or a tag can run into the corner squares and
        // has to be covered there.
        paintCorners(painter, bounds);
    }

protected:
    // Works out what was hit and copies what the later moves and the release need; nothing is
    // edited yet. Buttons other than the left go to the base class.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        const WaveformFacts f = facts();
        Press press;
        press.start = event->position();
        press.grab = WaveformViewValues::grab(f, press.start.x());
        press.trimming = isTrimming(f.drawer);
        // A cue wins over any tag. A tag edge wins over a trim handle by emptying the grab,
        // whereas a tag region leaves the grab alone, so a trim handle lying over a region still
        // takes the drag.
        if (press.grab.kind != WaveformGrab::Kind::cue) {
            using EditorTagValues::TagGrab;
            const TagOverlayFacts tags = tagFacts();
            const TagGrab tag = EditorTagValues::tagGrab(tags, press.start.x());
            press.tagging = EditorTagValues::isTagging(tags.drawer);
            if (tag.kind == TagGrab::Kind::handle) {
                press.tagHandle = EditorTagValues::tagHandles(tags)[tag.index];
                press.grab = {};
            } else if (tag.kind == TagGrab::Kind::region) {
                press.tagRegion = EditorTagValues::tagRegions(tags)[tag.index].id;
            }
        }
        if (press.grab.kind == WaveformGrab::Kind::cue) {
            const CueMarkerValues marker = cueMarkers(f)[press.grab.index];
            press.cueID = marker.id;
            // Markers and cues share the index, so the exact stored time can be used instead of
            // one converted back from a pixel.
            press.cueSeconds = f.cues[press.grab.index].seconds;
            press.grabbedX = f.timeline.x(press.cueSeconds);
            press.cueDraggable = marker.draggable;
        } else if (press.grab.kind == WaveformGrab::Kind::handle) {
            const TrimHandle handle = trimOverlay(f).handles[press.grab.index];
            press.marker = handle.marker;
            press.grabbedX = handle.x;
        }
        press_ = press;
        event->accept();
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!press_) {
            // Tracking the pointer only changes the cursor; nothing repaints.
            hover_ = event->position();
            showPointer();
            return;
        }
        Press& press = *press_;
        const QPointF moved = event->position() - press.start;
        const double distance = std::hypot(moved.x(), moved.y());
        // Read again at each move, so the conversion to seconds uses the current zoom and width.
        const WaveformFacts f = facts();
        // Turns the pointer's shift into a time for the grabbed mark, held inside the view: a mark
        // at 100 dragged by -130 ends at 0, not -30. The inner maximum keeps the clamp's bounds in
        // order should the width be negative.
        const auto secondsAt = [&](double dx) {
            return f.timeline.seconds(std::clamp(press.grabbedX + dx, 0.0, std::max(f.timeline.width, 0.0)));
        };
        if (press.tagHandle) return moveTagEdge(press, moved.x(), distance, f.timeline);
        switch (press.grab.kind) {
            case WaveformGrab::Kind::cue:
                // A cue that cannot be dragged ignores moves altogether, so its release still acts
                // as a tap.
                if (!press.cueDraggable) return;
                if (!press.dragging && distance < cueDragDistance) return;
                if (!press.dragging) {
                    press.dragging = true;
                    // The drag begins at the cue's own time, and the move below follows in the
                    // same event, so the travel spent on the threshold is not lost.
                    changeDrawer([&](SampleEditorDrawer& d) { d.beginCueDrag(press.cueID, press.cueSeconds); });
                }
                changeDrawer([&](SampleEditorDrawer& d) { d.moveCueDrag(secondsAt(moved.x())); });
                return;
            case WaveformGrab::Kind::handle:
                if (!press.dragging && distance < WaveformViewValues::handleDragDistance) return;
                if (!press.dragging) {
                    press.dragging = true;
                    // The press keeps only the handle's x, so its starting time is converted back
                    // from there.
                    const double at = f.timeline.seconds(press.grabbedX);
                    changeDrawer([&](SampleEditorDrawer& d) { d.beginMarkerDrag(press.marker, at); });
                }
                changeDrawer([&](SampleEditorDrawer& d) { d.moveMarkerDrag(secondsAt(moved.x())); });
                return;
            case WaveformGrab::Kind::area: break;
        }
        if (press.tagging) {
            if (!press.dragging && distance < EditorTagValues::surfaceDragDistance) return;
            press.dragging = true;
            // Both ends come straight from the pointer, since no existing mark is being held.
            drawTag(f.timeline.seconds(press.start.x()), f.timeline.seconds(event->position().x()));
            return;
        }
        if (press.trimming) {
            if (!press.dragging && distance < catcherDragDistance) return;
            press.dragging = true;
            // The wash belongs to this view and is not observed state, so it has to ask for its
            // own repaint.
            wash_ = wash(f.timeline.seconds(press.start.x()), f.timeline.seconds(event->position().x()));
            update();
            return;
        }
        // Reached only when neither the tag nor the trim tool claimed the press. The flag is set
        // before the drag starts, so later moves of the same press do not start another.
        if (press.dragging || !f.hasSelection || distance < QApplication::startDragDistance()) return;
        press.dragging = true;
        const SampleRecord* record = env_.area<FocusCoordinator>().selectedRecord();
        if (!record) return;
        // A copy, so that nothing here depends on the record staying where it is while the drag
        // runs.
        const SampleRecord copy = *record;
        if (dragOut) {
            // When `dragOut` is set it receives the record, and `SampleDrag` is not used.
            dragOut(copy);
        } else {
            // The view may be gone when `run` returns; no member may be touched until `alive` has
            // been checked.
            QPointer<CueArea> alive(this);
            // The lambda registers the grab under the ID `run` passes it. The `grab()` in the last
            // argument is QWidget's picture of this view, scaled to 48 high for the drag.
            SampleDrag::run(this, copy, [this](std::int64_t id) { env_.area<PlaybackCoordinator>().registerGrab(id); },
                            grab().scaledToHeight(48, Qt::SmoothTransformation));
            if (!alive) return;
            // Cleared here, as the release that ends a drag may never arrive at this widget.
            press_.reset();
        }
    }

    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton || !press_) return QWidget::mouseReleaseEvent(event);
        // Copied and cleared first, so the coordinators called below find no press under way if
        // they lead back into this view.
        const Press press = *press_;
        press_.reset();
        const WaveformFacts f = facts();
        // Alt counts if either the event or the keyboard reports it.
        const bool option = (event->modifiers() | QGuiApplication::queryKeyboardModifiers()).testFlag(Qt::AltModifier);
        // New tags and moved edges end the same way. A tag edge pressed but not dragged does
        // nothing, which the next check sees to before a trim handle or the area is considered.
        if ((press.tagHandle || press.tagging) && press.dragging) {
            env_.area<TimelineTagCoordinator>().finishSoundTagDrag();
            return;
        }
        if (press.tagHandle) return;
        switch (press.grab.kind) {
            case WaveformGrab::Kind::cue: finishCue(press, f); return;
            case WaveformGrab::Kind::handle:
                if (press.dragging) env_.area<TrimCoordinator>().finishMarkerDrag();
                return;
            case WaveformGrab::Kind::area: break;
        }
        if (press.trimming && press.dragging) {
            const double t0 = f.timeline.seconds(press.start.x());
            const double t1 = f.timeline.seconds(event->position().x());
            // Worked out before the wash is cleared, because it is one of the inputs. An empty
            // result only removes the wash and leaves the trim as it was.
            const auto range = f.drawer.trimmedRange(wash_, t0, t1, f.timeline.duration);
            wash_.reset();
            update();
            if (range) {
                auto& trims = env_.area<TrimCoordinator>();
                // The new range is set before playing, so that playback takes this trim and not
                // the previous one.
                trims.setTrimRange(*range);
                trims.playTrim();
            }
            return;
        }
        if (press.dragging) return;
        // A region keeps the click from the area even when the tag tool is off; it then does
        // nothing, so no cue or start marker lands there.
        if (press.tagRegion) {
            if (press.tagging) env_.editorState.setSelectedSoundTagID(*press.tagRegion);
            return;
        }
        clickArea(f, press.start.x(), option);
    }

    // Forgetting the position also stops `showPointer`, so a change of tool does not set a cursor
    // for a pointer that has left.
    void leaveEvent(QEvent* event) override {
        hover_.reset();
        WaveformCursor::show(this, std::nullopt);
        QWidget::leaveEvent(event);
    }

    void wheelEvent(QWheelEvent* event) override {
        // Ctrl + wheel is the desktop's zoom gesture where no pinch arrives.
        if (!event->modifiers().testFlag(Qt::ControlModifier) || event->angleDelta().y() == 0)
            return QWidget::wheelEvent(event);
        const WaveformFacts f = facts();
        // The zoom is asked for as an absolute level: with the anchor at level 2 and a wheel
        // magnification of 1.25 the target is 2.5.
        const PinchAnchor anchor = pinchAnchor(env_.editorState.viewport(), f.timeline, event->position().x());
        env_.area<EditorCoordinator>().zoomTimelineTo(anchor.level * wheelMagnification(event->angleDelta().y()),
                                                      anchor.seconds);
        event->accept();
    }

    void contextMenuEvent(QContextMenuEvent* event) override {
        const WaveformFacts f = facts();
        const auto markers = cueMarkers(f);
        // From the last marker to the first, because later ones are painted on top and should win
        // where two overlap. The decrement inside the test visits index 0 and copes with an empty
        // list.
        for (std::size_t i = markers.size(); i-- > 0;) {
            if (!markers[i].visible || std::abs(markers[i].x - event->pos().x()) > cueHalfWidth) continue;
            auto* menu = new QMenu(this);
            // `popup` returns at once, so the menu has to delete itself when it closes. Its action
            // keeps the cue's ID by value, as the markers are gone by then.
            menu->setAttribute(Qt::WA_DeleteOnClose);
            const std::int64_t id = markers[i].id;
            QObject::connect(menu->addAction(QStringLiteral("Delete Cue")), &QAction::triggered, this,
                             [this, id] { env_.area<CueCoordinator>().removeCue(id); });
            menu->popup(event->globalPos());
            event->accept();
            return;
        }
        // Ignored away from any cue, so Qt offers the event to the parent.
        event->ignore();
    }

    bool event(QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            // The help is worked out for the spot under the pointer each time, not set as one
            // fixed tooltip.
            auto* help = static_cast<QHelpEvent*>(event);
            QToolTip::showText(help->globalPos(), qs(helpAt(help->pos().x())), this);
            return true;
        }
        if (event->type() == QEvent::NativeGesture) {
            pinch(static_cast<QNativeGestureEvent*>(event));
            return true;
        }
        return QWidget::event(event);
    }

    void resizeEvent(QResizeEvent* event) override {
        // These children sit in no layout, so each resize places them by hand.
        spinner_->move((width() - spinner_->width()) / 2, (height() - spinner_->height()) / 2);
        rendering_->move(width() - rendering_->width() - 6, height() - rendering_->height() - 6);
        // The width, at most 360, is fixed before the size is adjusted, because the height of the
        // wrapped text depends on it; the centring then needs both.
        notice_->setFixedWidth(std::min(width(), 360));
        notice_->adjustSize();
        notice_->move((width() - notice_->width()) / 2, (height() - notice_->height()) / 2);
        QWidget::resizeEvent(event);
    }

private:
    std::optional<double> playheadNow() const {
        const auto& playback = env_.area<PlaybackCoordinator>();
        return playback.selectedPlayhead(playback.wallNow());
    }

    template <class F>
    void changeDrawer(F&& change) {
        // Each drawer edit made while dragging goes through here. The drawer is copied before the
        // change so that the store has something to compare with, and the spectrogram is refreshed
        // last, when the new values are in place.
        EditorState& editor = env_.editorState;
        const SampleEditorDrawer before = editor.drawer();
        editor.updateDrawer(std::forward<F>(change));
        env_.area<EditorCoordinator>().storeEditorIfChanged(before);
        env_.area<EditorPicturesCoordinator>().refreshSpectrogramIfNeeded();
    }

    // The first move of an edge begins the resize from where the edge was;
    // the whole drag is measured from there.
    void moveTagEdge(Press& press, double dx, double distance, const EditorTimeline& line) {
        if (!press.dragging && distance < EditorTagValues::handleDragDistance) return;
        const EditorTagValues::TagHandleZone handle = *press.tagHandle;
        if (!press.dragging) {
            press.dragging = true;
            changeDrawer([&](SampleEditorDrawer& d) {
                d.beginTagResize(handle.tagID, handle.edge, line.seconds(handle.restX), handle.stored);
            });
        }
        // The drawer may not have taken up the resize; without a tag drag there is nothing to
        // move.
        if (!env_.editorState.drawer().tagDrag) return;
        changeDrawer([&](SampleEditorDrawer& d) { d.moveTagDrag(line.seconds(handle.restX + dx)); });
    }

    // `from` counts only on the first call of a drag, when none is under way; later calls move
    // just the other end. If the drawer did not begin one, the second check gives up.
    void drawTag(double from, double to) {
        if (!env_.editorState.drawer().tagDrag) changeDrawer([&](SampleEditorDrawer& d) { d.beginTagDrag(from); });
        if (!env_.editorState.drawer().tagDrag) return;
        changeDrawer([&](SampleEditorDrawer& d) { d.moveTagDrag(to); });
    }

    void finishCue(const Press& press, const WaveformFacts& f) {
        auto& cues = env_.area<CueCoordinator>();
        if (press.dragging) {
            // The drag is ended on a copy, which becomes the drawer only if a cue comes back;
            // otherwise the state is left untouched. The time is held between 0 and the duration
            // before the cue moves.
            SampleEditorDrawer copy = env_.editorState.drawer();
            if (const auto ended = copy.endCueDrag(f.timeline.duration)) {
                env_.editorState.setDrawer(copy);
                cues.moveCue(ended->id, std::clamp(ended->seconds, 0.0, f.timeline.duration));
            }
            return;
        }
        // A press without a drag is a tap, which removes or plays the cue as the drawer decides.
        if (f.drawer.cueTapAction() == CueTapAction::remove) {
            cues.removeCue(press.cueID);
            return;
        }
        for (const CuePoint& cue : env_.editorState.cues())
            if (cue.id == press.cueID) {
                // Copied before playing, so that the call does not depend on the list being
                // walked. If the cue has gone since the press, the loop ends and nothing plays.
                const CuePoint chosen = cue;
                cues.playCue(chosen);
                return;
            }
    }

    void clickArea(const WaveformFacts& f, double x, bool option) {
        const AreaClick click = areaClick(f, x, option);
        // Clearing the tag selection is separate from the click's kind, so a click can clear it
        // and still add a cue, or do nothing more.
        if (click.clearsTagSelection) {
            env_.editorState.setSelectedTag(std::nullopt);
            env_.editorState.setSelectedSoundTagID(std::nullopt);
        }
        switch (click.kind) {
            case AreaClick::Kind::addCue: {
                auto& cues = env_.area<CueCoordinator>();
                // Only a cue that was really added is played.
                if (const auto cue = cues.addCue(click.frame)) cues.playCue(*cue);
                break;
            }
            case AreaClick::Kind::placeStartMarker:
                env_.area<PlaybackCoordinator>().placeStartMarker(click.seconds);
                break;
            case AreaClick::Kind::none: break;
        }
    }

    void pinch(QNativeGestureEvent* event) {
        switch (event->gestureType()) {
            case Qt::BeginNativeGesture: pinch_ = Pinch{1, event->position().x(), std::nullopt}; return;
            case Qt::EndNativeGesture: pinch_.reset(); return;
            case Qt::ZoomNativeGesture: break;
            default: return;
        }
        // A zoom step can arrive without a begin event; it then opens the pinch itself at its own
        // position.
        if (!pinch_) pinch_ = Pinch{1, event->position().x(), std::nullopt};
        // Each event carries its own small change, so they multiply: two steps of 0.1 make 1.21.
        pinch_->magnification *= 1 + event->value();
        if (!pinch_->anchor) {
            if (std::abs(pinch_->magnification - 1) < 0.01) return;
            // Taken once, from where the pinch began, since the magnification already covers the
            // whole gesture. At level 2 and 1.21 the target is 2.42; a fresh anchor at 2.2 would
            // give 2.66.
            pinch_->anchor = pinchAnchor(env_.editorState.viewport(), facts().timeline, pinch_->startX);
        }
        env_.area<EditorCoordinator>().zoomTimelineTo(pinch_->anchor->level * pinch_->magnification,
                                                      pinch_->anchor->seconds);
    }

    // Needs a remembered hover position; without one the pointer is not known to be over the view.
    void showPointer() {
        if (!hover_) return;
        WaveformCursor::show(this, pointer(facts(), hover_->x()));
    }

    // Reads what the view shows, and reads it again after any change of it.
    void render() {
        observation_ = Observation::track([this] { observe(); },
                                          [this] {
                                              render();
                                              update();
                                          },
                                          queue_);
    }

    void observe() {
        const EditorState& editor = env_.editorState;
        // Building the facts inside the tracked call is what registers their reads; painting later
        // builds them again outside it.
        const WaveformFacts f = facts();
        (void)tagFacts();
        (void)editor.waveformRevision();
        (void)editor.spectrogramPicture();
        const auto selected = env_.selectionState.selectedID();
        // Without a record the overlay is given no ID, even if the selection still holds one.
        overlay_.update(f.hasSelection ? selected : std::nullopt, editor.picturePhase(), f.drawer.display);
        rendering_->setVisible(editor.pictureIsRendering());
        const bool playing = f.hasSelection && env_.area<PlaybackCoordinator>().playback().isPlaying(selected);
        if (playing && !timer_.isActive()) {
            // Remembers where the full repaint will put the line, so the first tick knows which
            // strip to clear.
            lastPlayheadX_ = playheadX(f);
            timer_.start();
        } else if (!playing && timer_.isActive()) {
            timer_.stop();
        }
        const auto tool = std::make_pair(f.drawer.isOpen(), f.drawer.tool);
        // The cursor depends on the tool, which can change without a mouse move; comparing first
        // avoids setting it on every observed change.
        if (tool != shownTool_) {
            shownTool_ = tool;
            showPointer();
        }
        // Applies the overlay's state now; its own callback does the same when it changes later.
        refreshOverlay();
    }

    void refreshOverlay() {
        const PictureOverlay shown = overlay_.shown();
        spinner_->setVisible(shown == PictureOverlay::spinner);
        notice_->setVisible(shown == PictureOverlay::unreadable);
    }

    // Only the old and the new strip of the playhead repaint.
    void tickPlayhead() {
        // Fills only the timeline and the playhead, sparing each tick the work of gathering cues
        // and tags.
        WaveformFacts f;
        f.timeline = EditorTimeline::of(env_.area<FocusCoordinator>().selectedDuration(), env_.editorState.viewport(),
                                        width());
        f.playhead = playheadNow();
        const auto x = playheadX(f);
        // Covers both a line that has not moved and no line before or after.
        if (x == lastPlayheadX_) return;
        // Clears the old line: one at 10.7 ends at 12.2, so the three pixels from 10 to 12 cover
        // it.
        if (lastPlayheadX_) update(strip(*lastPlayheadX_));
        if (x) update(strip(*x));
        lastPlayheadX_ = x;
    }

    // The pixels a 1.5-point line from x touches.
    QRect strip(double x) const { return QRect(static_cast<int>(std::floor(x)), 0, 3, height()); }

    void paintPicture(QPainter& painter, const WaveformFacts& f) {
        const EditorState& editor = env_.editorState;
        if (f.drawer.display == WaveformDisplay::spectrogram) {
            spectrogram_.paint(painter, rect(), editor.spectrogramValue(), f.timeline.viewport);
            return;
        }
        QColor accent = palette().color(QPalette::Highlight);
        accent.setAlphaF(0.85);
        // Inset above and below, so 100 points of height leave 88; the maximum keeps it from going
        // negative under 12. The spectrogram fills the full height.
        const QRectF picture(0, waveformPadding, width(), std::max(height() - 2 * waveformPadding, 0.0));
        // The ratio comes from the painter's device, which need not be this widget when the view
        // is painted elsewhere.
        waveform_.paint(painter, picture, editor.waveformValue(), editor.waveformRevision(), f.timeline.viewport,
                        accent.rgba(), false, painter.device()->devicePixelRatioF());
    }

    // What lies outside the rounded rectangle in each corner square takes the
    // colour of the drawer behind the view. The four shapes are made once per
    // size: subtracting paths costs more than the rest of a repaint.
    void paintCorners(QPainter& painter, const QRect& bounds) {
        // The shapes depend on the size alone. Their colour is read from the palette at each
        // paint, so a theme change needs no rebuild.
        if (cornerSize_ != size()) {
            cornerSize_ = size();
            const double r = areaRadius;
            const QRectF squares[] = {{0, 0, r, r}, {width() - r, 0, r, r}, {0, height() - r, r, r},
                                      {width() - r, height() - r, r, r}};
            QPainterPath rounded;
            rounded.addRoundedRect(QRectF(rect()), r, r);
            for (std::size_t i = 0; i < 4; ++i) {
                QPainterPath outside;
                outside.addRect(squares[i]);
                corners_[i] = {squares[i].toAlignedRect(), outside.subtracted(rounded)};
            }
        }
        for (const auto& [square, shape] : corners_) {
            if (!bounds.intersects(square)) continue;
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(shape, palette().color(QPalette::Window));
            painter.setRenderHint(QPainter::Antialiasing, false);
        }
    }

    static bool reaches(const QRect& bounds, double x, double halfWidth) {
        // QRect's right edge is the last pixel inside, hence the added 1: for bounds from 10 and 3
        // wide it is 12, and a mark at 15 with half width 2 still counts.
        return x + halfWidth >= bounds.left() && x - halfWidth <= bounds.right() + 1;
    }

    void paintTrim(QPainter& painter, const WaveformFacts& f, const QRect& bounds) {
        const TrimOverlayValues trim = trimOverlay(f);
        if (!trim.shown) return;
        const double w = width(), h = height();
        const QColor dim(0, 0, 0, static_cast<int>(255 * dimmingOpacity));
        painter.fillRect(QRectF(0, 0, trim.leftDimWidth, h), dim);
        painter.fillRect(QRectF(trim.rightDimStart, 0, std::max(w - trim.rightDimStart, 0.0), h), dim);
        for (const TrimHandle& handle : trim.handles) {
            if (!reaches(bounds, handle.x, handleHalfWidth)) continue;
            painter.fillRect(QRectF(handle.x - 1, 0, 2, h), markGreen);
            // A handle that cannot be dragged is a bare line without the triangle.
            if (!handle.draggable) continue;
            const bool start = handle.marker == TrimMarker::start;
            // The triangle sits on the kept side and points into it: a start at 100 has it centred
            // on 107, an end at 300 on 293.
            drawTriangle(painter, QPointF(handle.x + (start ? 7 : -7), 9), 7, 9, start ? 1 : -1, markGreen);
        }
    }

    // The band of a tag chosen on the rail, the user's tag regions with the
    // selected one's handles, and the new tag being drawn.
    void paintTags(QPainter& painter, const QRect& bounds) {
        namespace Tags = EditorTagValues;
        const TagOverlayFacts tags = tagFacts();
        const double h = height();
        const QColor teal = tagTeal();
        // Like `reaches`, but for a span, with one more pixel allowed on the left for its soft
        // edge.
        const auto reachesSpan = [&](const PointSpan& span) {
            return span.x + span.width >= bounds.left() - 1 && span.x <= bounds.right() + 1;
        };
        const auto rounded = [&](const PointSpan& span, QColor fill, double opacity) {
            fill.setAlphaF(opacity);
            QPainterPath path;
            path.addRoundedRect(QRectF(span.x, 0, span.width, h), Tags::cornerRadius, Tags::cornerRadius);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(path, fill);
            painter.setRenderHint(QPainter::Antialiasing, false);
        };
        if (const auto band = Tags::selectionBand(tags); band && reachesSpan(*band))
            rounded(*band, palette().color(QPalette::Highlight), Tags::bandOpacity);
        QPixmap symbol;
        for (const Tags::TagRegion& region : Tags::tagRegions(tags)) {
            if (!reachesSpan(region.frame)) continue;
            // Fetched for the first region that is really drawn, then shared by the others in this
            // paint.
            if (symbol.isNull()) symbol = SymbolIcons::pixmap("tag", teal, 10);
            rounded(region.frame, teal, region.opacity);
            painter.fillRect(QRectF(region.frame.x, 0, region.lineWidth, h), teal);
            // The end line's offset counts from the region's own left edge: a frame at 100 with
            // offset 58 draws it at 158.
            painter.fillRect(QRectF(region.frame.x + region.endLineX, 0, region.lineWidth, h), teal);
            if (!symbol.isNull()) painter.drawPixmap(QPointF(region.frame.x + 3, 3), symbol);
        }
        for (const Tags::TagHandleZone& handle : Tags::tagHandles(tags)) {
            // The zone that takes the press can be wider than the line, which stands in its
            // middle: a zone from 40 and 12 wide has it centred on 46.
            const double centre = handle.zone.x + handle.zone.width / 2;
            painter.fillRect(QRectF(centre - Tags::handleLineWidth / 2, 0, Tags::handleLineWidth, h), teal);
        }
        if (const auto drawn = Tags::draft(tags)) {
            rounded(*drawn, teal, Tags::draftOpacity);
            QPen dashed(teal, 1);
            dashed.setDashPattern({4, 3});
            painter.save();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(dashed);
            painter.setBrush(Qt::NoBrush);
            // Stroked inside the border: half the line in from each edge.
            painter.drawRoundedRect(QRectF(drawn->x + 0.5, 0.5, drawn->width - 1, h - 1), Tags::cornerRadius,
                                    Tags::cornerRadius);
            painter.restore();
        }
    }

    void paintCues(QPainter& painter, const WaveformFacts& f, const QRect& bounds) {
        QFont font = this->font();
        font.setPixelSize(10);
        font.setBold(true);
        painter.setFont(font);
        const QFontMetricsF metrics(font);
        const double h = height();
        for (const CueMarkerValues& cue : cueMarkers(f)) {
            if (!cue.visible || !reaches(bounds, cue.x, cueHalfWidth)) continue;
            const QColor colour = cue.color == CueColor::yellow ? cueYellow : cueOrange;
            // Opacity belongs to the painter, so every cue sets its own, and it goes back to 1
            // after the loop; otherwise the corners painted next would be as faint as the last
            // cue.
            painter.setOpacity(cue.opacity);
            painter.fillRect(QRectF(cue.x - 0.75, 0, 1.5, h), colour);
            const QString number = QString::number(cue.number);
            // Five points of padding on each side of the number: one 6 wide gets a pill of 16,
            // starting 8 left of the cue.
            const QRectF label(cue.x - (metrics.horizontalAdvance(number) + 10) / 2, 0,
                               metrics.horizontalAdvance(number) + 10, metrics.height() + 2);
            QPainterPath pill;
            pill.addRoundedRect(label, 3, 3);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(pill, colour);
            painter.setRenderHint(QPainter::Antialiasing, false);
            painter.setPen(Qt::black);
            painter.drawText(label, Qt::AlignCenter, number);
        }
        painter.setOpacity(1);
    }

    AppEnvironment env_;
    // Held by reference, so the queue must outlive the view.
    MainQueue& queue_;
    Observation observation_;
    WaveformView waveform_;
    SpectrogramView spectrogram_;
    WaveformPictureOverlay overlay_;
    BusyIndicator* spinner_ = nullptr;
    BusyIndicator* rendering_ = nullptr;
    QWidget* notice_ = nullptr;
    QTimer timer_;
    std::optional<double> lastPlayheadX_;
    // A default QSize is -1 by -1, which no widget has, so the first paint builds the corner
    // shapes.
    QSize cornerSize_;
    std::array<std::pair<QRect, QPainterPath>, 4> corners_;
    std::optional<QPointF> hover_;
    std::optional<Press> press_;
    // The range being drawn with the trim tool, in seconds; it becomes a trim only at the release.
    std::optional<ClosedRange> wash_;
    std::optional<Pinch> pinch_;
    // The drawer's open state and tool at the last observation, kept only to notice a change.
    std::pair<bool, std::optional<WaveformTool>> shownTool_{false, std::nullopt};
    int paints_ = 0;
    double widest_ = 0;
};

// Null for objects other than this view; its painted marks are exposed as parts of one graphic,
// since they are not widgets of their own.
QAccessibleInterface* cueAreaAccessible(const QString&, QObject* object) {
    if (auto* area = dynamic_cast<CueArea*>(object))
        return paintedMarksAccessible(area, *area, QAccessible::Graphic, "Waveform");
    return nullptr;
}

}  // namespace

// The factory goes in before the view exists, so the first accessibility query already finds it.
// The parent owns the view; without one the caller has to delete it.
WaveformCueView& WaveformCueView::make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent) {
    installAccessibleFactory(&cueAreaAccessible);
    return *new CueArea(environment, queue, parent);
}

// Null for a null widget or one of another class.
WaveformCueView* WaveformCueView::of(QWidget* widget) { return dynamic_cast<CueArea*>(widget); }

}  // namespace velk
