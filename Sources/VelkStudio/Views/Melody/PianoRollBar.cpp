/*
 * Turns the shapes of one piano-roll bar into painter calls, after resolving each shape's paint
 * role and opacity to a colour from the palette. Shapes are drawn in the order given, so later
 * ones cover earlier ones. The loop remembers the smoothing hint and the brush it last set, to
 * skip needless painter state changes.
 */
#include "VelkStudio/Views/Melody/PianoRollBar.hpp"

#include <QPainter>
#include <QPaintDevice>
#include <QPen>

#include <algorithm>

#include "VelkStudio/Views/Drums/DrumLook.hpp"
#include "VelkStudio/Views/Melody/MelodyLook.hpp"

namespace velk {

RollColors RollColors::of(const QPalette& palette) {
    RollColors made;
    for (std::size_t i = 0; i < made.tracks.size(); ++i) made.tracks[i] = MelodyLook::trackColor(i, palette);
    made.secondary = DrumLook::secondary(palette);
    made.primary = palette.color(QPalette::WindowText);
    return made;
}

QColor RollColors::of(const PianoRollBarDrawing::Shape& shape) const {
    using P = PianoRollBarDrawing::Paint;
    QColor colour;
    switch (shape.paint) {
    case P::black: colour = Qt::black; break;
    case P::secondary: colour = secondary; break;
    case P::primary: colour = primary; break;
    // Wraps any index into the four track colours, negative ones too: 5 gives 1, and -1 gives (-1
    // + 4) % 4 = 3.
    case P::track: colour = tracks[static_cast<std::size_t>(((shape.colour % 4) + 4) % 4)]; break;
    }
    // Multiplies, so a palette colour that is already translucent stays so: alpha 0.5 at opacity
    // 0.5 gives 0.25.
    colour.setAlphaF(static_cast<float>(colour.alphaF() * shape.opacity));
    return colour;
}

void paintPianoRollBar(QPainter& painter, const std::vector<PianoRollBarDrawing::Shape>& shapes,
                       const RollColors& colours) {
    using K = PianoRollBarDrawing::Kind;
    constexpr double radius = PianoRollBarDrawing::cornerRadius;
    painter.setPen(Qt::NoPen);
    // Mirrors the painter's hint, so the painter must arrive with antialiasing off, as a new one
    // does.
    bool smooth = false;
    QColor brush;
    // Half-point lines cover at least one device pixel, unsmoothed.
    const double pixel = 1.0 / (painter.device() ? painter.device()->devicePixelRatioF() : 1.0);
    for (const auto& shape : shapes) {
        QRectF frame(shape.x, shape.y, shape.width, shape.height);
        // At a device ratio of 1 a 0.5 wide line grows to 1; at a ratio of 2 one pixel is 0.5 and
        // the line keeps its width.
        if (shape.kind == K::fill) frame.setSize({std::max(shape.width, pixel), std::max(shape.height, pixel)});
        const QColor colour = colours.of(shape);
        if (shape.kind == K::fill) {
            // Rows and lines lie on whole points or halves: no smoothing needed.
            if (smooth) {
                painter.setRenderHint(QPainter::Antialiasing, false);
                smooth = false;
            }
            painter.fillRect(frame, colour);
            continue;
        }
        if (!smooth) {
            painter.setRenderHint(QPainter::Antialiasing, true);
            smooth = true;
        }
        if (shape.kind == K::roundedFill) {
            if (colour != brush) {
                painter.setBrush(colour);
                brush = colour;
            }
            painter.drawRoundedRect(frame, radius, radius);
        } else {
            painter.setBrush(Qt::NoBrush);
            // The painter now has no brush, so the remembered colour is cleared too; otherwise a
            // following rounded fill of that same colour would be drawn hollow.
            brush = QColor();
            painter.setPen(QPen(colour, PianoRollBarDrawing::outlineWidth));
            painter.drawRoundedRect(frame, radius, radius);
            // Without this the next rounded fill would get an outline as well.
            painter.setPen(Qt::NoPen);
        }
    }
}

}  // namespace velk
