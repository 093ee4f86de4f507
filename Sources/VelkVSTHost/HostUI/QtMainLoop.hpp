#pragma once

#include "velk_vst3.h"

namespace velkhost {

// The bridge's main-loop hooks served by Qt's event loop: a QSocketNotifier
// per watched descriptor and event kind, a QTimer per timer, and posted work
// queued to the application object. Made on the main thread after the
// QApplication, installed while editors are open.
class QtMainLoop {
public:
    QtMainLoop();
    QtMainLoop(const QtMainLoop&) = delete;
    QtMainLoop& operator=(const QtMainLoop&) = delete;

    const velk_vst3_main_loop& table() const { return table_; }

private:
    velk_vst3_main_loop table_;
};

}  // namespace velkhost
