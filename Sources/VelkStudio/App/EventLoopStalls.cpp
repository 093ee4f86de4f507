/*
 * Measures stalls by the spacing of a repeating timer's beats: a busy thread cannot deliver one,
 * so the next comes late. Both handlers share one heap record, which must outlive this call.
 */
#include "VelkStudio/App/EventLoopStalls.hpp"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace velk::EventLoopStalls {

void logIfAsked() {
    // Only presence counts, so a variable set to an empty value also turns this on.
    if (std::getenv("TESSMERE_LOG_STALLS") == nullptr) return;
    auto* app = QCoreApplication::instance();
    auto* timer = new QTimer(app);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setInterval(2);
    struct Gaps {
        QElapsedTimer clock;
        qint64 last = -1;  // the first beat comes once the loop runs
        qint64 longest = 0;
        qint64 longestAt = 0;
    };
    auto* gaps = new Gaps;
    gaps->clock.start();
    QObject::connect(timer, &QTimer::timeout, app, [gaps] {
        const qint64 now = gaps->clock.nsecsElapsed();
        // The first beat counts as no gap, leaving out the time before the loop ran. Later, beats
        // at 10 ms and 70 ms give a 60 ms gap, logged as ended at 70.
        const qint64 gap = gaps->last < 0 ? 0 : now - gaps->last;
        gaps->last = now;
        if (gap > gaps->longest) {
            gaps->longest = gap;
            gaps->longestAt = now;
        }
        if (gap > 50'000'000)
            std::fprintf(stderr, "event loop: stall %.1f ms, ended %.0f ms after start\n", gap / 1e6, now / 1e6);
    });
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [gaps] {
        std::fprintf(stderr, "event loop: longest stall %.1f ms, ended %.0f ms after start\n", gaps->longest / 1e6,
                     gaps->longestAt / 1e6);
        delete gaps;
    });
    timer->start();
}

}  // namespace velk::EventLoopStalls
