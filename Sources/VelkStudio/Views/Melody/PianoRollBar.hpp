#pragma once

#include <QColor>
#include <QPalette>

#include <array>
#include <vector>

#include "VelkStudio/Composition/Music/PianoRollBarDrawing.hpp"

class QPainter;

namespace velk {

// The colours a piano-roll bar is drawn in. Only view sources include this
// header.
struct RollColors {
    std::array<QColor, 4> tracks;
    QColor secondary;
    QColor primary;

    static RollColors of(const QPalette& palette);
    QColor of(const PianoRollBarDrawing::Shape& shape) const;
};

// Draws one bar's shapes at the painter's origin.
void paintPianoRollBar(QPainter& painter, const std::vector<PianoRollBarDrawing::Shape>& shapes,
                       const RollColors& colours);

}  // namespace velk
