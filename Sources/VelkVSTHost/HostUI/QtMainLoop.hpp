#pragma once

#include <memory>

#include "velk_vst3.h"

class QObject;

namespace velkhost {

// The bridge's main-loop hooks served by Qt's event loop: a QSocketNotifier
// per watched descriptor and event kind, a QTimer per timer, and posted work
// queued to an object of the loop's own, as the application's main queue
// posts: work still pending when the loop goes never runs, and the hand-off
// is seen by ThreadSanitizer whichever thread lets go of it last. Made on the
// main thread after the QApplication, installed while editors are open.
class QtMainLoop {
public:
    QtMainLoop();
    ~QtMainLoop();
    QtMainLoop(const QtMainLoop&) = delete;
    QtMainLoop& operator=(const QtMainLoop&) = delete;

    const velk_vst3_main_loop& table() const { return table_; }

private:
    std::unique_ptr<QObject> context_;
    velk_vst3_main_loop table_;
};

}  // namespace velkhost
