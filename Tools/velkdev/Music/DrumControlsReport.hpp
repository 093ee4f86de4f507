#pragma once

#include "WindowReports.hpp"

namespace velkdev {

// The pattern controls' fields added to the drum panel's report: patternRow,
// variety, swing, groove, sendButtons, loadedSounds, and the menu a --press
// opened.
void addDrumControls(WindowLook& look, Json& panel);

}  // namespace velkdev
