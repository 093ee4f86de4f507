#pragma once

#include <string_view>

class QColor;
class QPixmap;

namespace velk {

// The one colour of the user's sound tags: their regions and outlines on
// the waveform and their icons on the tag rail.
QColor tagTeal();

// A tag's symbol in `tint`; the plain tag symbol where the symbol map has
// no picture for the name a category gives.
QPixmap tagSymbol(std::string_view symbol, const QColor& tint, int size);

}  // namespace velk
