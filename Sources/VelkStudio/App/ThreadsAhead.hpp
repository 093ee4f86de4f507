#pragma once

namespace velk::ThreadsAhead {

// Starts now the threads the window's thread would otherwise start on demand:
// Qt's global pool, over which its painting splits large fills and image
// conversions (kept for good, not left to expire), and the shared job pool.
// Opening the model runtime holds the dynamic loader's lock for about a
// second, and starting a thread waits for that lock, so a keystroke or a paint
// while a model loads would freeze the window. Call once at the start, after
// the QApplication is made and before anything else uses Qt's pool.
void start();

}  // namespace velk::ThreadsAhead
