/*
 * Builds the shared pieces of the drawers and works out their heights. column() lays out a panel,
 * showBody() picks the visible parts, and columnHeight() predicts the height with or without a
 * body, whatever shows at the moment. The highlight helpers work as a pair: highlightFade() makes
 * the animation that writes the caller's value, and fadeHighlight() starts it or goes round it.
 */
#include "VelkStudio/Views/BottomPanelParts.hpp"

#include <QEasingCurve>
#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVariant>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>

#include "VelkStudio/Composition/InterfaceValues.hpp"
#include "VelkStudio/Views/SampleDrag.hpp"

namespace velk::BottomPanelParts {

QVBoxLayout* column(QWidget* panel) {
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* divider = new QFrame(panel);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    // The divider is an ordinary item of the column, so columnHeight() counts it too.
    column->addWidget(divider);
    return column;
}

bool fitOpen(QWidget* panel, bool open) {
    if (!open) {
        panel->setFixedHeight(0);
        panel->hide();
        return false;
    }
    // setFixedHeight(0) set both the minimum and the maximum, so both are undone here. Showing the
    // panel is left to the caller.
    panel->setMinimumHeight(0);
    panel->setMaximumHeight(QWIDGETSIZE_MAX);
    return true;
}

void showBody(const std::vector<QWidget*>& parts, const std::vector<QWidget*>& body, bool headerOnly) {
    for (QWidget* part : parts) part->setVisible(!headerOnly && std::find(body.begin(), body.end(), part) != body.end());
}

void setHeight(QWidget* part, int height) { part->setFixedHeight(height); }

QWidget* invitationRoom(QLabel* label) {
    auto* room = new QWidget(label->parentWidget());
    auto* line = new QVBoxLayout(room);
    line->setContentsMargins(0, 0, 0, 0);
    // Adding the label to this layout moves it from its old parent into the room.
    line->addWidget(label);
    return room;
}

int columnHeight(const QWidget* panel, const std::vector<QWidget*>& body, bool withBody) {
    const QLayout* column = panel->layout();
    if (!column) return panel->sizeHint().height();
    int height = 0, shown = 0;
    for (int i = 0; i < column->count(); ++i) {
        QWidget* part = column->itemAt(i)->widget();
        // Spacers and nested layouts have no widget and add nothing to the height.
        if (!part) continue;
        const bool inBody = std::find(body.begin(), body.end(), part) != body.end();
        // Body parts count by `withBody` alone, others by whether they are hidden. With a divider
        // of 1, a header of 30 and a body of 120, no margins or spacing, the answers are 151 and
        // 31.
        if (inBody ? !withBody : part->isHidden()) continue;
        // A hidden part's layout item answers no size: ask the part itself,
        // held to its fixed height as the layout would hold it.
        height += std::clamp(std::max(part->sizeHint().height(), part->minimumSizeHint().height()),
                             part->minimumHeight(), part->maximumHeight());
        ++shown;
    }
    const QMargins margins = column->contentsMargins();
    const auto* box = qobject_cast<const QVBoxLayout*>(column);
    const int spacing = box ? std::max(box->spacing(), 0) : 0;
    // Gaps lie between counted parts: three parts at spacing 6 add 12. The inner max keeps an
    // empty column from subtracting a gap.
    return height + margins.top() + margins.bottom() + spacing * std::max(shown - 1, 0);
}

void smallControl(QWidget* widget) {
    QFont font = widget->font();
    // Scales the size the widget has now: 10 points become 9, and a second call would make 8.1.
    font.setPointSizeF(font.pointSizeF() * 0.9);
    widget->setFont(font);
    // Space is the window's play key, so Enter presses a focused button
    // (one outside a dialog ignores it otherwise).
    if (auto* button = qobject_cast<QPushButton*>(widget)) button->setAutoDefault(true);
}

void markDropZone(QWidget* widget, QPointer<QObject>& markedOn, const DropZone& zone) {
    WindowDrop* drop = WindowDrop::of(widget->window());
    // Without a drop target `markedOn` stays as it was, so a later call can still mark the widget.
    // A move to another window marks it again there.
    if (!drop || markedOn == widget->window()) return;
    markedOn = widget->window();
    drop->mark(widget, zone);
}

QVariantAnimation* highlightFade(QWidget* owner, double& highlight, int milliseconds) {
    auto* fade = new QVariantAnimation(owner);
    fade->setDuration(milliseconds);
    fade->setEasingCurve(QEasingCurve::OutCubic);
    // `highlight` is held by reference, so it must stay alive for as long as the fade can run.
    QObject::connect(fade, &QVariantAnimation::valueChanged, owner, [owner, &highlight](const QVariant& value) {
        highlight = value.toDouble();
        owner->update();
    });
    return fade;
}

void fadeHighlight(QVariantAnimation* fade, double& highlight, double target, bool drawn) {
    // Stopped first, or a running fade would write over the new value. A fade turned back at 0.4
    // starts from 0.4, so the highlight does not jump.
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
