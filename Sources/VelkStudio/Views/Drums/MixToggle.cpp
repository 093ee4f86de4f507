/*
 * Paints a small lettered button from a MixToggleFace and passes its clicks to a stored callback.
 * show keeps the face, and both the painting and the screen reader interface read it from there.
 * The button does not flip itself: its look changes only when show brings a different face.
 */
#include "VelkStudio/Views/Drums/MixToggle.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QPainterPath>

#include "VelkStudio/Views/Drums/DrumLook.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

// Screen readers hear the track's name, "On" or "Off", and the selected
// state while the flag is on.
class MixToggleAccessible final : public QAccessibleWidget {
public:
    explicit MixToggleAccessible(MixToggle* toggle) : QAccessibleWidget(toggle, QAccessible::Button) {
        addControllingSignal(QStringLiteral("clicked(bool)"));
    }
    QString text(QAccessible::Text kind) const override {
        const auto& face = static_cast<MixToggle*>(widget())->face();
        if (kind == QAccessible::Name) return qs(face.name);
        if (kind == QAccessible::Value) return face.on ? QStringLiteral("On") : QStringLiteral("Off");
        if (kind == QAccessible::Help) return qs(face.help);
        return QAccessibleWidget::text(kind);
    }
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.selectable = true;
        state.selected = static_cast<MixToggle*>(widget())->face().on;
        return state;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    // click goes through the same clicked signal as the mouse, so a press from a screen reader
    // runs the same action.
    void doAction(const QString& name) override {
        if (name == pressAction()) static_cast<MixToggle*>(widget())->click();
    }
};

QAccessibleInterface* mixToggleFactory(const QString&, QObject* object) {
    // Qt asks the factory about objects of other classes too, and the cast below checks nothing.
    // Only objects marked by the constructor get through; null leaves the rest to other factories.
    if (!object || !object->property("velkMixToggle").toBool()) return nullptr;
    return new MixToggleAccessible(static_cast<MixToggle*>(object));
}

}  // namespace

MixToggle::MixToggle(QWidget* parent) : QAbstractButton(parent) {
    // A local static is initialised once, so all toggles share a single installed factory.
    static const bool installed = [] {
        QAccessible::installFactory(mixToggleFactory);
        return true;
    }();
    (void)installed;
    setProperty("velkMixToggle", true);
    setFixedSize(18, 18);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_) action_();
    });
}

void MixToggle::show(const MixToggleFace& face, std::function<void()> action) {
    // The action is replaced before the early return, because a new callback can arrive with an
    // unchanged face.
    action_ = std::move(action);
    if (face == face_) return;
    face_ = face;
    setText(qs(face.letter));
    setToolTip(qs(face.help));
    setAccessibleName(qs(face.name));
    update();
}

QColor MixToggle::letterColor() const {
    return face_.on ? QColor(Qt::black) : DrumLook::secondary(palette());
}

QColor MixToggle::fillColor() const {
    switch (face_.fill) {
    case MixToggleFace::Fill::orange: return DrumLook::orange;
    case MixToggleFace::Fill::yellow: return DrumLook::yellow;
    case MixToggleFace::Fill::off: break;
    }
    // The off state uses the secondary colour at a fifth of full opacity, so it follows the
    // palette.
    QColor faint = DrumLook::secondary(palette());
    faint.setAlphaF(0.2f);
    return faint;
}

void MixToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 4, 4);
    painter.fillPath(shape, fillColor());
    painter.setPen(letterColor());
    painter.setFont(DrumLook::captionTwo(font(), true));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

}  // namespace velk
