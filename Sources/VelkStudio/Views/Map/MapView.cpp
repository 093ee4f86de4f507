/*
 * Builds the map's widget and carries input and output between Qt and MapViewCore. Impl::Widget
 * receives the events, turns their points into y-up coordinates and calls the core; the core gets
 * a renderer to draw with and calls back through surface for repaints, frame timing, drags and
 * selection changes. A child canvas, OpenGL or painter, shows the renderer's frame with the lasso
 * over it. make gives the widget ownership of the MapView, which in turn owns the core and the
 * renderer, so deleting the widget ends everything, and the canvas has to go first.
 */
#include "VelkStudio/Views/Map/MapView.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QOpenGLContext>
#include <QOpenGLWidget>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <chrono>
#include <cmath>

#include "VelkStudio/Composition/Map/MapTheme.hpp"
#include "VelkStudio/Views/Map/MapPainterRenderer.hpp"
#include "VelkStudio/Views/Map/MapRenderer.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

constexpr int frameIntervalMs = 16;  // about 60 frames a second while a dot is poked
constexpr float lassoLineWidth = 1.2f;
constexpr int dragIconSize = 32;

// Seconds on a clock that does not jump when the system time is changed. Its starting point is
// arbitrary, so only differences between two readings mean something.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

class MapWidget;

// The lasso over either canvas, in widget coordinates (y down).
void paintLasso(QPainter& painter, const std::vector<MapViewPoint>& points, float height, bool light) {
    // One point makes no line, so nothing is drawn until the lasso has two.
    if (points.size() < 2) return;
    // Lasso points are kept with y up, so each is flipped back: in a canvas 400 high, y = 100 is
    // drawn at 300.
    QPainterPath path(QPointF(points[0].x, height - points[0].y));
    for (std::size_t i = 1; i < points.size(); ++i) path.lineTo(points[i].x, height - points[i].y);
    path.closeSubpath();
    const QColor ink = light ? QColor::fromRgbF(0.1f, 0.1f, 0.15f) : QColor(Qt::white);
    QColor fill = ink, stroke = ink;
    fill.setAlphaF(0.08f);
    stroke.setAlphaF(0.9f);
    QPen pen(stroke, lassoLineWidth);
    // Qt measures dashes in pen widths, so dividing by the width gives lengths in widget units: 5
    // / 1.2 is about 4.17 widths, which comes out as a dash of 5, followed by a gap of 4.
    pen.setDashPattern({5 / lassoLineWidth, 4 / lassoLineWidth});
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(pen);
    painter.setBrush(fill);
    painter.drawPath(path);
}

// The painter's canvas: the renderer's frame, then the lasso.
class PainterCanvas final : public QWidget {
public:
    PainterCanvas(QWidget* parent, MapPainterRenderer& renderer, const MapViewCore& core)
        : QWidget(parent), renderer_(renderer), core_(core) {
        // The canvas covers the whole widget, so it lets mouse events through to Impl::Widget,
        // which handles them.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    // Renders at device pixels and tags the image with the ratio, so that it is drawn at the
    // widget's logical size without being scaled up. A width of 301 at a ratio of 1.5 is 451.5 and
    // rounds to 452. Used for painting and for MapView::picture.
    QImage frame() {
        const qreal ratio = devicePixelRatioF();
        QImage image = renderer_.frame(static_cast<int>(std::lround(width() * ratio)),
                                       static_cast<int>(std::lround(height() * ratio)));
        image.setDevicePixelRatio(ratio);
        return image;
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.drawImage(QPointF(0, 0), frame());
        paintLasso(painter, core_.lassoPoints(), static_cast<float>(height()), core_.isLight());
    }

private:
    MapPainterRenderer& renderer_;
    const MapViewCore& core_;
};

// The OpenGL canvas: made only after a 3.3 core context was made here.
class GLCanvas final : public QOpenGLWidget {
public:
    GLCanvas(QWidget* parent, MapRenderer& renderer, const MapViewCore& core)
        : QOpenGLWidget(parent), renderer_(renderer), core_(core) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        setFormat(format);
    }
    // Has to happen here: once the QOpenGLWidget base is destroyed there is no context left to
    // free the GL objects in.
    ~GLCanvas() override { releaseGL(); }

protected:
    void initializeGL() override {
        ready_ = renderer_.initialize();
        // QOpenGLWidget can replace its context, for instance when it moves to another window. The
        // objects are then freed with the old context, and Qt calls initializeGL again for the new
        // one, which needs a new connection as well.
        connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] { releaseGL(); });
    }
    void paintGL() override {
        const qreal ratio = devicePixelRatioF();
        // The renderer sets its viewport in framebuffer pixels, while width and height are
        // logical, hence the ratio.
        renderer_.draw(static_cast<int>(std::lround(width() * ratio)), static_cast<int>(std::lround(height() * ratio)));
        // The lasso goes over the finished frame, and a QPainter is opened only when there is a
        // line to draw.
        if (core_.lassoPoints().size() >= 2) {
            QPainter painter(this);
            paintLasso(painter, core_.lassoPoints(), static_cast<float>(height()), core_.isLight());
        }
    }

private:
    // Reached from the destructor and from the context's signal; ready_ makes the second call do
    // nothing. The context is made current first because the renderer's release deletes GL
    // objects.
    void releaseGL() {
        if (!ready_) return;
        makeCurrent();
        renderer_.release();
        doneCurrent();
        ready_ = false;
    }
    MapRenderer& renderer_;
    const MapViewCore& core_;
    bool ready_ = false;
};

// The map as one element: a group with the summary as value and three actions.
class MapAccessible final : public QAccessibleWidget {
public:
    MapAccessible(QWidget* widget, MapView& view) : QAccessibleWidget(widget, QAccessible::Grouping), view_(view) {}

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name: return QApplication::translate("MapView", MapView::accessibleName);
            case QAccessible::Value: return qs(view_.accessibilitySummary());
            case QAccessible::Help: return QApplication::translate("MapView", MapView::accessibleHelp);
            // Qt has no role description: the description carries it.
            case QAccessible::Description: return QApplication::translate("MapView", "sound map");
            default: return QAccessibleWidget::text(t);
        }
    }
    // doAction compares by position in this list, so the order here and the branches there must
    // change together.
    QStringList actionNames() const override {
        return {QApplication::translate("MapView", "Next Similar Sound"),
                QApplication::translate("MapView", "Previous Similar Sound"),
                QApplication::translate("MapView", "Play or Stop")};
    }
    // The names are already translated, so the name that identifies an action is also the one
    // shown.
    QString localizedActionName(const QString& name) const override { return name; }
    void doAction(const QString& name) override {
        const auto names = actionNames();
        // The name arrives in its translated form, as actionNames gave it out. An unknown name
        // does nothing.
        if (name == names[0]) view_.onAccessibilityStep(1);
        else if (name == names[1]) view_.onAccessibilityStep(-1);
        else if (name == names[2]) view_.onAccessibilityPlay();
    }

private:
    MapView& view_;
};

}  // namespace

// The members are destroyed from the last to the first, so the core goes before the renderer it
// was given a pointer to. widget and canvas are plain pointers: the widget owns this object
// through its view, and it deletes the canvas itself.
struct MapView::Impl {
    MapView& self;
    class Widget;
    Widget* widget = nullptr;
    std::unique_ptr<MapPainterRenderer> painter;
    std::unique_ptr<MapRenderer> gl;
    std::unique_ptr<MapViewCore> core;
    QWidget* canvas = nullptr;
    QTimer frames;

    Impl(MapView& self) : self(self) {}
    MapViewPoint toView(QPointF p) const;
    void applyAppearance();
    void updateBacking();
};

class MapView::Impl::Widget final : public QWidget {
public:
    Widget(QWidget* parent, Impl& impl) : QWidget(parent), impl_(impl) {
        // Without tracking Qt sends moves only while a button is held, and hovering over dots
        // would not be noticed.
        setMouseTracking(true);
        setCursor(Qt::CrossCursor);
        setFocusPolicy(Qt::ClickFocus);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setMinimumSize(1, 1);
    }
    ~Widget() override {
        // The canvas draws with the renderers the view owns: it goes first.
        delete impl_.canvas;
        impl_.canvas = nullptr;
    }
    // Destroyed after the destructor's body has run, so impl_ is still valid while the canvas is
    // being deleted there.
    std::unique_ptr<MapView> view;

protected:
    void mousePressEvent(QMouseEvent* event) override {
        // Other buttons go to the base class, which leaves the event to the parent widget.
        if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
        setFocus(Qt::MouseFocusReason);
        impl_.core->mouseDown(impl_.toView(event->position()), event->modifiers() & Qt::ShiftModifier, 1);
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
        // Qt sends this in place of the second press, so a double click reaches the core as
        // mouseDown with 1, mouseUp, mouseDown with 2, mouseUp.
        impl_.core->mouseDown(impl_.toView(event->position()), event->modifiers() & Qt::ShiftModifier, 2);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        const auto point = impl_.toView(event->position());
        // A move event has no button of its own, so the held buttons decide between a drag and a
        // hover.
        if (event->buttons() & Qt::LeftButton) impl_.core->mouseDragged(point);
        else impl_.core->pointerMoved(point);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) impl_.core->mouseUp();
    }
    void wheelEvent(QWheelEvent* event) override {
        const bool zoomKey = event->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        const auto pointer = impl_.toView(event->position());
        // Touchpads and similar devices give pixel distances, which are used as they are.
        // Otherwise the angle becomes notches in floating point: -240 is -2, and a fine wheel's 30
        // is 0.25. The core is told which of the two units it gets.
        const bool precise = !event->pixelDelta().isNull();
        // Qt reports a wheel's notches as eighths of a degree, 120 a notch.
        QPointF delta = precise ? QPointF(event->pixelDelta()) : QPointF(event->angleDelta()) / 120;
        // With Alt held X11 turns a vertical wheel into a horizontal one.
        if (zoomKey && delta.y() == 0) delta = QPointF(0, delta.x());
        impl_.core->scroll(static_cast<float>(delta.x()), static_cast<float>(delta.y()), precise, zoomKey, pointer);
        event->accept();
    }
    bool event(QEvent* event) override {
        // A view moved to another window no longer has the pointer over a dot.
        if (event->type() == QEvent::ParentChange) impl_.core->detached();
        if (event->type() == QEvent::NativeGesture) {
            auto* gesture = static_cast<QNativeGestureEvent*>(event);
            if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                // The value is the change since the last gesture event and not the total zoom, so
                // each event is passed on as it comes.
                impl_.core->magnify(static_cast<float>(gesture->value()), impl_.toView(gesture->position()));
                return true;
            }
        }
        return QWidget::event(event);
    }
    void contextMenuEvent(QContextMenuEvent* event) override {
        // No menu opens where the core finds no row, or when menuForRow returns null.
        const auto row = impl_.core->menuRow(impl_.toView(event->pos()));
        if (!row) return;
        QMenu* menu = impl_.self.menuForRow(*row);
        if (!menu) return;
        // popup returns at once, so the menu deletes itself when it closes. menuForRow must
        // therefore return a new heap-allocated menu on each call.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }
    void leaveEvent(QEvent*) override { impl_.core->pointerExited(); }
    // The backing scale is refreshed before the new size, so the core handles the resize with the
    // current scale. The size itself is in logical pixels.
    void resizeEvent(QResizeEvent*) override {
        if (impl_.canvas) impl_.canvas->setGeometry(rect());
        impl_.updateBacking();
        impl_.core->resize(static_cast<float>(width()), static_cast<float>(height()));
    }
    void showEvent(QShowEvent*) override {
        // By now the window has a native handle, so a scale that was unknown before can be filled
        // in.
        impl_.updateBacking();
        impl_.core->setExposed(true);
    }
    void hideEvent(QHideEvent*) override { impl_.core->setExposed(false); }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) impl_.applyAppearance();
        QWidget::changeEvent(event);
    }
    // Left empty because the canvas covers the whole widget and does the painting.
    void paintEvent(QPaintEvent*) override {}

private:
    Impl& impl_;
};

// Qt counts y from the top and the core from the bottom: in a widget 400 high, y = 30 becomes 370.
// paintLasso undoes the same flip.
MapViewPoint MapView::Impl::toView(QPointF p) const {
    return {static_cast<float>(p.x()), static_cast<float>(widget->height() - p.y())};
}

// Light or dark is judged by the lightness, 0 to 255, of the palette's window colour. Called once
// at the end of the constructor and again on each palette change.
void MapView::Impl::applyAppearance() {
    core->setLight(MapTheme::isLight(widget->palette().color(QPalette::Window).lightness()));
}

void MapView::Impl::updateBacking() {
    // Until the top-level window has a native handle its screen is not settled, so the core is
    // given no scale instead of a guess.
    core->setBackingScale(widget->window()->windowHandle() ? std::optional(static_cast<float>(widget->devicePixelRatioF()))
                                                           : std::nullopt);
}

namespace {
// Qt asks installed factories about objects of many kinds; null leaves the object to another one.
// A map widget whose view is not set yet also gets null, which is the case until make has stored
// it.
QAccessibleInterface* mapAccessibleFactory(const QString&, QObject* object) {
    if (auto* widget = dynamic_cast<MapView::Impl::Widget*>(object); widget && widget->view)
        return new MapAccessible(widget, *widget->view);
    return nullptr;
}
}  // namespace

MapView::MapView(MainQueue& queue, QWidget* parent, Backend backend) : impl_(std::make_unique<Impl>(*this)) {
    // A static initialiser runs once per process, so further maps do not install the factory
    // again.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(mapAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    auto& impl = *impl_;
    // The event handlers use core without a check, so the widget must not be shown before the
    // constructor has made it below.
    impl.widget = new Impl::Widget(parent, impl);
    MapDrawing* drawing = nullptr;
    if (backend == Backend::automatic && MapRenderer::openGLAvailable()) {
        impl.gl = std::make_unique<MapRenderer>();
        drawing = impl.gl.get();
    } else {
        impl.painter = std::make_unique<MapPainterRenderer>();
        drawing = impl.painter.get();
    }
    // The core takes the renderer as a plain MapDrawing pointer, so it works the same with either
    // backend. The canvas comes after it because it holds references to both.
    impl.core = std::make_unique<MapViewCore>(queue, drawing, steadySeconds);
    if (impl.gl) impl.canvas = new GLCanvas(impl.widget, *impl.gl, *impl.core);
    else impl.canvas = new PainterCanvas(impl.widget, *impl.painter, *impl.core);
    // Gives the canvas its first size; later ones come through resizeEvent.
    impl.canvas->setGeometry(impl.widget->rect());

    impl.frames.setInterval(frameIntervalMs);
    QObject::connect(&impl.frames, &QTimer::timeout, impl.widget, [&impl] {
        // isVisible stays true for a minimised window, so the minimised state is checked as well
        // on each tick.
        impl.core->setExposed(impl.widget->isVisible() && !impl.widget->window()->isMinimized());
        impl.canvas->update();
    });
    auto& surface = impl.core->surface;
    surface.redraw = [&impl] {
        // The canvas pointer is null once the widget has begun to be destroyed, and a late redraw
        // request is then dropped.
        if (impl.canvas) impl.canvas->update();
    };
    // The timer runs only while the core asks for continuous frames, so a still map is repainted
    // only on request.
    surface.setContinuous = [&impl](bool on) {
        if (on) impl.frames.start();
        else impl.frames.stop();
    };
    // Goes through runDrag, so replacing that function changes what a drag does without touching
    // the core.
    surface.beginDrag = [this](Row, const std::filesystem::path& file) { runDrag(dragData(file), file); };
    surface.selectionChanged = [this] {
        // Tells screen readers that the element's value, the summary, has changed; they would not
        // notice it otherwise.
        QAccessibleValueChangeEvent event(impl_->widget, qs(accessibilitySummary()));
        QAccessible::updateAccessibility(&event);
    };
    runDrag = [&impl](QMimeData* data, const std::filesystem::path& file) {
        auto* drag = new QDrag(impl.widget);
        // The drag takes ownership of the data, so whatever stands in for runDrag has to take it
        // over too.
        drag->setMimeData(data);
        const QIcon icon = QFileIconProvider().icon(QFileInfo(QString::fromStdString(file.string())));
        drag->setPixmap(icon.pixmap(dragIconSize, dragIconSize));
        // The middle of the 32-pixel icon, 16, 16, sits under the pointer.
        drag->setHotSpot(QPoint(dragIconSize / 2, dragIconSize / 2));
        // Blocks until the drop or a cancel. Only copying is offered, so a target is not invited
        // to move the sound file away.
        drag->exec(Qt::CopyAction, Qt::CopyAction);
    };
    // Comes last because it reads the widget's palette and hands the result to the core, so both
    // must exist.
    impl.applyAppearance();
}

// The returned pointer is not the caller's to delete: the widget holds the view and destroys it,
// so it is valid only as long as the widget.
MapView* MapView::make(MainQueue& queue, QWidget* parent, Backend backend) {
    auto* view = new MapView(queue, parent, backend);
    view->impl_->widget->view.reset(view);
    return view;
}

// Null for a null pointer and for a widget that is not a map's.
MapView* MapView::of(QWidget* widget) {
    auto* map = dynamic_cast<Impl::Widget*>(widget);
    return map ? map->view.get() : nullptr;
}

MapView::~MapView() = default;

QWidget* MapView::widget() const { return impl_->widget; }
MapViewCore& MapView::core() { return *impl_->core; }
bool MapView::usesOpenGL() const { return impl_->gl != nullptr; }

void MapView::setAccessibility(AccessibilityPreferences preferences) { impl_->core->setReduceMotion(preferences.reduceMotion); }

QImage MapView::picture() const {
    // grabFramebuffer renders a new frame before reading it back, so this also runs the renderer's
    // draw. The other branch can cast without a check because the constructor makes only these two
    // canvas types.
    if (auto* gl = dynamic_cast<GLCanvas*>(impl_->canvas)) return gl->grabFramebuffer();
    return static_cast<PainterCanvas*>(impl_->canvas)->frame();
}

// The caller owns the result until it hands it to a QDrag. The file travels as a local file URL,
// the form that file managers and other programs accept.
QMimeData* MapView::dragData(const std::filesystem::path& file) {
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
    return data;
}

}  // namespace velk
