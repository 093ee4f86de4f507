/*
 * Turns wheel movement over a view into sideways scroll distances for a callback. A filter on the
 * view follows its showing and hiding and puts a second filter on the application only in between.
 * That one picks out wheel events over the view, and delta() decides whether they count as
 * sideways.
 */
#include "VelkStudio/Views/Editor/SidewaysScroll.hpp"

#include <QApplication>
#include <QPointer>
#include <QWheelEvent>
#include <QWidget>

#include <cmath>

namespace velk {

namespace {

// Mouse wheels on X11 send no pixel delta; a notch of 120 counts as 40 points.
constexpr double anglePerPoint = 3;

// Watches the application's wheel events only while its view is shown in
// a window: the view's own show and hide (a window shown or hidden, a move
// into another window) install and remove the watch.
class SidewaysWatch final : public QObject {
public:
    SidewaysWatch(QWidget* view, std::function<void(double)> onScroll)
        : QObject(view), view_(view), onScroll_(std::move(onScroll)) {
        follower_.watch = this;
        view->installEventFilter(&follower_);
        // The view may already be visible, in which case no show event would come to start the
        // watch.
        follow();
    }
    ~SidewaysWatch() override { stop(); }

    bool watching() const { return installed_; }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !view_ || !view_->isVisible()) return false;
        auto* over = qobject_cast<QWidget*>(target);
        // The pointer can lie within the view's bounds while another window covers it, so the
        // target's window must match.
        if (!over || over->window() != view_->window()) return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
        // The event's own position is relative to its target, which may be another widget.
        const QPoint local = view_->mapFromGlobal(wheel->globalPosition().toPoint());
        if (!view_->rect().contains(local)) return false;
        const auto points = SidewaysScroll::delta({static_cast<double>(wheel->pixelDelta().x()),
                                                  static_cast<double>(wheel->pixelDelta().y()),
                                                  static_cast<double>(wheel->angleDelta().x()),
                                                  static_cast<double>(wheel->angleDelta().y()),
                                                  wheel->modifiers().testFlag(Qt::ShiftModifier)});
        if (!points) return false;
        if (onScroll_) onScroll_(*points);
        wheel->accept();
        // Consumed, so no widget scrolls for it as well.
        return true;
    }

private:
    // The view's own events, apart from the application's.
    struct Follower final : QObject {
        SidewaysWatch* watch = nullptr;
        bool eventFilter(QObject*, QEvent* event) override {
            switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::ParentChange: watch->follow(); break;
            default: break;
            }
            return false;
        }
    };

    void follow() {
        const bool shown = view_ && view_->isVisible();
        if (shown && !installed_) {
            qApp->installEventFilter(this);
            installed_ = true;
        } else if (!shown) {
            stop();
        }
    }
    void stop() {
        // The application object may already be gone at shutdown.
        if (installed_ && qApp) qApp->removeEventFilter(this);
        installed_ = false;
    }

    QPointer<QWidget> view_;
    std::function<void(double)> onScroll_;
    Follower follower_;
    bool installed_ = false;
};

}  // namespace

// Pixels win over angles for both axes. An angle of (0, 120) with Shift gives 40, and without
// Shift nothing. An angle of (30, 120) gives 10 across against 40 down, so it is left as vertical;
// equal amounts count as sideways.
std::optional<double> SidewaysScroll::delta(const Wheel& wheel) {
    const bool hasPixels = wheel.pixelX != 0 || wheel.pixelY != 0;
    const double across = hasPixels ? wheel.pixelX : wheel.angleX / anglePerPoint;
    const double down = hasPixels ? wheel.pixelY : wheel.angleY / anglePerPoint;
    double d = 0;
    if (across != 0)
        d = across;
    else if (wheel.shift)
        d = down;
    else
        return std::nullopt;
    if (d == 0) return std::nullopt;
    if (!wheel.shift && std::abs(d) < std::abs(down)) return std::nullopt;
    return d;
}

// The view owns the watch, and each call adds another.
void SidewaysScroll::attach(QWidget* view, std::function<void(double)> onScroll) {
    new SidewaysWatch(view, std::move(onScroll));
}

// Looks at direct children, where attach() puts the watch; false while the view is hidden.
bool SidewaysScroll::watching(const QWidget* view) {
    if (!view) return false;
    for (const QObject* child : view->children()) {
        if (const auto* watch = dynamic_cast<const SidewaysWatch*>(child); watch && watch->watching()) return true;
    }
    return false;
}

}  // namespace velk
