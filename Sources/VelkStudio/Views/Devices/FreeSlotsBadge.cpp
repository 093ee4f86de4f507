/*
 * Draws a slot count as a filled capsule just large enough for its text. sizeHint() and
 * paintEvent() share badgeFont() and the same text function, so a change to either must keep
 * reaching both or the text no longer fits.
 */
#include "VelkStudio/Views/Devices/FreeSlotsBadge.hpp"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyleHints>

#include <cmath>

#include "VelkStudio/Composition/Devices/DeviceViewValues.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

QColor badgeColor(DeviceViewValues::Tint tint) { return QColor(tint.red, tint.green, tint.blue, tint.alpha); }

bool darkAppearance(const QWidget& widget) {
    // Lightness runs from 0 to 255: a window grey of 32 counts as dark, one of 240 as light.
    return widget.palette().color(QPalette::Window).lightness() < 128;
}

}  // namespace

FreeSlotsBadge::FreeSlotsBadge(std::int64_t count, double horizontalPadding, QWidget* parent)
    : QWidget(parent), padding_(horizontalPadding) {
    setObjectName(QStringLiteral("freeSlotsBadge"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCount(count);
}

void FreeSlotsBadge::setCount(std::int64_t count) {
    count_ = count;
    setToolTip(qs(DeviceViewValues::freeSlotsHelp(count)).toHtmlEscaped());
    setAccessibleName(qs(DeviceViewValues::freeSlotsAccessibleName(count)));
    // Another count can need another width, so the layout is told as well as the painter.
    updateGeometry();
    update();
}

QFont FreeSlotsBadge::badgeFont() const {
    QFont small = font();
    // Relative to the widget's own font: 10 points become 8.
    small.setPointSizeF(small.pointSizeF() * 0.8);
    small.setBold(true);
    return small;
}

QSize FreeSlotsBadge::sizeHint() const {
    const QFontMetricsF metrics(badgeFont());
    const QString text = qs(DeviceViewValues::freeSlotsText(count_));
    // Rounded up so nothing is cut off: a text 17.2 wide with padding 5 needs 27.2 and gets 28.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text) + 2 * padding_)),
                 static_cast<int>(std::ceil(metrics.height() + 2)));
}

void FreeSlotsBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset keeps the smoothed edge inside the widget. At a height of 16 the box is
    // 15 high and the radius 7.5, which makes the ends half circles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath capsule;
    capsule.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(capsule, badgeColor(DeviceViewValues::orange));
    painter.setFont(badgeFont());
    painter.setPen(badgeColor(DeviceViewValues::freeSlotsTextTint(darkAppearance(*this))));
    painter.drawText(rect(), Qt::AlignCenter, qs(DeviceViewValues::freeSlotsText(count_)));
}

}  // namespace velk
