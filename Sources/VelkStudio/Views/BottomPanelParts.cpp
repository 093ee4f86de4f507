#include "VelkStudio/Views/BottomPanelParts.hpp"

#include <QFrame>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>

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
    column->addWidget(divider);
    return column;
}

bool fitOpen(QWidget* panel, bool open) {
    if (!open) {
        panel->setFixedHeight(0);
        panel->hide();
        return false;
    }
    panel->setMinimumHeight(0);
    panel->setMaximumHeight(QWIDGETSIZE_MAX);
    return true;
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

}  // namespace velk::BottomPanelParts
