#pragma once

namespace velk::EventLoopStalls {

// For measuring how long the window's thread goes without running its event
// loop. Off unless TESSMERE_LOG_STALLS is set: then a fast timer on this
// thread writes each gap over 50 ms to stderr, and the longest gap at quit.
// Call once, on the window's thread, after the QApplication is made.
void logIfAsked();

}  // namespace velk::EventLoopStalls
