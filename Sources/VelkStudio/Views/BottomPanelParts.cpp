#include "VelkStudio/Views/BottomPanelParts.hpp"

#include <QEasingCurve>
#include <QFrame>
#include <QPointer>
#include <QVariant>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Views/SampleDrag.hpp"

namespace velk::BottomPanelParts {

namespace {
constexpr const char* heldHeightProperty = "velkHeldHeight";
constexpr const char* heldAskedProperty = "velkHeldAsked";  // what its column asked for then

int freeHeight(const QWidget* panel) {
    const QVariant held = panel->property(heldHeightProperty);
    return held.isValid() ? held.toInt() : QWIDGETSIZE_MAX;
}

// A held panel neither grows nor shrinks: either moves what lies above it.
void fitHeld(QWidget* panel) {
    const QVariant held = panel->property(heldHeightProperty);
    panel->setMinimumHeight(held.isValid() ? held.toInt() : 0);
    panel->setMaximumHeight(freeHeight(panel));
}

// A held panel lays its column out from its top as tall as it was plus what
// it gained or lost meanwhile: the parts it had keep their places (squeezed
// as they were when the window was short of room), what it gained is cut at
// the bottom and what it lost leaves room there, where squeezing or
// stretching every part would move them all.
class PanelColumn final : public QVBoxLayout {
public:
    using QVBoxLayout::QVBoxLayout;

    void setGeometry(const QRect& rect) override {
        QRect laid = rect;
        if (const QWidget* panel = parentWidget(); panel && panel->property(heldHeightProperty).isValid()) {
            const int gained = sizeHint().height() - panel->property(heldAskedProperty).toInt();
            laid.setHeight(std::max(rect.height() + gained, 0));
        }
        QVBoxLayout::setGeometry(laid);
    }
};
}  // namespace

QVBoxLayout* column(QWidget* panel) {
    auto* column = new PanelColumn(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* divider = new QFrame(panel);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    column->addWidget(divider);
    return column;
}

bool fitOpen(QWidget* panel, bool open) {
    if (!open) {
        panel->setFixedHeight(0);
        panel->hide();
        return false;
    }
    fitHeld(panel);
    return true;
}

void holdHeight(QWidget* panel, std::optional<int> height) {
    panel->setProperty(heldHeightProperty, height ? QVariant(std::max(0, *height)) : QVariant());
    const QLayout* laid = panel->layout();
    panel->setProperty(heldAskedProperty, height && laid ? QVariant(laid->sizeHint().height()) : QVariant());
    // A closed panel stays closed; it takes the hold when it opens.
    if (!panel->isHidden()) fitHeld(panel);
    if (QLayout* column = panel->layout()) column->invalidate();
}

void showBody(const std::vector<QWidget*>& parts, const std::vector<QWidget*>& body, bool headerOnly) {
    for (QWidget* part : parts) part->setVisible(!headerOnly && std::find(body.begin(), body.end(), part) != body.end());
}

int columnHeight(const QWidget* panel, const std::vector<QWidget*>& body, bool withBody) {
    const QLayout* column = panel->layout();
    if (!column) return panel->sizeHint().height();
    int height = 0, shown = 0;
    for (int i = 0; i < column->count(); ++i) {
        QWidget* part = column->itemAt(i)->widget();
        if (!part) continue;
        const bool inBody = std::find(body.begin(), body.end(), part) != body.end();
        if (inBody ? !withBody : part->isHidden()) continue;
        // A hidden part's layout item answers no size: ask the part itself.
        height += std::max(part->sizeHint().height(), part->minimumSizeHint().height());
        ++shown;
    }
    const QMargins margins = column->contentsMargins();
    const auto* box = qobject_cast<const QVBoxLayout*>(column);
    const int spacing = box ? std::max(box->spacing(), 0) : 0;
    return height + margins.top() + margins.bottom() + spacing * std::max(shown - 1, 0);
}

void smallControl(QWidget* widget) {
    QFont font = widget->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    widget->setFont(font);
}

void markDropZone(QWidget* widget, QPointer<QObject>& markedOn, const DropZone& zone) {
    WindowDrop* drop = WindowDrop::of(widget->window());
    if (!drop || markedOn == widget->window()) return;
    markedOn = widget->window();
    drop->mark(widget, zone);
}

QVariantAnimation* highlightFade(QWidget* owner, double& highlight, int milliseconds) {
    auto* fade = new QVariantAnimation(owner);
    fade->setDuration(milliseconds);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(fade, &QVariantAnimation::valueChanged, owner, [owner, &highlight](const QVariant& value) {
        highlight = value.toDouble();
        owner->update();
    });
    return fade;
}

void fadeHighlight(QVariantAnimation* fade, double& highlight, double target, bool drawn) {
    fade->stop();
    if (!drawn) {
        highlight = target;
        return;
    }
    fade->setStartValue(highlight);
    fade->setEndValue(target);
    fade->start();
}

}  // namespace velk::BottomPanelParts
