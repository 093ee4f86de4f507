#pragma once

#include <QColor>
#include <QFont>
#include <QPalette>

namespace velk {

// The drum panel's colours and fonts, shared by its widgets. Only view
// sources include this header.
namespace DrumLook {
inline const QColor orange{0xf0, 0x89, 0x1a};
inline const QColor yellow{0xff, 0xcc, 0x00};
// The secondary text colour: the text colour, faded.
inline QColor secondary(const QPalette& palette) {
    QColor colour = palette.color(QPalette::WindowText);
    colour.setAlphaF(0.55f);
    return colour;
}
inline QColor accent(const QPalette& palette) { return palette.color(QPalette::Highlight); }
// The caption sizes: 12 and 11 points on the desktop's 13.
inline QFont caption(QFont font, bool bold) {
    font.setPointSizeF(font.pointSizeF() * 12 / 13);
    font.setBold(bold);
    return font;
}
inline QFont captionTwo(QFont font, bool bold) {
    font.setPointSizeF(font.pointSizeF() * 11 / 13);
    font.setBold(bold);
    return font;
}
}  // namespace DrumLook

}  // namespace velk
