/*
 * Carries sample files out of and into the application by drag and drop. Outgoing, a press that
 * travels far enough becomes a QDrag of file URLs, and both the record form and the path-list form
 * end in the same blocking drag loop. Incoming, an event filter on the window turns Qt's drag
 * events into delegate calls with points in window coordinates. The same filter sits on the marked
 * widgets, measures their frames in those coordinates and hands the merged result to
 * DropsCoordinator when it differs. A process-wide list ties each window to its drop target, so a
 * view can look the target up and mark its zones.
 */
#include "VelkStudio/Views/SampleDrag.hpp"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <vector>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Composition/Library/DropValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"
#include "VelkStudio/Coordination/Drops/WindowDropDelegate.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"
#include "VelkStudio/Views/Library/LibraryRowView.hpp"

namespace velk {

namespace {

// Names other than "copy" are passed over, so an offer without it gives an empty set and the drag
// allows nothing.
Qt::DropActions dropActions(const SampleDragOffer& offer) {
    Qt::DropActions actions;
    for (const auto& action : offer.actions) {
        if (action == "copy") actions |= Qt::CopyAction;
    }
    return actions;
}

QMimeData* fileURLs(const std::vector<std::string>& paths) {
    auto* data = new QMimeData();
    QList<QUrl> urls;
    // fromLocalFile takes a path rather than URL text, so a "#" or "%" in a file name stays part
    // of the name.
    for (const auto& path : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(path)));
    data->setUrls(urls);
    return data;
}

// Runs the drag of `data` with the row's picture under the pointer.
bool dragOut(QWidget* source, QMimeData* data, const QPixmap& image, Qt::DropActions allowed) {
    // The drag lives on the heap because Qt disposes of it after exec(); it also takes over
    // `data`, so the caller must not delete either.
    auto* drag = new QDrag(source);
    drag->setMimeData(data);
    if (!image.isNull()) {
        drag->setPixmap(image);
        // The pointer holds the picture 12 units from its left edge, halfway down. The size is
        // taken without the pixel ratio: an image 48 pixels high at ratio 2 counts as 24, which
        // puts the hot spot at y = 12.
        drag->setHotSpot(QPoint(12, static_cast<int>(image.deviceIndependentSize().height() / 2)));
    }
    // exec() blocks in its own event loop until the drag ends, so other events are handled
    // meanwhile. A cancelled drag returns IgnoreAction, which counts as not copied.
    return drag->exec(allowed, Qt::CopyAction) == Qt::CopyAction;
}

}  // namespace

QMimeData* SampleDrag::mimeData(const SampleRecord& record) { return fileURLs(SampleDragOffer::of(record).paths); }

std::vector<std::string> SampleDrag::urls(const SampleRecord& record) {
    // Reads the same data a real drag would carry; the pointer frees it, since no QDrag takes it
    // over here.
    const std::unique_ptr<QMimeData> data(mimeData(record));
    std::vector<std::string> result;
    for (const QUrl& url : data->urls()) result.push_back(url.toString(QUrl::FullyEncoded).toStdString());
    return result;
}

std::vector<std::string> SampleDrag::actions(const SampleRecord& record) {
    std::vector<std::string> result;
    if (dropActions(SampleDragOffer::of(record)) & Qt::CopyAction) result.emplace_back("copy");
    return result;
}

bool SampleDrag::run(QWidget* source, const SampleRecord& record, const std::function<void(std::int64_t)>& grabbed,
                     const QPixmap& image) {
    // Must come before the drag: dragOut returns only once the drag has ended, so a drop into this
    // application finds the grab already made.
    if (grabbed) grabbed(record.id);
    return dragOut(source, mimeData(record), image, dropActions(SampleDragOffer::of(record)));
}

QMimeData* SampleDrag::mimeData(const std::vector<std::filesystem::path>& files) {
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const auto& file : files) paths.push_back(file.string());
    return fileURLs(paths);
}

bool SampleDrag::run(QWidget* source, const std::vector<std::filesystem::path>& files, const QPixmap& image) {
    // Checked before any data is made, so an empty list starts no drag and reports nothing copied.
    if (files.empty()) return false;
    return dragOut(source, mimeData(files), image, Qt::CopyAction);
}

// ---- The window's drop target ----------------------------------------------


void SampleDragPress::press(const QMouseEvent& event) {
    if (event.button() != Qt::LeftButton) return;
    const QPoint at = event.position().toPoint();
    // The point is relative to the pressed widget, so move() and release() must be given events of
    // that same widget.
    pressed_ = std::pair(at.x(), at.y());
}

void SampleDragPress::move(QWidget* source, const QMouseEvent& event, const SampleRecord& record, AppModel& model) {
    if (!pressed_ || !(event.buttons() & Qt::LeftButton)) return;
    const QPoint travelled = event.position().toPoint() - QPoint(pressed_->first, pressed_->second);
    // With a drag distance of 10, a move of 6 across and 5 down adds up to 11 and starts the drag;
    // 4 and 5 make 9 and do not.
    if (travelled.manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before the blocking run, so that a move delivered meanwhile starts no second drag
    // and a later release does not count as a click.
    pressed_.reset();
    SampleDrag::run(
        source, record, [&model](std::int64_t id) { area<PlaybackCoordinator>(model).registerGrab(id); },
        LibraryRowView::dragImage(record.name, source->palette()));
}

bool SampleDragPress::release(const QWidget* source, const QMouseEvent& event) {
    // Read before the reset, which happens whichever button was released.
    const bool wasPressed = pressed_.has_value();
    pressed_.reset();
    return wasPressed && event.button() == Qt::LeftButton && source->rect().contains(event.position().toPoint());
}

namespace {

// Null data and data without URLs still pass through the filter, as an empty list. A URL that is
// not a local file goes in with its flag false and an empty path.
std::vector<std::string> localFiles(const QMimeData* data) {
    std::vector<DroppedURL> urls;
    if (data && data->hasUrls()) {
        for (const QUrl& url : data->urls()) urls.push_back({url.isLocalFile(), url.toLocalFile().toStdString()});
    }
    return DroppedFiles::accepted(urls);
}

}  // namespace

// A QObject so that it can be an event filter, on the window and on each marked widget. The window
// is held by QPointer, so its destruction turns later points and reports into nothing instead of a
// stale access.
struct WindowDrop::Impl : QObject {
    AppModel& model;
    QPointer<QWidget> window;
    WindowDropDelegate delegate;
    struct Marked {
        QPointer<QWidget> widget;
        DropZone zone;
    };
    // Kept in marking order, which is the order the merge receives. A widget that is gone leaves a
    // null entry that report() skips and the next mark removes.
    std::vector<Marked> marked;

    Impl(AppModel& model, QWidget* window) : model(model), window(window), delegate(model) {}

    // Turns a position relative to `target` into window coordinates, the space the zone frames are
    // reported in. Without a widget or a window there is no point.
    WindowDropDelegate::Point pointOf(const QPointF& position, QObject* target) const {
        auto* widget = qobject_cast<QWidget*>(target);
        if (!widget || !window) return std::nullopt;
        const QPoint inWindow = widget->mapTo(window, position.toPoint());
        return std::make_pair(static_cast<double>(inWindow.x()), static_cast<double>(inWindow.y()));
    }

    // Returning true keeps a drag event from the window's own handlers; false lets the event go
    // on. Drag events of marked widgets are left alone, as the window is the only drop target
    // here.
    bool eventFilter(QObject* target, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            if (target != window) return false;
            if (delegate.entered(localFiles(drag->mimeData()), pointOf(drag->position(), target))) {
                drag->setDropAction(Qt::CopyAction);
                drag->accept();
            } else {
                drag->ignore();
            }
            return true;
        }
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (target != window) return false;
            // Moves are accepted whatever the delegate makes of the point; the files are judged on
            // entering and again on dropping.
            delegate.moved(pointOf(drag->position(), target));
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        case QEvent::DragLeave:
            if (target != window) return false;
            delegate.exited();
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (target != window) return false;
            if (delegate.dropped(localFiles(drop->mimeData()), pointOf(drop->position(), target))) {
                drop->setDropAction(Qt::CopyAction);
                drop->accept();
            } else {
                drop->ignore();
            }
            return true;
        }
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            // Only the marked widget's own events arrive here. One carried along by a moving
            // parent gets no Move event, and reportZones() is the way to measure again then.
            if (target != window) report();
            return false;
        default: return false;
        }
    }

    void report() {
        std::vector<std::pair<DropZone, ScreenRect>> reports;
        for (const auto& each : marked) {
            QWidget* widget = each.widget;
            // Visibility is asked relative to the window: a widget on a hidden page drops out,
            // while hiding the window itself keeps the frames.
            if (!widget || !window || !widget->isVisibleTo(window)) continue;
            const QPoint origin = widget->mapTo(window, QPoint(0, 0));
            reports.emplace_back(each.zone, ScreenRect{static_cast<double>(origin.x()), static_cast<double>(origin.y()),
                                                       static_cast<double>(widget->width()),
                                                       static_cast<double>(widget->height())});
        }
        DropZoneFrames frames = DropZones::merge(reports);
        // Moves and resizes come in bursts, so the model is written only when the merged frames
        // differ from those it holds.
        if (frames != area<DropsCoordinator>(model).dropZones())
            area<DropsCoordinator>(model).setDropZones(std::move(frames));
    }
};

namespace {
// Views marking their zones find their window's target here (main thread).
std::vector<std::pair<const QWidget*, WindowDrop*>>& windowDropTargets() {
    // The pointers are not owned; each WindowDrop adds its entry when made and removes it when
    // destroyed.
    static std::vector<std::pair<const QWidget*, WindowDrop*>> targets;
    return targets;
}
}  // namespace

WindowDrop::WindowDrop(AppModel& model, QWidget* window) : impl_(new Impl(model, window)) {
    window->setAcceptDrops(true);
    window->installEventFilter(impl_);
    windowDropTargets().emplace_back(window, this);
}

WindowDrop::~WindowDrop() {
    // Matched by the drop target, not the window, so it works even when the window has already
    // gone.
    std::erase_if(windowDropTargets(), [this](const auto& each) { return each.second == this; });
    // Destroying the filter object also takes it off the window and all marked widgets.
    delete impl_;
}

WindowDrop* WindowDrop::of(const QWidget* window) {
    for (const auto& [target, drop] : windowDropTargets())
        if (target == window) return drop;
    return nullptr;
}

void WindowDrop::mark(QWidget* widget, const DropZone& zone) {
    std::erase_if(impl_->marked, [&](const Impl::Marked& each) { return !each.widget; });
    impl_->marked.push_back({widget, zone});
    // Installing the same filter twice on a widget does not double it, so a widget may be marked
    // again. The report follows at once because no move or resize need come after the mark.
    widget->installEventFilter(impl_);
    impl_->report();
}

void WindowDrop::reportZones() { impl_->report(); }

}  // namespace velk
