/*
 * Keeps the full string in line_ and gives QLabel only the copy that fits, so the base class's
 * text is derived. New texts, a resize and a font change all end in elide(), which recomputes that
 * copy from line_. The size hints also measure line_, so shortening the shown text does not shrink
 * the width asked for.
 */
#include "VelkStudio/Views/ElidedLabel.hpp"

#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>

namespace velk {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidedLabel::setTexts(const QString& line, const QString& whole) {
    setToolTip(whole);
    // The tooltip is set before this check because it may change while the line stays the same.
    if (line == line_) return;
    line_ = line;
    // The hints depend on line_, which QLabel knows nothing of, so the layout must be told.
    updateGeometry();
    elide();
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetricsF metrics(font());
    const QMargins margins = contentsMargins();
    // Rounded up, with a point to spare: a text that fits is never shortened.
    const int text = line_.isEmpty() ? 0 : static_cast<int>(std::ceil(metrics.horizontalAdvance(line_))) + 1;
    // An advance of 57.2 gives 58 + 1 = 59 before margins.
    return {text + margins.left() + margins.right() + 2 * margin(),
            static_cast<int>(std::ceil(metrics.height())) + margins.top() + margins.bottom() + 2 * margin()};
}

QSize ElidedLabel::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    const QString shortest = line_.isEmpty() ? QString() : QString(QChar(0x2026));
    // The cap by sizeHint() keeps the minimum from exceeding the preferred width when the line is
    // narrower than an ellipsis.
    return {std::min(sizeHint().width(), metrics.horizontalAdvance(shortest) + contentsMargins().left() +
                                             contentsMargins().right() + 2 * margin()),
            sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) elide();
}

void ElidedLabel::elide() {
    const int room = contentsRect().width() - 2 * margin();
    const QString shown = fontMetrics().elidedText(line_, Qt::ElideRight, std::max(room, 0));
    if (shown != text()) QLabel::setText(shown);
}

}  // namespace velk
