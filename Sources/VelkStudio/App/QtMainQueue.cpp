#include "VelkStudio/App/QtMainQueue.hpp"

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk {

namespace {

class QtQueueTimer final : public MainQueueTimer {
public:
    QtQueueTimer(QObject* context, MainQueue::Work work) : work_(std::move(work)) {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        // Through the queue's object: once the queue has gone it never runs.
        QObject::connect(&timer_, &QTimer::timeout, context, [this] {
            // A copy: the work may destroy its timer.
            const MainQueue::Work work = work_;
            work();
        });
    }

    void start(MainQueue::Duration delay) override {
        // Rounded up, so work never runs before its delay has passed.
        timer_.start(std::chrono::ceil<std::chrono::milliseconds>(std::max(delay, MainQueue::Duration::zero())));
    }
    void stop() override { timer_.stop(); }

private:
    MainQueue::Work work_;
    QTimer timer_;
};

}  // namespace

QtMainQueue::QtMainQueue(Clock now) : context_(std::make_unique<QObject>()), now_(std::move(now)) {}

QtMainQueue::~QtMainQueue() = default;

void QtMainQueue::post(Work work) {
    QMetaObject::invokeMethod(context_.get(), HandOff::posted(std::move(work)), Qt::QueuedConnection);
}

void QtMainQueue::postAfter(Duration delay, Work work) {
    // The due time is fixed now, so work posted from another thread keeps its
    // place among the GUI thread's own delayed work however late it arrives.
    const auto due = now_() + std::max(delay, Duration::zero());
    QObject* context = context_.get();
    auto start = [context, due, now = now_, work = std::move(work)]() mutable {
        const auto left = std::max(due - now(), Duration::zero());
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

std::unique_ptr<MainQueueTimer> QtMainQueue::makeTimer(Work work) {
    return std::make_unique<QtQueueTimer>(context_.get(), std::move(work));
}

bool QtMainQueue::isCurrent() const { return QThread::currentThread() == context_->thread(); }

}  // namespace velk
