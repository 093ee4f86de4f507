#pragma once

#include "velk_vst3.h"

// The host's main loop as the window host installed it, or null: plug-in
// editors' descriptors and timers, and main-thread work posted from other
// threads, all go through it.
namespace VelkHost {

const velk_vst3_main_loop* mainLoop();

}  // namespace VelkHost
