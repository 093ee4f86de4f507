/*
 * Paints small icons from strokes and shapes in code, so no image files are read. Both barIcon
 * forms end in the tinted one, which settles the colour, then has draw() paint the symbol once for
 * each pixmap size. The shapes use one coordinate grid; the painter's scale turns it into pixels.
 * Pixmaps and the palette need the QApplication to exist first.
 */
#include "VelkStudio/Views/BarIcons.hpp"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QPixmap>

#include <cmath>
#include <string>

namespace velk {

namespace {

// Draws on a 16 × 16 grid.
void draw(QPainter& p, std::string_view symbol, const QColor& colour) {
    // Branches start from this outline pen and an empty brush; one that wants a filled shape
    // changes them itself. The painter is not restored afterwards, so each call needs a fresh one.
    QPen pen(colour, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (symbol == "mic") {
        p.drawRoundedRect(QRectF(5.5, 1.5, 5, 8), 2.5, 2.5);
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at 180 degrees and running 180 more gives the lower half, whose lowest point, y
        // = 4 + 8 = 12, is where the stem begins.
        p.drawArc(QRectF(3, 4, 10, 8), 180 * 16, 180 * 16);
        p.drawLine(QPointF(8, 12), QPointF(8, 14.5));
    } else if (symbol == "line.3.horizontal.decrease") {
        p.drawLine(QPointF(2, 4), QPointF(14, 4));
        p.drawLine(QPointF(4, 8), QPointF(12, 8));
        p.drawLine(QPointF(6, 12), QPointF(10, 12));
    } else if (symbol == "xmark") {
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    } else if (symbol == "xmark.circle.fill" || symbol == "record.circle.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        if (symbol == "xmark.circle.fill") {
            // Clear mode rubs the cross out of the disc, so whatever lies behind the icon shows
            // through. The pen's black never appears.
            p.setCompositionMode(QPainter::CompositionMode_Clear);
            p.setPen(QPen(Qt::black, 1.6, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
            p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
        }
    } else if (symbol == "shuffle") {
        p.drawLine(QPointF(2, 4.5), QPointF(5, 4.5));
        p.drawLine(QPointF(5, 4.5), QPointF(10, 11.5));
        p.drawLine(QPointF(10, 11.5), QPointF(14, 11.5));
        p.drawLine(QPointF(2, 11.5), QPointF(5, 11.5));
        p.drawLine(QPointF(5, 11.5), QPointF(10, 4.5));
        p.drawLine(QPointF(10, 4.5), QPointF(14, 4.5));
        p.drawLine(QPointF(12, 2.5), QPointF(14, 4.5));
        p.drawLine(QPointF(12, 13.5), QPointF(14, 11.5));
    } else if (symbol == "magnifyingglass") {
        p.drawEllipse(QRectF(2, 2, 8.5, 8.5));
        p.drawLine(QPointF(9.5, 9.5), QPointF(14, 14));
    } else if (symbol == "waveform.badge.magnifyingglass") {
        const double heights[] = {4, 9, 12, 7, 3};
        for (int i = 0; i < 5; ++i) {
            // Bars stand at x = 2, 4.5, 7, 9.5 and 12, centred on y = 8: the tallest, 12, runs
            // from y = 2 to 14.
            const double x = 2 + i * 2.5;
            p.drawLine(QPointF(x, 8 - heights[i] / 2), QPointF(x, 8 + heights[i] / 2));
        }
        p.drawEllipse(QRectF(10, 9, 4, 4));
    } else if (symbol == "plus.circle") {
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawLine(QPointF(8, 5), QPointF(8, 11));
        p.drawLine(QPointF(5, 8), QPointF(11, 8));
    } else if (symbol == "metronome") {
        QPainterPath body;
        body.moveTo(6, 2);
        body.lineTo(10, 2);
        body.lineTo(13, 14);
        body.lineTo(3, 14);
        body.closeSubpath();
        p.drawPath(body);
        p.drawLine(QPointF(8, 11), QPointF(12, 4));
    } else if (symbol == "music.note") {
        p.setBrush(colour);
        p.drawEllipse(QRectF(3, 10, 5, 4));
        p.drawLine(QPointF(8, 12), QPointF(8, 2));
        p.drawLine(QPointF(8, 2), QPointF(12, 4));
    } else if (symbol == "tag") {
        QPainterPath tag;
        tag.moveTo(2, 2);
        tag.lineTo(8, 2);
        tag.lineTo(14, 8);
        tag.lineTo(8, 14);
        tag.lineTo(2, 8);
        tag.closeSubpath();
        p.drawPath(tag);
        p.drawEllipse(QRectF(4.5, 4.5, 2, 2));
    } else if (symbol == "face.smiling") {
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.drawArc(QRectF(5, 5, 6, 6), 200 * 16, 140 * 16);
        // A point takes the pen's width and round cap, so each eye is a dot 1.5 units across.
        p.drawPoint(QPointF(6, 6.5));
        p.drawPoint(QPointF(10, 6.5));
    } else {
        // An unknown name gets a plain circle, not an empty icon.
        p.drawEllipse(QRectF(3, 3, 10, 10));
    }
}

}  // namespace

// A default QColor is invalid, which the other form reads as no tint given.
QIcon barIcon(std::string_view symbol) { return barIcon(symbol, QColor()); }

QIcon barIcon(std::string_view symbol, const QColor& tint) {
    QColor colour = tint;
    if (!colour.isValid()) {
        // The palette is read now and the colour painted in, so an icon must be made again to
        // follow a later palette change.
        colour = symbol == "record.circle.fill" ? QColor(Qt::red)
                                                : QApplication::palette().color(QPalette::WindowText);
    }
    QIcon icon;
    for (const int scale : {1, 2}) {
        QPixmap pixmap(16 * scale, 16 * scale);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        // At scale 2 the pixmap is 32 pixels wide and x = 14 lands on pixel 28, so the larger
        // picture is drawn sharp, not stretched.
        painter.scale(scale, scale);
        draw(painter, symbol, colour);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace velk
