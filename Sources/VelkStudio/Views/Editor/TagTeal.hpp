#pragma once

class QColor;

namespace velk {

// The one colour of the user's sound tags: their regions and outlines on
// the waveform and their icons on the tag rail.
QColor tagTeal();

}  // namespace velk
