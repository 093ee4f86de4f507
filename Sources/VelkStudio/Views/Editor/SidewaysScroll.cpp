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

class SidewaysWatch final : public QObject {
public:
    SidewaysWatch(QWidget* view, std::function<void(double)> onScroll)
        : QObject(view), view_(view), onScroll_(std::move(onScroll)) {
        qApp->installEventFilter(this);
    }
    ~SidewaysWatch() override {
        if (qApp) qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* target, QEvent* event) override {
        if (event->type() != QEvent::Wheel || !view_ || !view_->isVisible()) return false;
        auto* over = qobject_cast<QWidget*>(target);
        if (!over || over->window() != view_->window()) return false;
        auto* wheel = static_cast<QWheelEvent*>(event);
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
        return true;
    }

private:
    QPointer<QWidget> view_;
    std::function<void(double)> onScroll_;
};

}  // namespace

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

void SidewaysScroll::attach(QWidget* view, std::function<void(double)> onScroll) {
    new SidewaysWatch(view, std::move(onScroll));
}

}  // namespace velk
