#pragma once

namespace velk::QuitSignals {

// SIGTERM and SIGINT quit the application the normal way, so everything
// that runs at quit (pending writes, clean-ups) still runs. Call once, after
// the QApplication is made.
void install();

}  // namespace velk::QuitSignals
