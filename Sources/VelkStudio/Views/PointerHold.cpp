/*
 * Pins the heights of open drawers while the user clicks in a set of widgets. Each attach() leaves
 * one event filter on the whole application, owned by the area. A press in a region pins the
 * visible drawers and starts a timer, movement there starts it afresh, and its timeout, a key or
 * the pointer leaving the area unpins them. The filter only watches: events go on to their
 * widgets.
 */
#include "VelkStudio/Views/PointerHold.hpp"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <utility>

#include "VelkStudio/Views/BottomPanelParts.hpp"

namespace velk::PointerHold {
namespace {

bool isModifier(int key) {
    switch (key) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Meta:
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
        case Qt::Key_Super_L:
        case Qt::Key_Super_R:
            return true;
        default:
            return false;
    }
}

class Hold final : public QObject {
public:
    Hold(QWidget* area, std::function<std::vector<QWidget*>()> regions, std::function<std::vector<QWidget*>()> drawers)
        : QObject(area), area_(area), regions_(std::move(regions)), drawers_(std::move(drawers)) {
        rest_.setSingleShot(true);
        rest_.setInterval(restMilliseconds);
        QObject::connect(&rest_, &QTimer::timeout, this, [this] { release(); });
        // Installed on the application because presses and moves are delivered to the child
        // widgets, not to the area.
        qApp->installEventFilter(this);
    }

    ~Hold() override { release(); }

    void release() {
        rest_.stop();
        // The list is emptied before the loop, so a call that comes back here finds nothing to
        // free. A drawer destroyed during the hold reads as null.
        for (const QPointer<QWidget>& drawer : std::exchange(held_, {}))
            if (drawer) BottomPanelParts::holdHeight(drawer, std::nullopt);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override {
        switch (event->type()) {
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick:
                if (inRegion(object)) hold();
                break;
            case QEvent::MouseMove:
                // The hand on its way to the next click.
                if (!held_.empty() && inRegion(object)) rest_.start();
                break;
            case QEvent::Leave:
                // Widgets inside the area get Leave events of their own; those must not end the
                // hold.
                if (object == area_.data()) release();
                break;
            case QEvent::KeyPress:
                // A shift-click extends the selection: Shift alone keeps the hold.
                if (!isModifier(static_cast<QKeyEvent*>(event)->key())) release();
                break;
            default:
                break;
        }
        return false;
    }

private:
    bool inRegion(QObject* object) const {
        // An application filter also sees objects that are no widgets, such as windows and timers,
        // which the cast below must not touch.
        if (!object->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(object);
        for (QWidget* region : regions_())
            if (region && (region == widget || region->isAncestorOf(widget))) return true;
        return false;
    }

    void hold() {
        rest_.start();
        // A later press only restarts the timer. A drawer pinned at 240 stays at 240 through ten
        // clicks, whatever height it would like by then.
        if (!held_.empty()) return;
        for (QWidget* drawer : drawers_()) {
            if (!drawer->isVisible()) continue;
            BottomPanelParts::holdHeight(drawer, drawer->height());
            held_.emplace_back(drawer);
        }
    }

    QPointer<QWidget> area_;
    std::function<std::vector<QWidget*>()> regions_;
    std::function<std::vector<QWidget*>()> drawers_;
    std::vector<QPointer<QWidget>> held_;
    QTimer rest_;
};

}  // namespace

void attach(QWidget* area, std::function<std::vector<QWidget*>()> regions,
            std::function<std::vector<QWidget*>()> drawers) {
    new Hold(area, std::move(regions), std::move(drawers));
}

void rest(QWidget* area) {
    // Hold has no meta-object of its own, so the toolkit's cast cannot find it.
    for (QObject* child : area->children())
        if (auto* hold = dynamic_cast<Hold*>(child)) hold->release();
}

}  // namespace velk::PointerHold
