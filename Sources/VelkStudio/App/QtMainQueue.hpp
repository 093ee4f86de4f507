#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "VelkCore/Support/Concurrency/MainQueue.hpp"

class QObject;

namespace velk {

// The application's main queue: work is delivered as queued calls to an
// object living on the GUI thread, delayed work through single-shot timers.
// Make it on the GUI thread after the application object. Work still pending
// when the queue is destroyed never runs.
class QtMainQueue final : public MainQueue {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    // `now` reads the time delayed work is counted from (tests move it on).
    explicit QtMainQueue(Clock now = [] { return std::chrono::steady_clock::now(); });
    ~QtMainQueue() override;
    QtMainQueue(const QtMainQueue&) = delete;
    QtMainQueue& operator=(const QtMainQueue&) = delete;

    void post(Work work) override;
    void postAfter(Duration delay, Work work) override;
    bool isCurrent() const override;
    // One QTimer a timer, started again in place.
    std::unique_ptr<MainQueueTimer> makeTimer(Work work) override;

private:
    std::unique_ptr<QObject> context_;
    Clock now_;
    StateOwnership ownership_{*this};
};

}  // namespace velk
