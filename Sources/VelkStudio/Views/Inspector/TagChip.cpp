/*
 * Builds a fixed-size chip from a shortened label and a small cross button, and paints the capsule
 * behind them. The cross calls the callback it was given; the chip changes nothing itself.
 */
#include "VelkStudio/Views/Inspector/TagChip.hpp"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include "VelkStudio/Views/Inspector/InspectorWidgets.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"

namespace velk {

using namespace InspectorWidgets;

TagChip::TagChip(const std::string& text, const std::string& removeName, int textWidth,
                 const std::function<void()>& remove, QWidget* parent)
    : QWidget(parent), text_(text) {
    setObjectName(QStringLiteral("tagChip"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 8, 3);
    row->setSpacing(4);
    QLabel* label = plainLabel(this);
    caption(label);
    // Measured after caption(), so that any font it gives the label counts. Longer text ends in an
    // ellipsis, while the tooltip and text() keep the whole tag.
    const QFontMetrics metrics(label->font());
    label->setText(metrics.elidedText(qs(text), Qt::ElideRight, textWidth));
    label->setToolTip(qs(text));
    row->addWidget(label, 0, Qt::AlignVCenter);
    auto* cross = new QToolButton(this);
    cross->setAutoRaise(true);
    cross->setAccessibleName(qs(removeName));
    cross->setIcon(SymbolIcons::icon("xmark", palette().color(QPalette::WindowText), 8));
    cross->setIconSize(QSize(8, 8));
    cross->setFixedSize(14, 14);
    row->addWidget(cross, 0, Qt::AlignVCenter);
    QObject::connect(cross, &QToolButton::clicked, this, remove);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TagChip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.1f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    // Inset by half a pixel on each side so the smoothed edge stays inside the widget. A chip 22
    // high gives a box 21 high and a radius of 10.5, which makes the ends half circles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

}  // namespace velk
