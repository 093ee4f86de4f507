#pragma once

#include "WindowReports.hpp"

namespace velkdev {

// The piano roll's fields added to the melody panel's report, as "roll":
// track, stepWidth, scroll, maxScroll, barsBuilt, notes, selected,
// playheadX and accessibility; nothing while no roll shows.
void addPianoRoll(WindowLook& look, Json& panel);

}  // namespace velkdev
