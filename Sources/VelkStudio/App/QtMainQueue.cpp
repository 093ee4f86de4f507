#include "VelkStudio/App/QtMainQueue.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>

#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk {

QtMainQueue::QtMainQueue() : context_(std::make_unique<QObject>()) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(Work work) {
    QMetaObject::invokeMethod(context_.get(), HandOff::carried(std::move(work)), Qt::QueuedConnection);
}

void QtMainQueue::postAfter(Duration delay, Work work) {
    // The due time is fixed now, so work posted from another thread keeps its
    // place among the GUI thread's own delayed work however late it arrives.
    const auto due = std::chrono::steady_clock::now() + std::max(delay, Duration::zero());
    QObject* context = context_.get();
    auto start = [context, due, work = std::move(work)]() mutable {
        const auto left = std::max(due - std::chrono::steady_clock::now(), Duration::zero());
        // Rounded up, so work never runs before its delay has passed.
        QTimer::singleShot(std::chrono::ceil<std::chrono::milliseconds>(left), Qt::PreciseTimer, context,
                           std::move(work));
    };
    // Timers belong to the thread that starts them: start it on the GUI thread.
    if (isCurrent()) {
        start();
    } else {
        post(std::move(start));
    }
}

bool QtMainQueue::isCurrent() const { return QThread::currentThread() == context_->thread(); }

}  // namespace velk
