/*
 * Implements the main-loop callback table with Qt objects that are created per request and handed
 * back as opaque handles. Watches and timers live until their stop call, while posted work hangs
 * on context_.
 */
#include "HostUI/QtMainLoop.hpp"

#include <vector>

#include <QMetaObject>
#include <QObject>
#include <QSocketNotifier>
#include <QTimer>

#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velkhost {

namespace {

struct DescriptorWatch {
    std::vector<QSocketNotifier*> notifiers;
};

// Read and write together make two notifiers, and ready is told one event per call. The handle
// must go back to loopUnwatch even if no kind matched.
void* loopWatch(void*, int fd, std::int32_t events, void (*ready)(void*, int, std::int32_t), void* cookie) {
    struct Kind {
        std::int32_t event;
        QSocketNotifier::Type type;
    };
    constexpr Kind kinds[] = {{VELK_VST3_FD_READ, QSocketNotifier::Read},
                              {VELK_VST3_FD_WRITE, QSocketNotifier::Write},
                              {VELK_VST3_FD_ERROR, QSocketNotifier::Exception}};
    auto* watch = new DescriptorWatch;
    for (const Kind& kind : kinds) {
        if (!(events & kind.event)) continue;
        auto* notifier = new QSocketNotifier(fd, kind.type);
        const std::int32_t event = kind.event;
        QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                         [ready, cookie, fd, event] { ready(cookie, fd, event); });
        watch->notifiers.push_back(notifier);
    }
    return watch;
}

// May come from inside the descriptor's own callback: the notifiers go once
// control is back in the event loop.
void loopUnwatch(void*, void* handle) {
    auto* watch = static_cast<DescriptorWatch*>(handle);
    for (QSocketNotifier* notifier : watch->notifiers) {
        // Disabling silences the notifier at once, though its deletion waits for the event loop.
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    delete watch;
}

// The timer repeats until loopStopTimer; an interval of 0 fires on every pass of the event loop.
void* loopStartTimer(void*, std::uint32_t milliseconds, void (*fire)(void*), void* cookie) {
    auto* timer = new QTimer;
    timer->setInterval(static_cast<int>(milliseconds));
    QObject::connect(timer, &QTimer::timeout, timer, [fire, cookie] { fire(cookie); });
    timer->start();
    return timer;
}

void loopStopTimer(void*, void* handle) {
    auto* timer = static_cast<QTimer*>(handle);
    timer->stop();
    // Deferred so that a timer can be stopped from inside its own fire callback.
    timer->deleteLater();
}

// Always queued, so run never starts inside the caller's own call.
void loopPost(void* context, void (*run)(void*), void* cookie) {
    QMetaObject::invokeMethod(static_cast<QObject*>(context), velk::HandOff::posted([run, cookie] { run(cookie); }),
                              Qt::QueuedConnection);
}

}  // namespace

// context_ is declared before table_ and so exists when its pointer is copied into the table.
QtMainLoop::QtMainLoop()
    : context_(std::make_unique<QObject>()),
      table_{context_.get(), loopWatch, loopUnwatch, loopStartTimer, loopStopTimer, loopPost} {}

// Defined here because the header only declares QObject, and deleting context_ needs the full
// type.
QtMainLoop::~QtMainLoop() = default;

}  // namespace velkhost
