#pragma once

namespace velk::QuitSignals {

// SIGTERM and SIGINT quit the application the normal way, so everything
// that runs at quit (pending writes, clean-ups) still runs, whatever sheet
// is open: windows are not asked to close, so none can refuse, and none
// takes the signal for its Cancel. Call after the QApplication is made; a
// later call, once a signal has ended the loop, listens for the next one.
void install();

}  // namespace velk::QuitSignals
